// SPDX-License-Identifier: MIT
// The index of a Downloads folder, which anyone can edit: whatever it holds, every file it names lies
// directly inside the folder and is a text file, every work it names is a text, and what is read,
// written back and read again is the same.
#include "fuzzsupport.h"

#include "download/worktextfile.h"
#include "download/worktextindex.h"

#include <QByteArrayView>
#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const WorkTextIndex index
        = WorkTextIndex::fromBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString folder = QStringLiteral("/downloads/");
    for (auto it = index.entries().begin(); it != index.entries().end(); ++it) {
        const QString &name = it.key();
        FUZZ_CHECK(WorkTextIndex::isTextFileName(name));
        FUZZ_CHECK(!name.contains(u'/') && !name.contains(QChar(0)) && !name.startsWith(u'.'));
        const QString path = QDir::cleanPath(workTextPath(folder, name));
        FUZZ_CHECK(path.startsWith(folder) && path.mid(folder.size()) == name);
        FUZZ_CHECK(!it.value().isEmpty());
        FUZZ_CHECK(index.workOf(name) == it.value());
    }
    FUZZ_CHECK(WorkTextIndex::fromBytes(index.toBytes()).entries() == index.entries());
    return 0;
}
