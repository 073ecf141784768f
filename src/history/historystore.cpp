// SPDX-License-Identifier: MIT
#include "historystore.h"

#include "exportreader.h"
#include "outputs/regularfile.h"
#include "saleslines.h"
#include "savesteps.h"
#include "scanlayout.h"
#include "site/availability.h"
#include "sqlitestatement.h"
#include "text/numberformat.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace history {

using save::Counts;
using save::countsOf;
using save::ScanTotals;
using save::Transaction;

namespace {

// How long a writer waits for another one (a cron scan, an open window) before it gives up.
constexpr int kBusyTimeoutMs = 30000;

// One step of the schema: its statements, and for a step that moves data, the code that runs after
// them and the statements after that, all in the migration's one transaction.
struct MigrationStep
{
    using Code = bool (*)(const QSqlDatabase &db, QSqlError *error);
    MigrationStep(std::initializer_list<QString> statements)
        : before(statements)
    {
    }
    MigrationStep(QStringList statements)
        : before(std::move(statements))
    {
    }
    MigrationStep(QStringList statements, Code step, QStringList statementsAfter)
        : before(std::move(statements))
        , code(step)
        , after(std::move(statementsAfter))
    {
    }
    QStringList before;
    Code code = nullptr;
    QStringList after;
};

bool readingsIntoLists(const QSqlDatabase &db, QSqlError *error)
{
    return layout::migrateReadings(db, u"readings_by_scan"_s, error);
}

// Each step takes the schema from its index to the next version; the file's user_version says how
// many have been applied. A step is never changed once released: a new version adds a step.
const QList<MigrationStep> &migrationSteps()
{
    static const QList<MigrationStep> steps = {
        // 0 -> 1: scans, the works by their address, and every reading of a work by a scan.
        {
            u"CREATE TABLE scans ("
            "  id INTEGER PRIMARY KEY,"
            "  category TEXT NOT NULL,"
            "  number INTEGER NOT NULL,"
            "  taken_at INTEGER NOT NULL," // milliseconds since 1970-01-01 UTC
            "  include_private INTEGER NOT NULL,"
            "  public_works INTEGER NOT NULL, public_views INTEGER NOT NULL, public_sales INTEGER NOT NULL,"
            "  private_works INTEGER NOT NULL, private_views INTEGER NOT NULL, private_sales INTEGER NOT "
            "NULL,"
            "  UNIQUE (category, number))"_s,
            u"CREATE TABLE works (id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE)"_s,
            u"CREATE TABLE readings ("
            "  scan_id INTEGER NOT NULL REFERENCES scans (id),"
            "  position INTEGER NOT NULL,"
            "  work_id INTEGER NOT NULL REFERENCES works (id),"
            "  seq TEXT NOT NULL, title TEXT NOT NULL, page TEXT NOT NULL, item TEXT NOT NULL,"
            "  saleable TEXT NOT NULL, private INTEGER NOT NULL,"
            "  sales INTEGER NOT NULL, sales_text TEXT NOT NULL,"
            "  comments INTEGER NOT NULL, comments_text TEXT NOT NULL,"
            "  favourites INTEGER NOT NULL, favourites_text TEXT NOT NULL,"
            "  views INTEGER NOT NULL, views_text TEXT NOT NULL,"
            "  PRIMARY KEY (scan_id, position)) WITHOUT ROWID"_s,
            u"CREATE INDEX readings_by_work ON readings (work_id, scan_id)"_s,
        },
        // 1 -> 2: imported exports, so a file is not imported twice; scans found by date.
        {
            u"CREATE TABLE imports ("
            "  scan_id INTEGER PRIMARY KEY REFERENCES scans (id),"
            "  sha256 TEXT NOT NULL UNIQUE,"
            "  file_name TEXT NOT NULL,"
            "  older_form INTEGER NOT NULL)"_s,
            u"CREATE INDEX scans_by_time ON scans (category, taken_at, id)"_s,
        },
        // 2 -> 3: a reading is written when it changed, and each scan keeps the list of the readings
        // it shows (scanlayout.h); the readings of schema 2 move into that form.
        {
            {
                u"ALTER TABLE readings RENAME TO readings_by_scan"_s,
                u"CREATE TABLE readings ("
                "  id INTEGER PRIMARY KEY,"
                "  scan_id INTEGER NOT NULL REFERENCES scans (id)," // the scan that wrote it
                "  position INTEGER NOT NULL," // its place in that scan
                "  work_id INTEGER NOT NULL REFERENCES works (id),"
                "  seq TEXT NOT NULL, title TEXT NOT NULL, page TEXT NOT NULL, item TEXT NOT NULL,"
                "  saleable TEXT NOT NULL, private INTEGER NOT NULL,"
                "  sales INTEGER NOT NULL, sales_text TEXT NOT NULL,"
                "  comments INTEGER NOT NULL, comments_text TEXT NOT NULL,"
                "  favourites INTEGER NOT NULL, favourites_text TEXT NOT NULL,"
                "  views INTEGER NOT NULL, views_text TEXT NOT NULL,"
                "  fingerprint BLOB NOT NULL)"_s, // what a later scan is compared by
                u"CREATE TABLE work_lists (id INTEGER PRIMARY KEY, digest BLOB NOT NULL UNIQUE, "
                "works BLOB NOT NULL)"_s,
                u"CREATE TABLE scan_works (scan_id INTEGER PRIMARY KEY REFERENCES scans (id), "
                "list_id INTEGER NOT NULL REFERENCES work_lists (id))"_s,
            },
            readingsIntoLists,
            {
                u"DROP TABLE readings_by_scan"_s,
                u"CREATE INDEX readings_by_work ON readings (work_id)"_s,
            },
        },
        // 3 -> 4: the lines of the sales reports taken in.
        sales::migrationStep(),
    };
    return steps;
}

const QString kScanColumns
    = u"s.id, s.category, s.number, s.taken_at, s.include_private, s.public_works, "
      "s.public_views, s.public_sales, s.private_works, s.private_views, s.private_sales, "
      "i.file_name FROM scans s LEFT JOIN imports i ON i.scan_id = s.id "_s;

ScanInfo scanFromQuery(const QSqlQuery &q)
{
    ScanInfo s;
    s.id = q.value(0).toLongLong();
    s.category = categoryFromPathWord(q.value(1).toString()).value_or(Category::Art);
    s.number = q.value(2).toInt();
    s.takenAt = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong());
    s.includePrivate = q.value(4).toBool();
    s.publicWorks = q.value(5).toLongLong();
    s.publicViews = q.value(6).toLongLong();
    s.publicSales = q.value(7).toLongLong();
    s.privateWorks = q.value(8).toLongLong();
    s.privateViews = q.value(9).toLongLong();
    s.privateSales = q.value(10).toLongLong();
    s.importedFrom = q.value(11).toString();
    return s;
}

QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return u"tallywick-history-"_s + QString::number(++counter);
}

// The date a file name carries as YYYY-MM-DD, at noon so no time zone moves it to another day.
std::optional<QDateTime> dateInFileName(const QString &fileName)
{
    static const QRegularExpression pattern(u"(?<!\\d)(\\d{4})-(\\d{2})-(\\d{2})(?!\\d)"_s);
    QRegularExpressionMatchIterator it = pattern.globalMatch(fileName);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (date.isValid())
            return QDateTime(date, QTime(12, 0));
    }
    return std::nullopt;
}

template<typename T> Read<T> readFailed(const QString &why)
{
    Read<T> r;
    r.errorString = why;
    return r;
}

template<typename T> Read<T> readOk(T value)
{
    Read<T> r;
    r.ok = true;
    r.value = std::move(value);
    return r;
}

// The export to import, opened without waiting on a pipe or a device: only a regular file is read.
bool openExportFile(QFile &file, QString *why)
{
    const RegularFileOpen opened = openRegularFile(file);
    switch (opened.outcome) {
    case RegularFileOpen::Outcome::Opened:
        return true;
    case RegularFileOpen::Outcome::CannotOpen:
        *why = u"the file cannot be read: %1"_s.arg(opened.reason);
        break;
    case RegularFileOpen::Outcome::Folder:
    case RegularFileOpen::Outcome::NotRegular:
        *why = u"it is not a regular file but a folder, a pipe or a device; save the export as a file "
               "and import that"_s;
        break;
    }
    return false;
}

} // namespace

QString SaveResult::message() const
{
    if (!ok)
        return errorString;
    return u"Saved to history (scan %1 of %2)"_s.arg(scan.number).arg(categoryCaption(scan.category));
}

QString ImportResult::message() const
{
    const QString name = QFileInfo(path).fileName();
    switch (outcome) {
    case Outcome::Imported:
        return u"%1: imported as scan %2 of %3 (%4 works, dated %5)"_s.arg(name)
            .arg(scan.number)
            .arg(categoryCaption(scan.category))
            .arg(scan.works(true))
            .arg(QLocale().toString(scan.takenAt, QLocale::ShortFormat));
    case Outcome::AlreadyImported:
        return u"%1: already imported as scan %2 of %3; it was not imported again"_s.arg(name)
            .arg(scan.number)
            .arg(categoryCaption(scan.category));
    case Outcome::AlreadyInHistory:
        return u"%1: already in the history as scan %2 of %3; it was not imported again"_s.arg(name)
            .arg(scan.number)
            .arg(categoryCaption(scan.category));
    case Outcome::Refused:
        break;
    }
    return u"%1: not imported, nothing of it was kept: %2"_s.arg(name, errorString);
}

QString Comparison::scopeNote() const
{
    if (!earlierPublicOnly)
        return {};
    return u"The earlier scan holds public works only: private works were not read by it, so they show as "
           "\"not in the earlier scan\" with no gain."_s;
}

QList<TotalsPoint> totalsSeries(const QList<ScanInfo> &oldestFirst, bool includePrivate)
{
    QList<TotalsPoint> out;
    out.reserve(oldestFirst.size());
    const ScanInfo *before = nullptr;
    for (const ScanInfo &s : oldestFirst) {
        TotalsPoint p;
        p.scanId = s.id;
        p.takenAt = s.takenAt;
        p.withPrivate = includePrivate && s.knowsPrivateWorks();
        p.works = s.works(p.withPrivate);
        p.views = s.views(p.withPrivate);
        p.sales = s.sales(p.withPrivate);
        if (before) {
            // A gain counts the works both scans know: private ones only when both read them.
            const bool both = p.withPrivate && before->knowsPrivateWorks();
            qint64 d = 0;
            if (!__builtin_sub_overflow(s.views(both), before->views(both), &d))
                p.viewsGain = d;
            if (!__builtin_sub_overflow(s.sales(both), before->sales(both), &d))
                p.salesGain = d;
        }
        out.append(p);
        before = &s;
    }
    return out;
}

StoreFault storeFault(const QSqlError &error)
{
    // The primary result code; an extended code carries it in its low byte.
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xFF;
    if (!isNumber)
        return StoreFault::Other;
    switch (code) {
    case 26: // SQLITE_NOTADB
        return StoreFault::NotADatabase;
    case 11: // SQLITE_CORRUPT
        return StoreFault::Damaged;
    case 3: // SQLITE_PERM
    case 8: // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN: the file, or the journal beside it, cannot be opened for writing
        return StoreFault::ReadOnly;
    case 13: // SQLITE_FULL
        return StoreFault::DiskFull;
    case 10: // SQLITE_IOERR
        return StoreFault::DiskFault;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return StoreFault::Locked;
    default:
        break;
    }
    return StoreFault::Other;
}

qint64 ScanInfo::total(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QString HistoryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/history.sqlite"_s;
}

HistoryStore::HistoryStore(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_connection(newConnectionName())
{
    open();
}

HistoryStore::~HistoryStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::offMessage() const
{
    return u" It is left as it is; scans and exports work as before. Move it away, or name another history "
           "file with --history."_s;
}

QString HistoryStore::faultMessage(const QString &what, const QSqlError &error) const
{
    // A good file is never sent away: only a file that is no database at all is.
    const QString kept = u" The file is kept as it is; scans and exports work as before. "_s;
    const QString why = error.text();
    switch (storeFault(error)) {
    case StoreFault::NotADatabase:
        return u"The history file %1 is not a history database (%2)."_s.arg(m_path, why) + offMessage();
    case StoreFault::Damaged:
        return u"The history file %1 is damaged (%2)."_s.arg(m_path, why) + kept
            + u"Keep a copy of it, and name another history file with --history."_s;
    case StoreFault::ReadOnly:
        return u"The history file %1 %2: the file, its folder or its disk is read-only (%3)."_s.arg(
                   m_path, what, why)
            + kept + u"Make the file and its folder writable, or name another history file with --history."_s;
    case StoreFault::DiskFull:
        return u"The history file %1 %2: the disk is full (%3)."_s.arg(m_path, what, why) + kept
            + u"Free some disk space, or name another history file with --history."_s;
    case StoreFault::DiskFault:
        return u"The history file %1 %2: the disk refused to read or write it (%3)."_s.arg(m_path, what, why)
            + kept + u"Check that the disk has room and is still attached, then start again."_s;
    case StoreFault::Locked:
        return u"The history file %1 %2: another program holds it locked (%3)."_s.arg(m_path, what, why)
            + kept + u"Close the other program, or wait for its scan to end, then start again."_s;
    case StoreFault::Other:
        break;
    }
    return u"The history file %1 %2: %3."_s.arg(m_path, what, why) + kept
        + u"Name another history file with --history if it stays so."_s;
}

QString HistoryStore::readFailure(const QSqlError &error) const
{
    return faultMessage(u"could not be read to the end"_s, error);
}

void HistoryStore::open()
{
    m_open = false;
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile()) {
        m_errorString = u"The history file %1 is not a regular file."_s.arg(m_path) + offMessage();
        return;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        m_errorString
            = u"The history is off: the folder %1 cannot be created. Scans and exports work as before; "
              "check the folder's permissions, or name another history file with --history."_s.arg(
                  info.absolutePath());
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    if (!db.isValid()) {
        m_errorString
            = u"The history is off: the SQLite driver of QtSql is missing (install libqt6sql6-sqlite). "
              "Scans and exports work as before."_s;
        return;
    }
    db.setDatabaseName(m_path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s + QString::number(kBusyTimeoutMs));
    if (!db.open()) {
        m_errorString = faultMessage(u"cannot be opened"_s, db.lastError());
        return;
    }
    // Nothing is written before the file has shown that it is a history this version can read. The
    // version and the tables are read in one snapshot: another process may be making the history now.
    int version = 0;
    const QString refusal = [&]() -> QString {
        Transaction snapshot(db);
        snapshot.begin(false);
        QSqlQuery q(db);
        if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
            return faultMessage(u"cannot be read"_s, q.lastError());
        version = q.value(0).toInt();
        q.finish();
        if (version > kSchemaVersion) {
            return u"The history file %1 was written by a newer version of Tallywick Stats (schema %2; "
                   "this version reads up to %3)."_s.arg(m_path)
                       .arg(version)
                       .arg(kSchemaVersion)
                + offMessage();
        }
        if (version == 0) {
            if (!q.exec(u"SELECT count(*) FROM sqlite_master"_s) || !q.next())
                return faultMessage(u"cannot be read"_s, q.lastError());
            const qint64 objects = q.value(0).toLongLong();
            q.finish();
            if (objects > 0)
                return u"The history file %1 is a database of another program."_s.arg(m_path) + offMessage();
        }
        return {};
    }();
    // The file is left as it is, and the history off, with the reason.
    const auto refuse = [&](const QString &why) {
        m_errorString = why;
        db.close();
    };
    if (!refusal.isEmpty())
        return refuse(refusal);
    QSqlQuery q(db);
    // WAL lets a reader go on while a writer saves; a cron scan and an open window share the file.
    // Turning it on needs the file to itself, and SQLite does not wait for that: busy means another
    // process is opening a new history now and turns WAL on itself. Until it has, the file's own
    // journal serves, with the same wait for a busy file.
    if (!q.exec(u"PRAGMA journal_mode = WAL"_s) && q.lastError().nativeErrorCode() != u"5")
        return refuse(faultMessage(u"cannot be written"_s, q.lastError()));
    q.finish();
    q.exec(u"PRAGMA foreign_keys = ON"_s);
    q.finish();
    if (!migrate(version)) {
        db.close();
        return;
    }
    m_errorString.clear();
    m_open = true;
}

QString HistoryStore::copyBeforeMigration() const
{
    return m_path + u".before-migration"_s;
}

// A copy of the file as it stands, made by SQLite from one snapshot (the file's WAL included) and on
// the disk before the migration begins.
bool HistoryStore::copyForMigration(QSqlError *error) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString copy = copyBeforeMigration();
    // A name of this store's own: another program may be making its copy of the same file now.
    const QString part
        = u"%1.%2-%3.part"_s.arg(copy).arg(QCoreApplication::applicationPid()).arg(m_connection);
    QFile::remove(part);
    QSqlQuery q(db);
    if (!q.prepare(u"VACUUM INTO ?"_s)) {
        *error = q.lastError();
        return false;
    }
    q.addBindValue(part);
    if (!q.exec()) {
        *error = q.lastError();
        QFile::remove(part);
        return false;
    }
    const auto syncFailed = [&](const QString &what) {
        *error = QSqlError(QString(), u"%1: %2"_s.arg(what, QString::fromLocal8Bit(std::strerror(errno))),
            QSqlError::StatementError, u"10"_s);
        QFile::remove(part);
        return false;
    };
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        return syncFailed(u"the copy %1 could not be written to the disk"_s.arg(part));
    }
    ::close(fd);
    // Over a copy an earlier try left: the file is still as that copy shows it, or newer.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(copy).constData()) != 0)
        return syncFailed(u"the copy could not be named %1"_s.arg(copy));
    const int dir = ::open(
        QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool HistoryStore::migrate(int fromVersion)
{
    if (fromVersion >= kSchemaVersion)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString what = u"could not be brought to schema %1"_s.arg(kSchemaVersion);
    // A new file has nothing to keep a copy of.
    const bool withCopy = fromVersion > 0;
    const QString copyNote
        = u" A copy of the file as it was before is kept at %1."_s.arg(copyBeforeMigration());
    const auto fail = [&](const QSqlError &error, bool copyKept) {
        m_errorString = faultMessage(what, error) + (copyKept ? copyNote : QString());
        return false;
    };
    // One program moves a file at a time, and only it makes a copy: another one waits here until the
    // move is done, and then finds the file moved. The lock is stale only when its program is gone.
    QLockFile moving(m_path + u".moving"_s);
    moving.setStaleLockTime(0);
    if (withCopy) {
        if (!moving.lock()) {
            // Told as SQLite tells a read-only file or a fault of the disk, so the person hears the same.
            const bool readOnly = moving.error() == QLockFile::PermissionError;
            return fail(
                QSqlError(QString(), u"the lock %1 beside it could not be made"_s.arg(m_path + u".moving"_s),
                    QSqlError::StatementError, readOnly ? u"8"_s : u"10"_s),
                false);
        }
        // What a move cut off (the program killed while it copied) left: nobody else copies now.
        const QFileInfo file(m_path);
        const QString partsOf = file.fileName() + u".before-migration.*.part"_s;
        for (const QString &part : QDir(file.absolutePath()).entryList({partsOf}, QDir::Files | QDir::Hidden))
            QFile::remove(file.absoluteDir().filePath(part));
        QSqlQuery q(db);
        if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
            return fail(q.lastError(), false);
        const int now = q.value(0).toInt();
        q.finish();
        if (now == kSchemaVersion)
            return true; // moved by the program this one waited for
    }
    // The copy and the migration see the same file: if another program wrote in between, the copy is
    // made again.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(db);
        qint64 changes = 0;
        if (withCopy) {
            if (!q.exec(u"PRAGMA data_version"_s) || !q.next())
                return fail(q.lastError(), false);
            changes = q.value(0).toLongLong();
            q.finish();
            QSqlError error;
            if (!copyForMigration(&error))
                return fail(error, false);
        }
        Transaction transaction(db);
        if (!transaction.begin())
            return fail(transaction.error(), withCopy);
        if (withCopy) {
            if (!q.exec(u"PRAGMA data_version"_s) || !q.next())
                return fail(q.lastError(), true);
            const bool written = q.value(0).toLongLong() != changes;
            q.finish();
            if (written && attempt < 3)
                continue;
        }
        // Another program may have migrated the file since it was first read.
        if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
            return fail(q.lastError(), withCopy);
        int version = q.value(0).toInt();
        q.finish();
        if (version > kSchemaVersion) {
            m_errorString
                = u"The history file %1 was written by a newer version of Tallywick Stats."_s.arg(m_path)
                + offMessage();
            return false;
        }
        const QList<MigrationStep> &steps = migrationSteps();
        for (; version < kSchemaVersion; ++version) {
            const MigrationStep &step = steps.at(version);
            for (const QString &statement : step.before) {
                if (!q.exec(statement))
                    return fail(q.lastError(), withCopy);
            }
            QSqlError error;
            if (step.code && !step.code(db, &error))
                return fail(error, withCopy);
            for (const QString &statement : step.after) {
                if (!q.exec(statement))
                    return fail(q.lastError(), withCopy);
            }
        }
        // The version is a number of our own, not outside text; PRAGMA takes no bound values.
        if (!q.exec(u"PRAGMA user_version = "_s + QString::number(kSchemaVersion)))
            return fail(q.lastError(), withCopy);
        if (!transaction.commit())
            return fail(transaction.error(), withCopy);
        break;
    }
    // The migration is on the disk: the copy has done its work.
    if (withCopy) {
        QFile::remove(copyBeforeMigration());
        // The readings no scan needs any more leave the file, when nobody else has it open; else their
        // room is taken by the scans to come.
        QSqlQuery(db).exec(u"VACUUM"_s);
    }
    return true;
}

SaveResult HistoryStore::saveFailure(const QString &why, StoreFault fault) const
{
    SaveResult result;
    QString next = u"The next scan will try again."_s;
    switch (fault) {
    case StoreFault::DiskFull:
    case StoreFault::DiskFault:
        next = u"Free some disk space; the next scan will be saved."_s;
        break;
    case StoreFault::ReadOnly:
        next = u"The file or its folder is read-only: make them writable, and the next scan will be saved."_s;
        break;
    case StoreFault::Locked:
        next = u"Another program holds the file locked; the next scan will try again."_s;
        break;
    case StoreFault::NotADatabase:
    case StoreFault::Damaged:
    case StoreFault::Other:
        break;
    }
    result.errorString
        = u"The scan was not saved to the history %1: %2. Scans saved before are kept. %3"_s.arg(
            m_path, why, next);
    return result;
}

SaveResult HistoryStore::saveScan(Category category, const QDateTime &takenAt,
    const QList<StatsTable::Row> &everyWorkRead, bool includePrivate)
{
    return saveRows(category, takenAt, StatsTable::Rows(everyWorkRead), includePrivate);
}

SaveResult HistoryStore::saveScan(
    Category category, const QDateTime &takenAt, const StatsTable::Rows &everyWorkRead, bool includePrivate)
{
    return saveRows(category, takenAt, everyWorkRead, includePrivate);
}

SaveResult HistoryStore::saveScan(
    Category category, const QDateTime &takenAt, const StatsTable &everyWorkRead, bool includePrivate)
{
    return saveRows(category, takenAt, everyWorkRead.allRows(), includePrivate);
}

bool HistoryStore::insertScanRow(ScanInfo &info, const ImportSource *source, QSqlError *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    const auto failed = [&] {
        *error = q.lastError();
        return false;
    };
    if (!q.prepare(u"SELECT COALESCE(MAX(number), 0) + 1 FROM scans WHERE category = ?"_s))
        return failed();
    q.addBindValue(pathWord(info.category));
    if (!q.exec() || !q.next()) {
        *error = q.lastError();
        return false;
    }
    info.number = q.value(0).toInt();
    q.finish();

    if (!q.prepare(
            u"INSERT INTO scans (category, number, taken_at, include_private, public_works, public_views, "
            "public_sales, private_works, private_views, private_sales) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s))
        return failed();
    const QVariantList scanValues = {pathWord(info.category), info.number, info.takenAt.toMSecsSinceEpoch(),
        int(info.includePrivate), info.publicWorks, info.publicViews, info.publicSales, info.privateWorks,
        info.privateViews, info.privateSales};
    for (qsizetype i = 0; i < scanValues.size(); ++i)
        q.bindValue(int(i), scanValues.at(i));
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    info.id = q.lastInsertId().toLongLong();

    if (source) {
        if (!q.prepare(u"INSERT INTO imports (scan_id, sha256, file_name, older_form) VALUES (?, ?, ?, ?)"_s))
            return failed();
        q.addBindValue(info.id);
        q.addBindValue(source->sha256);
        q.addBindValue(source->fileName);
        q.addBindValue(int(source->olderForm));
        if (!q.exec()) {
            *error = q.lastError();
            return false;
        }
    }
    return true;
}

bool HistoryStore::storeTotals(const ScanInfo &info, QSqlError *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(
            u"UPDATE scans SET include_private = ?, public_works = ?, public_views = ?, public_sales = ?, "
            "private_works = ?, private_views = ?, private_sales = ? WHERE id = ?"_s)) {
        *error = q.lastError();
        return false;
    }
    const QVariantList values = {int(info.includePrivate), info.publicWorks, info.publicViews,
        info.publicSales, info.privateWorks, info.privateViews, info.privateSales, info.id};
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

// The writer of a new scan's readings, compared with the scan before it in time; `later`: a scan of
// the category comes after it in time, which then states what differs from the new one.
bool HistoryStore::beginReadings(
    qint64 scanId, std::optional<layout::ScanWriter> &writer, bool *later, QSqlError *error) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    qint64 before = 0, after = 0;
    if (!layout::neighbourScan(db, scanId, false, &before, error)
        || !layout::neighbourScan(db, scanId, true, &after, error))
        return false;
    layout::ScanState base;
    if (before != 0 && !layout::readScanState(db, before, &base, error))
        return false;
    *later = after != 0;
    writer.emplace(db, scanId, std::move(base), *later);
    if (!writer->begin()) {
        *error = writer->error();
        return false;
    }
    return true;
}

SaveResult HistoryStore::saveRows(
    Category category, const QDateTime &takenAt, const StatsTable::Rows &rows, bool includePrivate)
{
    if (!m_open)
        return saveFailure(m_errorString, StoreFault::Other);
    const auto failed = [&](const QSqlError &error) { return saveFailure(error.text(), storeFault(error)); };

    SaveResult result;
    ScanInfo &info = result.scan;
    info.category = category;
    info.takenAt = takenAt.isValid() ? takenAt : QDateTime::currentDateTime();
    info.includePrivate = includePrivate;

    // The totals first: a scan whose counts the history cannot hold is not begun. The counts are read
    // again as the rows go in rather than kept: on a large scan they would be megabytes at the peak.
    ScanTotals totals;
    QString scratch[5]; // the cells read as views, without a row made of them
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString why;
        const std::optional<Counts> c = countsOf(rows.cellView(i, StatsTable::Sales, scratch[0]),
            rows.cellView(i, StatsTable::Comments, scratch[1]),
            rows.cellView(i, StatsTable::Favourtings, scratch[2]),
            rows.cellView(i, StatsTable::Views, scratch[3]), &why);
        if (!c || !totals.add(isNotPublic(rows.cellView(i, StatsTable::Saleable, scratch[4])), *c, &why))
            return saveFailure(
                u"work %1 (%2): %3"_s.arg(i + 1).arg(rows.cell(i, StatsTable::Item), why), StoreFault::Other);
    }
    totals.copyTo(info);

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const save::ReferenceChecksOff ownReferences(db);
    Transaction transaction(db);
    if (!transaction.begin())
        return failed(transaction.error());
    QSqlError error;
    if (!insertScanRow(info, nullptr, &error))
        return failed(error);
    std::optional<layout::ScanWriter> readings;
    bool later = false;
    if (!beginReadings(info.id, readings, &later, &error))
        return failed(error);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const StatsTable::Row &r = rows.at(i);
        QString why;
        const std::optional<Counts> c = countsOf(r, &why); // read above: it reads the same now
        if (!c)
            return saveFailure(
                u"work %1 (%2): %3"_s.arg(i + 1).arg(r[StatsTable::Item], why), StoreFault::Other);
        if (!readings->add(r, isPrivateAvailability(r[StatsTable::Saleable]), *c))
            return failed(readings->error());
    }
    if (!readings->finish())
        return failed(readings->error());
    if (later && !layout::restateNextScan(db, info.id, readings->takeState(), &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    result.ok = true;
    return result;
}

Read<QList<ScanInfo>> HistoryStore::scans(Category category) const
{
    if (!m_open)
        return readFailed<QList<ScanInfo>>(m_errorString);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT "_s + kScanColumns + u"WHERE s.category = ? ORDER BY s.taken_at, s.id"_s))
        return readFailed<QList<ScanInfo>>(readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return readFailed<QList<ScanInfo>>(readFailure(q.lastError()));
    QList<ScanInfo> out;
    while (q.next())
        out.append(scanFromQuery(q));
    // A query that stops part-way has not read every scan.
    if (q.lastError().isValid())
        return readFailed<QList<ScanInfo>>(readFailure(q.lastError()));
    return readOk(std::move(out));
}

// Runs a prepared query for one scan: none is an answer, a query that fails is not.
Read<std::optional<ScanInfo>> HistoryStore::atMostOneScan(QSqlQuery &q) const
{
    if (!q.exec())
        return readFailed<std::optional<ScanInfo>>(readFailure(q.lastError()));
    if (q.next())
        return readOk(std::optional<ScanInfo>(scanFromQuery(q)));
    if (q.lastError().isValid())
        return readFailed<std::optional<ScanInfo>>(readFailure(q.lastError()));
    return readOk(std::optional<ScanInfo>());
}

Read<std::optional<ScanInfo>> HistoryStore::scan(qint64 scanId) const
{
    if (!m_open)
        return readFailed<std::optional<ScanInfo>>(m_errorString);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT "_s + kScanColumns + u"WHERE s.id = ?"_s))
        return readFailed<std::optional<ScanInfo>>(readFailure(q.lastError()));
    q.addBindValue(scanId);
    return atMostOneScan(q);
}

Read<std::optional<ScanInfo>> HistoryStore::latestScan(Category category) const
{
    if (!m_open)
        return readFailed<std::optional<ScanInfo>>(m_errorString);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT "_s + kScanColumns
            + u"WHERE s.category = ? ORDER BY s.taken_at DESC, s.id DESC LIMIT 1"_s))
        return readFailed<std::optional<ScanInfo>>(readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    return atMostOneScan(q);
}

Read<std::optional<ScanInfo>> HistoryStore::previousScan(qint64 scanId) const
{
    Read<std::optional<ScanInfo>> current = scan(scanId);
    if (!current.ok || !current.value)
        return current;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT "_s + kScanColumns
            + u"WHERE s.category = ? AND (s.taken_at < ? OR (s.taken_at = ? AND s.id < ?)) "
              "ORDER BY s.taken_at DESC, s.id DESC LIMIT 1"_s))
        return readFailed<std::optional<ScanInfo>>(readFailure(q.lastError()));
    const qint64 at = current.value->takenAt.toMSecsSinceEpoch();
    q.addBindValue(pathWord(current.value->category));
    q.addBindValue(at);
    q.addBindValue(at);
    q.addBindValue(scanId);
    return atMostOneScan(q);
}

Read<QList<WorkReading>> HistoryStore::readings(qint64 scanId) const
{
    if (!m_open)
        return readFailed<QList<WorkReading>>(m_errorString);
    QList<WorkReading> out;
    QSqlError error;
    // A scan read part-way would show its missing works as gone.
    if (!layout::readWorkReadings(QSqlDatabase::database(m_connection, false), scanId, &out, &error))
        return readFailed<QList<WorkReading>>(readFailure(error));
    return readOk(std::move(out));
}

Read<QList<StatsTable::Row>> HistoryStore::scanRows(qint64 scanId) const
{
    if (!m_open)
        return readFailed<QList<StatsTable::Row>>(m_errorString);
    layout::StoredScan stored;
    QSqlError error;
    if (!layout::readStoredScan(QSqlDatabase::database(m_connection, false), scanId, &stored, &error))
        return readFailed<QList<StatsTable::Row>>(readFailure(error));
    QList<StatsTable::Row> rows;
    rows.reserve(stored.readings.size());
    for (qsizetype i = 0; i < stored.readings.size(); ++i)
        rows.append(stored.readings.at(i).row(stored.list.seqs.at(i), stored.list.pages.at(i)));
    return readOk(std::move(rows));
}

Comparison HistoryStore::compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const
{
    Comparison c;
    c.includePrivate = includePrivate;
    if (!m_open) {
        c.errorString = m_errorString;
        return c;
    }
    const Read<std::optional<ScanInfo>> earlier = scan(earlierScanId);
    const Read<std::optional<ScanInfo>> later = scan(laterScanId);
    if (!earlier.ok || !later.ok) {
        c.errorString = earlier.ok ? later.errorString : earlier.errorString;
        return c;
    }
    if (!earlier.value || !later.value) {
        c.errorString = u"The history %1 holds no scan %2."_s.arg(m_path).arg(
            earlier.value ? laterScanId : earlierScanId);
        return c;
    }
    // What both scans show is read once: most of it, when little changed between them.
    QList<QList<WorkReading>> both;
    QSqlError error;
    if (!layout::readWorkReadings(
            QSqlDatabase::database(m_connection, false), {earlierScanId, laterScanId}, &both, &error)) {
        c.errorString = readFailure(error);
        return c;
    }
    c.earlier = *earlier.value;
    c.later = *later.value;
    qint64 span = 0;
    if (__builtin_sub_overflow(
            c.later.takenAt.toMSecsSinceEpoch(), c.earlier.takenAt.toMSecsSinceEpoch(), &span))
        span = 0;
    CompareScope scope;
    scope.includePrivate = includePrivate;
    scope.earlierKnowsPrivate = c.earlier.knowsPrivateWorks();
    scope.laterKnowsPrivate = c.later.knowsPrivateWorks();
    c.earlierPublicOnly = includePrivate && !scope.earlierKnowsPrivate;
    c.rows = compareReadings(both.at(0), both.at(1), span, scope);
    c.ok = true;
    return c;
}

Comparison HistoryStore::compareWithPrevious(qint64 scanId, bool includePrivate) const
{
    const Read<std::optional<ScanInfo>> before = previousScan(scanId);
    if (!before.ok || !before.value) {
        Comparison c;
        c.includePrivate = includePrivate;
        if (!before.ok) {
            c.errorString = before.errorString;
            return c;
        }
        const Read<std::optional<ScanInfo>> current = scan(scanId);
        c.errorString = !current.ok ? current.errorString
            : current.value
            ? u"There is no earlier scan of %1 in the history %2 to compare with; the next scan will "
              "have one."_s.arg(categoryCaption(current.value->category), m_path)
            : u"The history %1 holds no scan %2."_s.arg(m_path).arg(scanId);
        return c;
    }
    return compare(before.value->id, scanId, includePrivate);
}

Read<QList<TotalsPoint>> HistoryStore::totals(Category category, bool includePrivate) const
{
    const Read<QList<ScanInfo>> read = scans(category);
    if (!read.ok)
        return readFailed<QList<TotalsPoint>>(read.errorString);
    return readOk(totalsSeries(read.value, includePrivate));
}

Read<QList<WorkPoint>> HistoryStore::workSeries(
    Category category, const QString &address, bool includePrivate) const
{
    if (!m_open)
        return readFailed<QList<WorkPoint>>(m_errorString);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The work's readings are few: one for each time it changed. The scans' lists say which each
    // scan shows; a list shared by many scans is looked through once.
    Transaction snapshot(db);
    snapshot.begin(false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT id, views, sales, comments, favourites, private FROM readings "
                   "WHERE work_id = (SELECT id FROM works WHERE address = ?)"_s))
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    q.addBindValue(address);
    if (!q.exec())
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    struct Counted
    {
        qint64 views, sales, comments, favourites;
        bool isPrivate;
    };
    QHash<qint64, Counted> counted;
    QList<qint64> ids;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        counted.insert(id,
            {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                q.value(4).toLongLong(), q.value(5).toBool()});
        ids.append(id);
    }
    if (q.lastError().isValid())
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    q.finish();
    if (ids.isEmpty())
        return readOk(QList<WorkPoint>());
    std::sort(ids.begin(), ids.end());

    // A work read twice by one scan counts as first read, as in a comparison.
    QHash<qint64, qint64> shownBy; // list -> the work's reading it shows first, 0 for none
    if (!q.prepare(
            u"SELECT l.id, l.works FROM work_lists l WHERE l.id IN (SELECT sw.list_id FROM scan_works sw "
            "JOIN scans s ON s.id = sw.scan_id WHERE s.category = ?)"_s))
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    while (q.next()) {
        const std::optional<qint64> shown = layout::firstShownOf(q.value(1).toByteArray(), ids);
        if (!shown)
            return readFailed<QList<WorkPoint>>(
                readFailure(layout::damaged(u"a list of works does not read back"_s)));
        shownBy.insert(q.value(0).toLongLong(), *shown);
    }
    if (q.lastError().isValid())
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    q.finish();

    if (!q.prepare(
            u"SELECT s.id, s.taken_at, sw.list_id FROM scans s JOIN scan_works sw ON sw.scan_id = s.id "
            "WHERE s.category = ? ORDER BY s.taken_at, s.id"_s))
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    QList<WorkPoint> out;
    while (q.next()) {
        const qint64 reading = shownBy.value(q.value(2).toLongLong());
        if (reading == 0)
            continue;
        const Counted c = counted.value(reading);
        if (!includePrivate && c.isPrivate)
            continue;
        WorkPoint p;
        p.scanId = q.value(0).toLongLong();
        p.takenAt = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
        p.views = c.views;
        p.sales = c.sales;
        p.comments = c.comments;
        p.favourites = c.favourites;
        out.append(p);
    }
    if (q.lastError().isValid())
        return readFailed<QList<WorkPoint>>(readFailure(q.lastError()));
    return readOk(std::move(out));
}

Read<QList<LatestReading>> HistoryStore::latestReadingPerWork() const
{
    if (!m_open)
        return readFailed<QList<LatestReading>>(m_errorString);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Transaction snapshot(db);
    snapshot.begin(false);
    QSqlError error;
    const auto failed = [&](const QSqlError &e) { return readFailed<QList<LatestReading>>(readFailure(e)); };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Each category's latest scan, the latest first.
    if (!q.exec(u"SELECT s.id, s.category FROM scans s WHERE s.id = (SELECT b.id FROM scans b "
                "WHERE b.category = s.category ORDER BY b.taken_at DESC, b.id DESC LIMIT 1) "
                "ORDER BY s.taken_at DESC, s.id DESC"_s))
        return failed(q.lastError());
    QList<std::pair<qint64, Category>> latest;
    while (q.next()) {
        if (const std::optional<Category> c = categoryFromPathWord(q.value(1).toString()))
            latest.append({q.value(0).toLongLong(), *c});
    }
    if (q.lastError().isValid())
        return failed(q.lastError());
    q.finish();

    // The works the latest scans read, by work and then as met: the latest scan first, and in it the
    // first time the work was read.
    struct Met
    {
        qint64 workId;
        Category category;
        layout::ShownWork work;
    };
    QList<Met> met;
    QList<layout::ShownWork> shown;
    for (const auto &[scanId, category] : std::as_const(latest)) {
        if (!layout::readShownWorks(db, scanId, &shown, &error))
            return failed(error);
        met.reserve(met.size() + shown.size());
        for (layout::ShownWork &w : shown)
            met.append({w.workId, category, std::move(w)});
    }
    std::stable_sort(met.begin(), met.end(), [](const Met &a, const Met &b) { return a.workId < b.workId; });
    // Every work of the history with its address, and for a work no latest scan read its reading
    // written last in time, the first of that scan: SQLite's own statements, as the works are
    // thousands.
    sqlite3 *handle = sqlite::handleOf(db);
    sqlite::Statement works, gone;
    if (!works.prepare(handle, "SELECT id, address FROM works ORDER BY id"))
        return failed(works.error());
    if (!gone.prepare(handle,
            "SELECT r.title, r.item, r.views, s.category FROM readings r "
            "JOIN scans s ON s.id = r.scan_id WHERE r.work_id = ? "
            "ORDER BY s.taken_at DESC, s.id DESC, r.position LIMIT 1"))
        return failed(gone.error());
    QList<LatestReading> out;
    out.reserve(met.size());
    qsizetype next = 0;
    qint64 lastMet = std::numeric_limits<qint64>::min(); // no work yet: a reading of work 0 is damage too
    // A reading of a work the file does not hold is damage.
    const auto passMet = [&](qint64 below) {
        for (; next < met.size() && met.at(next).workId < below; ++next) {
            if (met.at(next).workId != lastMet)
                return false;
        }
        return true;
    };
    const auto noSuchWork
        = [&] { return failed(layout::damaged(u"a scan shows a work the file does not hold"_s)); };
    while (works.next()) {
        // Both in the order of the works' ids.
        const qint64 work = works.integer(0);
        if (!passMet(work))
            return noSuchWork();
        if (next < met.size() && met.at(next).workId == work) {
            const Met &m = met.at(next);
            out.append({works.text(1), m.work.title, m.work.item, m.work.views, m.category, true});
            lastMet = work;
            continue;
        }
        gone.bind(1, work);
        const bool found = gone.next();
        if (!found) {
            gone.reset();
            if (gone.error().isValid())
                return failed(gone.error());
            continue; // a work of a scan that was not kept
        }
        LatestReading r;
        r.address = works.text(1);
        r.title = gone.text(0);
        r.item = gone.text(1);
        r.views = gone.integer(2);
        r.category = categoryFromPathWord(gone.text(3)).value_or(Category::Art);
        out.append(std::move(r));
        gone.reset();
    }
    if (works.error().isValid())
        return failed(works.error());
    if (!passMet(std::numeric_limits<qint64>::max()))
        return noSuchWork();
    return readOk(std::move(out));
}

ImportResult HistoryStore::importExport(Category category, const QString &path)
{
    ImportResult result;
    result.path = path;
    if (!m_open) {
        result.errorString = m_errorString;
        return result;
    }
    // The first reading checks the whole file and takes its fingerprint; nothing is held but a record.
    ImportSource source;
    source.fileName = QFileInfo(path).fileName();
    ExportCheck check;
    {
        QFile file(path);
        QString why;
        if (!openExportFile(file, &why)) {
            result.errorString = why;
            return result;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        check = checkExport(&file, &hash);
        source.sha256 = QString::fromLatin1(hash.result().toHex());
    }
    if (!check.ok && check.errorLine == 0) {
        result.errorString = check.errorString;
        return result;
    }
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.prepare(u"SELECT scan_id FROM imports WHERE sha256 = ?"_s)) {
            result.errorString = readFailure(q.lastError());
            return result;
        }
        q.addBindValue(source.sha256);
        if (!q.exec()) {
            result.errorString = readFailure(q.lastError());
            return result;
        }
        if (q.next()) {
            const Read<std::optional<ScanInfo>> before = scan(q.value(0).toLongLong());
            if (!before.ok) {
                result.errorString = before.errorString;
                return result;
            }
            if (before.value) {
                result.outcome = ImportResult::Outcome::AlreadyImported;
                result.scan = *before.value;
                return result;
            }
        } else if (q.lastError().isValid()) {
            result.errorString = readFailure(q.lastError());
            return result;
        }
    }
    if (!check.ok) {
        result.errorLine = check.errorLine;
        result.errorString = u"line %1: %2"_s.arg(check.errorLine).arg(check.errorString);
        return result;
    }
    source.olderForm = check.olderForm;
    const QDateTime takenAt = dateInFileName(source.fileName).value_or(QFileInfo(path).lastModified());
    qsizetype errorLine = 0;
    std::optional<ScanInfo> alreadyThere;
    const SaveResult saved = saveImport(category, takenAt, path, source, &errorLine, &alreadyThere);
    if (alreadyThere) {
        result.outcome = ImportResult::Outcome::AlreadyInHistory;
        result.scan = *alreadyThere;
        return result;
    }
    if (!saved.ok) {
        result.errorLine = errorLine;
        result.errorString = saved.errorString;
        return result;
    }
    result.outcome = ImportResult::Outcome::Imported;
    result.scan = saved.scan;
    return result;
}

SaveResult HistoryStore::saveImport(Category category, const QDateTime &takenAt, const QString &path,
    const ImportSource &source, qsizetype *errorLine, std::optional<ScanInfo> *alreadyThere)
{
    SaveResult result;
    const auto failed = [&](const QSqlError &error) { return saveFailure(error.text(), storeFault(error)); };
    const auto refused = [&](qsizetype line, const QString &why) {
        SaveResult r;
        *errorLine = line;
        r.errorString = line > 0 ? u"line %1: %2"_s.arg(line).arg(why) : why;
        return r;
    };
    ScanInfo &info = result.scan;
    info.category = category;
    info.takenAt = takenAt.isValid() ? takenAt : QDateTime::currentDateTime();
    info.importedFrom = source.fileName;

    QFile file(path);
    QString why;
    if (!openExportFile(file, &why))
        return refused(0, why);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const save::ReferenceChecksOff ownReferences(db);
    Transaction transaction(db);
    if (!transaction.begin())
        return failed(transaction.error());
    // The scan's row first, its totals once every row is in.
    QSqlError error;
    if (!insertScanRow(info, &source, &error))
        return failed(error);
    std::optional<layout::ScanWriter> readings;
    bool later = false;
    if (!beginReadings(info.id, readings, &later, &error))
        return failed(error);
    ScanTotals totals;
    qsizetype faultLine = 0;
    QString fault;
    bool writeFailed = false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const ExportCheck read = readExportRows(
        &file, source.olderForm,
        [&](StatsTable::Row &&row, qsizetype line) {
            const std::optional<Counts> counts = countsOf(row, &fault);
            const bool isPrivate = isPrivateAvailability(row[StatsTable::Saleable]);
            if (!counts || !totals.add(isPrivate, *counts, &fault)) {
                faultLine = line;
                return false;
            }
            // An export that shows a private work was made with them.
            info.includePrivate = info.includePrivate || isPrivate;
            if (!readings->add(row, isPrivate, *counts)) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        &hash);
    if (writeFailed)
        return failed(readings->error());
    if (faultLine > 0)
        return refused(faultLine, fault);
    if (!read.ok)
        return refused(read.errorLine, read.errorString);
    // The file was checked as a whole before; one that changed since is not half imported.
    if (QString::fromLatin1(hash.result().toHex()) != source.sha256)
        return refused(0, u"the file changed while it was read; import it again once it is complete"_s);
    if (!readings->finish())
        return failed(readings->error());
    totals.copyTo(info);
    // A scan's own export, or one imported under another name: the transaction rolls it back.
    const Read<std::optional<ScanInfo>> same = sameScan(info);
    if (!same.ok)
        return refused(0, same.errorString);
    if (same.value) {
        *alreadyThere = same.value;
        return result;
    }
    if (!storeTotals(info, &error))
        return failed(error);
    if (later && !layout::restateNextScan(db, info.id, readings->takeState(), &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    result.ok = true;
    return result;
}

Read<std::optional<ScanInfo>> HistoryStore::sameScan(const ScanInfo &imported) const
{
    using Found = std::optional<ScanInfo>;
    // A file without private works is matched against a scan's public works only.
    const bool withPrivate = imported.privateWorks > 0;
    struct Key
    {
        qint64 sales, comments, favourites, views;
        bool operator==(const Key &o) const
        {
            return sales == o.sales && comments == o.comments && favourites == o.favourites
                && views == o.views;
        }
    };
    const auto worksOf = [&](qint64 scanId, QHash<QString, Key> *out) -> Read<bool> {
        const Read<QList<WorkReading>> read = readings(scanId);
        if (!read.ok)
            return readFailed<bool>(read.errorString);
        out->reserve(read.value.size());
        for (const WorkReading &r : read.value) {
            // Read twice, a work counts as first read, as in a comparison.
            if ((withPrivate || !r.isPrivate) && !out->contains(r.address))
                out->insert(r.address, {r.sales, r.comments, r.favourites, r.views});
        }
        return readOk(true);
    };

    const Read<QList<ScanInfo>> all = scans(imported.category);
    if (!all.ok)
        return readFailed<Found>(all.errorString);
    QHash<QString, Key> mine;
    bool mineRead = false;
    for (const ScanInfo &s : all.value) {
        if (s.id == imported.id)
            continue;
        // The totals rule out nearly every scan before its works are read.
        if (s.publicWorks != imported.publicWorks || s.publicViews != imported.publicViews
            || s.publicSales != imported.publicSales)
            continue;
        if (withPrivate
            && (s.privateWorks != imported.privateWorks || s.privateViews != imported.privateViews
                || s.privateSales != imported.privateSales))
            continue;
        if (!mineRead) {
            if (const Read<bool> r = worksOf(imported.id, &mine); !r.ok)
                return readFailed<Found>(r.errorString);
            mineRead = true;
        }
        QHash<QString, Key> theirs;
        if (const Read<bool> r = worksOf(s.id, &theirs); !r.ok)
            return readFailed<Found>(r.errorString);
        if (theirs == mine)
            return readOk(Found(s));
    }
    return readOk(Found());
}

QList<ImportResult> HistoryStore::importExports(Category category, const QStringList &paths)
{
    QList<ImportResult> out;
    out.reserve(paths.size());
    for (const QString &p : paths)
        out.append(importExport(category, p));
    return out;
}

} // namespace history
