// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

// The files the tool keeps for the user (each shop's history, the list of shops, the texts' index, the
// settings, a shop's browser profile): no output of any run may replace one. The program says which
// they are as it finds them; the one save step asks here before it touches a path.
namespace outputs {

struct KeptFile
{
    enum class Kind {
        File, // the file alone
        Database, // an SQLite file, with the "-wal", "-shm" and "-journal" files SQLite keeps beside it
        Folder, // every file inside the folder, at any depth
    };

    QString path;
    // What it is, in words that follow "it is": "the history of the shop \"Main\"".
    QString what;
    Kind kind = Kind::File;

    bool operator==(const KeptFile &other) const
    {
        return path == other.path && what == other.what && kind == other.kind;
    }
};

// The registry of kept files, one for the whole process. It may be filled and read from any thread.
class KeptFiles
{
public:
    // Keeps `file`; an entry of the same path is replaced (its words or kind may have changed).
    static void keep(const KeptFile &file);
    static void keep(const QString &path, const QString &what, KeptFile::Kind kind = KeptFile::Kind::File);
    // Stops guarding the entry of `path` (the name it was kept under), if there is one.
    static void forget(const QString &path);
    // Empties the registry (a test starts from nothing).
    static void clear();
    static QList<KeptFile> all();
};

// The kept file that `path` is, belongs to or lies in, if any: the same file where both exist (hard
// and symbolic links included), otherwise the same place once links are followed. Entries are asked
// in the order they were kept.
std::optional<KeptFile> keptFileAt(const QString &path);

// What `path` is of the kept file `kept` (what keptFileAt(path) gave): "P is the list of shops", "P is part
// of the history of the shop "Main" (H)", "P is inside ...".
QString keptFileDescription(const KeptFile &kept, const QString &path);
// Why `path` is not written, naming the kept file and what it is.
QString keptFileRefusal(const KeptFile &kept, const QString &path);

} // namespace outputs
