// SPDX-License-Identifier: MIT
#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens the descriptor first and asks fstat() about it, so the file checked is the file read even
// if the name is replaced meanwhile. O_NONBLOCK serves only the opening and is taken off before
// QFile gets the descriptor.
RegularFileOpen openRegularFile(QFile &file)
{
    RegularFileOpen result;
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.reason = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.outcome
            = S_ISDIR(st.st_mode) ? RegularFileOpen::Outcome::Folder : RegularFileOpen::Outcome::NotRegular;
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success QFile owns the descriptor and closes it; otherwise it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.reason = file.errorString();
        return result;
    }
    result.outcome = RegularFileOpen::Outcome::Opened;
    return result;
}
