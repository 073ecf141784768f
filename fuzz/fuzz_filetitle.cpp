// SPDX-License-Identifier: MIT
// The file title and file name of a work's text: never a "/" or NUL, at most 248 bytes of UTF-8 (so
// that the file can be replaced, through a temporary name beside it), and joined to the downloads
// folder it names a file directly inside it.
#include "fuzzsupport.h"

#include "download/worktextfile.h"

#include <QDir>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString title = fuzz::utf16(data, size);
    const QString fileTitle = ::fileTitle(title);
    FUZZ_CHECK(!fileTitle.contains(u'/') && !fileTitle.contains(QChar(0)));

    const QSet<QString> taken {::workTextFileName(title, {})};
    for (const QString &name : {::workTextFileName(title, {}), ::workTextFileName(title, taken)}) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)));
        FUZZ_CHECK(name.toUtf8().size() <= kMaxWorkTextNameBytes);
        FUZZ_CHECK(name != u"." && name != u"..");
        const QString folder = QStringLiteral("/downloads/");
        const QString path = workTextPath(folder, name);
        FUZZ_CHECK(
            QDir::cleanPath(path).startsWith(folder) && QDir::cleanPath(path) != QDir::cleanPath(folder));
    }
    FUZZ_CHECK(!taken.contains(::workTextFileName(title, taken)));
    return 0;
}
