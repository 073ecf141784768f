// SPDX-License-Identifier: MIT
#include "historystore.h"

#include "exportreader.h"
#include "text/numberformat.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// How long a writer waits for another one (a cron scan, an open window) before it gives up.
constexpr int kBusyTimeoutMs = 30000;

// Each step takes the schema from its index to the next version; the file's user_version says how
// many have been applied. A step is never changed once released: a new version adds a step.
const QList<QStringList> &migrationSteps()
{
    static const QList<QStringList> steps = {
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

// A cell nobody wrote is a null text; the file keeps it as the empty text it reads as.
QString cellValue(const QString &cell)
{
    return cell.isNull() ? QString(u""_s) : cell;
}

bool isDiskFull(const QSqlError &error)
{
    return error.nativeErrorCode() == u"13" || error.databaseText().contains(u"full"_s, Qt::CaseInsensitive);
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
    case Outcome::Refused:
        break;
    }
    return u"%1: not imported, nothing of it was kept: %2"_s.arg(name, errorString);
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
        m_errorString = u"The history file %1 cannot be opened: %2."_s.arg(m_path, db.lastError().text())
            + offMessage();
        return;
    }
    // Nothing is written before the file has shown that it is a history this version can read. The
    // version and the tables are read in one snapshot: another process may be making the history now.
    QSqlQuery q(db);
    const bool snapshot = q.exec(u"BEGIN"_s);
    q.finish();
    // The file is left as it is, and the history off, with the reason.
    const auto refuse = [&](const QString &why) {
        if (snapshot)
            QSqlQuery(db).exec(u"COMMIT"_s);
        m_errorString = why + offMessage();
        db.close();
    };
    const QString notAHistory = u"The history file %1 is not a history database (%2)."_s;
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return refuse(notAHistory.arg(m_path, q.lastError().text()));
    const int version = q.value(0).toInt();
    q.finish();
    if (version > kSchemaVersion) {
        return refuse(u"The history file %1 was written by a newer version of Tallywick Stats (schema %2; "
                      "this version reads up to %3)."_s.arg(m_path)
                          .arg(version)
                          .arg(kSchemaVersion));
    }
    if (version == 0) {
        if (!q.exec(u"SELECT count(*) FROM sqlite_master"_s) || !q.next())
            return refuse(notAHistory.arg(m_path, q.lastError().text()));
        const qint64 objects = q.value(0).toLongLong();
        q.finish();
        if (objects > 0)
            return refuse(u"The history file %1 is a database of another program."_s.arg(m_path));
    }
    if (snapshot)
        QSqlQuery(db).exec(u"COMMIT"_s);
    // WAL lets a reader go on while a writer saves; a cron scan and an open window share the file.
    // Turning it on needs the file to itself, and SQLite does not wait for that: busy means another
    // process is opening a new history now and turns WAL on itself. Until it has, the file's own
    // journal serves, with the same wait for a busy file.
    if (!q.exec(u"PRAGMA journal_mode = WAL"_s) && q.lastError().nativeErrorCode() != u"5") {
        m_errorString = u"The history file %1 cannot be written: %2."_s.arg(m_path, q.lastError().text())
            + offMessage();
        db.close();
        return;
    }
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

bool HistoryStore::migrate(int fromVersion)
{
    if (fromVersion >= kSchemaVersion)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto fail = [&](const QString &what) {
        m_errorString = u"The history file %1 could not be brought to schema %2: %3."_s.arg(m_path)
                            .arg(kSchemaVersion)
                            .arg(what)
            + offMessage();
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        return false;
    };
    if (!q.exec(u"BEGIN IMMEDIATE"_s))
        return fail(q.lastError().text());
    // Another program may have migrated the file since it was first read.
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return fail(q.lastError().text());
    int version = q.value(0).toInt();
    q.finish();
    if (version > kSchemaVersion) {
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        m_errorString
            = u"The history file %1 was written by a newer version of Tallywick Stats."_s.arg(m_path)
            + offMessage();
        return false;
    }
    const QList<QStringList> &steps = migrationSteps();
    for (; version < kSchemaVersion; ++version) {
        for (const QString &statement : steps.at(version)) {
            if (!q.exec(statement))
                return fail(q.lastError().text());
        }
    }
    // The version is a number of our own, not outside text; PRAGMA takes no bound values.
    if (!q.exec(u"PRAGMA user_version = "_s + QString::number(kSchemaVersion)))
        return fail(q.lastError().text());
    if (!q.exec(u"COMMIT"_s))
        return fail(q.lastError().text());
    return true;
}

SaveResult HistoryStore::saveScan(Category category, const QDateTime &takenAt,
    const QList<StatsTable::Row> &everyWorkRead, bool includePrivate)
{
    return saveRows(category, takenAt, everyWorkRead, includePrivate, nullptr);
}

SaveResult HistoryStore::saveScan(
    Category category, const QDateTime &takenAt, const StatsTable &everyWorkRead, bool includePrivate)
{
    return saveRows(category, takenAt, everyWorkRead.allRows(), includePrivate, nullptr);
}

SaveResult HistoryStore::saveRows(Category category, const QDateTime &takenAt,
    const QList<StatsTable::Row> &rows, bool includePrivate, const ImportSource *source)
{
    SaveResult result;
    if (!m_open) {
        result.errorString = u"The scan was not saved: "_s + m_errorString;
        return result;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto fail = [&](const QSqlError &error) {
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        result.ok = false;
        result.scan.id = 0;
        result.scan.number = 0;
        result.errorString
            = u"The scan was not saved to the history %1: %2. Scans saved before are kept. %3"_s.arg(m_path,
                error.text(),
                isDiskFull(error) ? u"Free some disk space; the next scan will be saved."_s
                                  : u"The next scan will try again."_s);
        return result;
    };

    ScanInfo &info = result.scan;
    info.category = category;
    info.takenAt = takenAt.isValid() ? takenAt : QDateTime::currentDateTime();
    info.includePrivate = includePrivate;
    info.importedFrom = source ? source->fileName : QString();

    struct Prepared
    {
        QString address;
        bool isPrivate;
        qint64 sales, comments, favourites, views;
    };
    QList<Prepared> prepared;
    prepared.reserve(rows.size());
    for (const StatsTable::Row &r : rows) {
        Prepared p {workAddress(r[StatsTable::Item]), isPrivateAvailability(r[StatsTable::Saleable]),
            text::leadingCount(r[StatsTable::Sales]), text::leadingCount(r[StatsTable::Comments]),
            text::leadingCount(r[StatsTable::Favourtings]), text::leadingCount(r[StatsTable::Views])};
        if (p.isPrivate) {
            ++info.privateWorks;
            info.privateViews += p.views;
            info.privateSales += p.sales;
        } else {
            ++info.publicWorks;
            info.publicViews += p.views;
            info.publicSales += p.sales;
        }
        prepared.append(std::move(p));
    }

    // IMMEDIATE takes the write lock at once, so two writers queue on the busy timeout instead of one
    // of them failing when it upgrades a read lock.
    if (!q.exec(u"BEGIN IMMEDIATE"_s))
        return fail(q.lastError());
    q.prepare(u"SELECT COALESCE(MAX(number), 0) + 1 FROM scans WHERE category = ?"_s);
    q.addBindValue(pathWord(category));
    if (!q.exec() || !q.next())
        return fail(q.lastError());
    info.number = q.value(0).toInt();
    q.finish();

    q.prepare(
        u"INSERT INTO scans (category, number, taken_at, include_private, public_works, public_views, "
        "public_sales, private_works, private_views, private_sales) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    const QVariantList scanValues = {pathWord(category), info.number, info.takenAt.toMSecsSinceEpoch(),
        int(includePrivate), info.publicWorks, info.publicViews, info.publicSales, info.privateWorks,
        info.privateViews, info.privateSales};
    for (qsizetype i = 0; i < scanValues.size(); ++i)
        q.bindValue(int(i), scanValues.at(i));
    if (!q.exec())
        return fail(q.lastError());
    info.id = q.lastInsertId().toLongLong();

    if (source) {
        q.prepare(u"INSERT INTO imports (scan_id, sha256, file_name, older_form) VALUES (?, ?, ?, ?)"_s);
        q.addBindValue(info.id);
        q.addBindValue(source->sha256);
        q.addBindValue(source->fileName);
        q.addBindValue(int(source->olderForm));
        if (!q.exec())
            return fail(q.lastError());
    }

    // The works already known, so each row costs one statement, not a look-up and an insert.
    QHash<QString, qint64> workIds;
    {
        QSqlQuery known(db);
        known.setForwardOnly(true);
        if (!known.exec(u"SELECT address, id FROM works"_s))
            return fail(known.lastError());
        while (known.next())
            workIds.insert(known.value(0).toString(), known.value(1).toLongLong());
    }
    QSqlQuery addWork(db);
    addWork.prepare(u"INSERT INTO works (address) VALUES (?)"_s);
    // Readings go in by batches: one statement for many rows costs far less than one a row.
    constexpr qsizetype kBatch = 64;
    constexpr int kFields = 17;
    const auto insertSql = [](qsizetype rowsInBatch) {
        QString sql
            = u"INSERT INTO readings (scan_id, position, work_id, seq, title, page, item, saleable, "
              "private, sales, sales_text, comments, comments_text, favourites, favourites_text, views, "
              "views_text) VALUES "_s;
        for (qsizetype i = 0; i < rowsInBatch; ++i)
            sql += i == 0 ? u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s
                          : u",(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s;
        return sql;
    };
    QSqlQuery fullBatch(db);
    if (rows.size() >= kBatch)
        fullBatch.prepare(insertSql(kBatch));
    for (qsizetype from = 0; from < rows.size(); from += kBatch) {
        const qsizetype count = qMin(kBatch, rows.size() - from);
        QSqlQuery lastBatch(db);
        QSqlQuery &insert = count == kBatch ? fullBatch : lastBatch;
        if (count != kBatch)
            insert.prepare(insertSql(count));
        for (qsizetype k = 0; k < count; ++k) {
            const qsizetype i = from + k;
            const StatsTable::Row &r = rows.at(i);
            const Prepared &p = prepared.at(i);
            auto known = workIds.constFind(p.address);
            qint64 workId = 0;
            if (known != workIds.cend()) {
                workId = *known;
            } else {
                addWork.bindValue(0, cellValue(p.address));
                if (!addWork.exec())
                    return fail(addWork.lastError());
                workId = addWork.lastInsertId().toLongLong();
                workIds.insert(p.address, workId);
            }
            const int b = int(k) * kFields;
            insert.bindValue(b + 0, info.id);
            insert.bindValue(b + 1, i);
            insert.bindValue(b + 2, workId);
            insert.bindValue(b + 3, cellValue(r[StatsTable::Seq]));
            insert.bindValue(b + 4, cellValue(r[StatsTable::Title]));
            insert.bindValue(b + 5, cellValue(r[StatsTable::Page]));
            insert.bindValue(b + 6, cellValue(r[StatsTable::Item]));
            insert.bindValue(b + 7, cellValue(r[StatsTable::Saleable]));
            insert.bindValue(b + 8, int(p.isPrivate));
            insert.bindValue(b + 9, p.sales);
            insert.bindValue(b + 10, cellValue(r[StatsTable::Sales]));
            insert.bindValue(b + 11, p.comments);
            insert.bindValue(b + 12, cellValue(r[StatsTable::Comments]));
            insert.bindValue(b + 13, p.favourites);
            insert.bindValue(b + 14, cellValue(r[StatsTable::Favourtings]));
            insert.bindValue(b + 15, p.views);
            insert.bindValue(b + 16, cellValue(r[StatsTable::Views]));
        }
        if (!insert.exec())
            return fail(insert.lastError());
    }
    if (!q.exec(u"COMMIT"_s))
        return fail(q.lastError());
    result.ok = true;
    return result;
}

QList<ScanInfo> HistoryStore::scans(Category category) const
{
    QList<ScanInfo> out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(u"SELECT "_s + kScanColumns + u"WHERE s.category = ? ORDER BY s.taken_at, s.id"_s);
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return out;
    while (q.next())
        out.append(scanFromQuery(q));
    return out;
}

std::optional<ScanInfo> HistoryStore::scan(qint64 scanId) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(u"SELECT "_s + kScanColumns + u"WHERE s.id = ?"_s);
    q.addBindValue(scanId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return scanFromQuery(q);
}

std::optional<ScanInfo> HistoryStore::latestScan(Category category) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(
        u"SELECT "_s + kScanColumns + u"WHERE s.category = ? ORDER BY s.taken_at DESC, s.id DESC LIMIT 1"_s);
    q.addBindValue(pathWord(category));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return scanFromQuery(q);
}

std::optional<ScanInfo> HistoryStore::previousScan(qint64 scanId) const
{
    const std::optional<ScanInfo> current = scan(scanId);
    if (!current)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(u"SELECT "_s + kScanColumns
        + u"WHERE s.category = ? AND (s.taken_at < ? OR (s.taken_at = ? AND s.id < ?)) "
          "ORDER BY s.taken_at DESC, s.id DESC LIMIT 1"_s);
    const qint64 at = current->takenAt.toMSecsSinceEpoch();
    q.addBindValue(pathWord(current->category));
    q.addBindValue(at);
    q.addBindValue(at);
    q.addBindValue(scanId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return scanFromQuery(q);
}

QList<WorkReading> HistoryStore::readings(qint64 scanId) const
{
    QList<WorkReading> out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(u"SELECT w.address, r.title, r.saleable, r.private, r.sales, r.comments, r.favourites, r.views "
              "FROM readings r JOIN works w ON w.id = r.work_id WHERE r.scan_id = ? ORDER BY r.position"_s);
    q.addBindValue(scanId);
    if (!q.exec())
        return out;
    if (const std::optional<ScanInfo> s = scan(scanId))
        out.reserve(s->works(true));
    while (q.next()) {
        WorkReading r;
        r.address = q.value(0).toString();
        r.title = q.value(1).toString();
        r.saleable = q.value(2).toString();
        r.isPrivate = q.value(3).toBool();
        r.sales = q.value(4).toLongLong();
        r.comments = q.value(5).toLongLong();
        r.favourites = q.value(6).toLongLong();
        r.views = q.value(7).toLongLong();
        out.append(std::move(r));
    }
    return out;
}

Comparison HistoryStore::compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const
{
    Comparison c;
    c.includePrivate = includePrivate;
    if (!m_open) {
        c.errorString = m_errorString;
        return c;
    }
    const std::optional<ScanInfo> earlier = scan(earlierScanId);
    const std::optional<ScanInfo> later = scan(laterScanId);
    if (!earlier || !later) {
        c.errorString
            = u"The history %1 holds no scan %2."_s.arg(m_path).arg(earlier ? laterScanId : earlierScanId);
        return c;
    }
    c.earlier = *earlier;
    c.later = *later;
    c.rows = compareReadings(readings(earlierScanId), readings(laterScanId),
        later->takenAt.toMSecsSinceEpoch() - earlier->takenAt.toMSecsSinceEpoch(), includePrivate);
    c.ok = true;
    return c;
}

Comparison HistoryStore::compareWithPrevious(qint64 scanId, bool includePrivate) const
{
    const std::optional<ScanInfo> before = previousScan(scanId);
    if (!before) {
        Comparison c;
        c.includePrivate = includePrivate;
        const std::optional<ScanInfo> current = scan(scanId);
        c.errorString = !m_open ? m_errorString
            : current
            ? u"There is no earlier scan of %1 in the history %2 to compare with; the next scan will "
              "have one."_s.arg(categoryCaption(current->category), m_path)
            : u"The history %1 holds no scan %2."_s.arg(m_path).arg(scanId);
        return c;
    }
    return compare(before->id, scanId, includePrivate);
}

QList<WorkPoint> HistoryStore::workSeries(
    Category category, const QString &address, bool includePrivate) const
{
    QList<WorkPoint> out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // A work read twice by one scan counts as first read, as in a comparison.
    q.prepare(
        u"SELECT s.id, s.taken_at, r.views, r.sales, r.comments, r.favourites, r.private, MIN(r.position) "
        "FROM readings r JOIN scans s ON s.id = r.scan_id "
        "WHERE r.work_id = (SELECT id FROM works WHERE address = ?) AND s.category = ? "
        "GROUP BY s.id ORDER BY s.taken_at, s.id"_s);
    q.addBindValue(address);
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return out;
    while (q.next()) {
        if (!includePrivate && q.value(6).toBool())
            continue;
        WorkPoint p;
        p.scanId = q.value(0).toLongLong();
        p.takenAt = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
        p.views = q.value(2).toLongLong();
        p.sales = q.value(3).toLongLong();
        p.comments = q.value(4).toLongLong();
        p.favourites = q.value(5).toLongLong();
        out.append(p);
    }
    return out;
}

ImportResult HistoryStore::importExport(Category category, const QString &path)
{
    ImportResult result;
    result.path = path;
    if (!m_open) {
        result.errorString = m_errorString;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorString = u"the file cannot be read: %1"_s.arg(file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.errorString = u"the file cannot be read: %1"_s.arg(file.errorString());
        return result;
    }
    file.close();

    ImportSource source;
    source.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    source.fileName = QFileInfo(path).fileName();
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(u"SELECT scan_id FROM imports WHERE sha256 = ?"_s);
        q.addBindValue(source.sha256);
        if (q.exec() && q.next()) {
            const std::optional<ScanInfo> before = scan(q.value(0).toLongLong());
            if (before) {
                result.outcome = ImportResult::Outcome::AlreadyImported;
                result.scan = *before;
                return result;
            }
        }
    }

    const ExportContents contents = readExport(bytes);
    if (!contents.ok) {
        result.errorLine = contents.errorLine;
        result.errorString = u"line %1: %2"_s.arg(contents.errorLine).arg(contents.errorString);
        return result;
    }
    source.olderForm = contents.olderForm;
    const QDateTime takenAt = dateInFileName(source.fileName).value_or(QFileInfo(path).lastModified());
    bool anyPrivate = false;
    for (const StatsTable::Row &r : contents.rows)
        anyPrivate = anyPrivate || isPrivateAvailability(r[StatsTable::Saleable]);
    const SaveResult saved = saveRows(category, takenAt, contents.rows, anyPrivate, &source);
    if (!saved.ok) {
        result.errorString = saved.errorString;
        return result;
    }
    result.outcome = ImportResult::Outcome::Imported;
    result.scan = saved.scan;
    return result;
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
