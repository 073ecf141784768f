// SPDX-License-Identifier: MIT
#include "console.h"

#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;

namespace console {

bool print(std::FILE *to, const QString &text)
{
    // Cleared so that a failure reads as this write's own errno, not an earlier call's. fputs may
    // only fill the buffer, so a full disk can first show in the flush.
    errno = 0;
    const bool written = std::fputs(qPrintable(text), to) >= 0;
    return std::fflush(to) == 0 && written && !std::ferror(to);
}

void printLine(const QString &line)
{
    print(stderr, line + u'\n');
}

int printAnswer(const QString &text)
{
    // By default a reader that has gone would end the process here; ignored, the write fails with
    // EPIPE and is reported.
    std::signal(SIGPIPE, SIG_IGN);
    if (print(stdout, text))
        return 0;
    // Kept now, because the next print() resets errno.
    const int error = errno;
    print(stderr,
        u"tallywick: could not write to standard output: %1\n"_s.arg(
            error ? qt_error_string(error) : u"the write failed"_s));
    return 1;
}

} // namespace console
