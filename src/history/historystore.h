// SPDX-License-Identifier: MIT
#pragma once

#include "comparison.h"
#include "earnings/lineidentity.h"
#include "earnings/salesline.h"
#include "earnings/worklinker.h"
#include "scan/statstable.h"
#include "site/category.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlError;
class QSqlQuery;

namespace history {

namespace layout {
class ScanWriter;
}

// One saved scan and its totals.
struct ScanInfo
{
    qint64 id = 0; // unique in the file
    int number = 0; // 1, 2, 3 ... within its category, in the order the scans were saved
    Category category = Category::Art;
    QDateTime takenAt;
    bool includePrivate = false; // what the scan's "Include Private Works" was
    qint64 publicWorks = 0, publicViews = 0, publicSales = 0;
    qint64 privateWorks = 0, privateViews = 0, privateSales = 0;
    QString importedFrom; // the file name of an imported export; empty for a scan

    // The totals a scan saves always add up within 64 bits; a file written otherwise saturates.
    qint64 works(bool withPrivate) const { return total(publicWorks, withPrivate ? privateWorks : 0); }
    qint64 views(bool withPrivate) const { return total(publicViews, withPrivate ? privateViews : 0); }
    qint64 sales(bool withPrivate) const { return total(publicSales, withPrivate ? privateSales : 0); }
    // False for a scan saved without private works (its box off and none read, or an export that shows
    // none): it cannot say whether a private work was there.
    bool knowsPrivateWorks() const { return includePrivate || privateWorks > 0; }

private:
    static qint64 total(qint64 a, qint64 b);
};

struct SaveResult
{
    bool ok = false;
    ScanInfo scan;
    QString errorString; // why the scan is not in the history, and what to do

    // "Saved to history (scan 12 of Art)"
    QString message() const;
};

struct Comparison
{
    bool ok = false;
    QString errorString;
    ScanInfo earlier, later;
    bool includePrivate = false;
    // Private works are compared but the earlier scan does not know them: its private works are
    // "not in the earlier scan".
    bool earlierPublicOnly = false;
    QList<ChangeRow> rows;

    // The one line that says so, for the tab beside its comparison line; empty otherwise.
    QString scopeNote() const;
};

// One point of the category's totals: what a scan read, and what was gained since the scan before.
struct TotalsPoint
{
    qint64 scanId = 0;
    QDateTime takenAt;
    qint64 works = 0, views = 0, sales = 0;
    // False where private works were asked for and the scan does not know them: its counts are
    // public works only.
    bool withPrivate = false;
    // From the scan before, over the works both scans know, so a scan without private works makes
    // no jump; none for the first scan.
    std::optional<qint64> viewsGain, salesGain;
};

// The totals of `oldestFirst`, each scan's own, with or without private works.
QList<TotalsPoint> totalsSeries(const QList<ScanInfo> &oldestFirst, bool includePrivate);

// One point of a work's series: what a scan read of it.
struct WorkPoint
{
    qint64 scanId = 0;
    QDateTime takenAt;
    qint64 views = 0, sales = 0, comments = 0, favourites = 0;
};

struct ImportResult
{
    // AlreadyInHistory: the file's works and counts are those of a scan already there.
    enum class Outcome { Imported, AlreadyImported, AlreadyInHistory, Refused };
    Outcome outcome = Outcome::Refused;
    QString path;
    ScanInfo scan; // the new scan, or the one already in the history
    qsizetype errorLine = 0; // for a refused file whose content is at fault
    QString errorString; // why it was refused: "line 3: ..." or a file or database fault

    // One line for the person: what became of the file.
    QString message() const;
};

// How one sales report went into the history: one transaction a file.
struct SalesImportResult
{
    bool ok = false;
    QString path;
    earnings::MergeCounts counts; // its lines: new, already known, updated
    qsizetype errorLine = 0; // for a refused file whose content is at fault
    QString errorString; // why nothing of it was kept: "line 3: ..." or a file or database fault

    // One line for the person: what became of the file.
    QString message() const;
};

// What a read of the history gives: its value, or why the history could not be read. A read that
// failed is never taken as a history without scans.
template<typename T> struct Read
{
    bool ok = false;
    QString errorString; // why the read failed, and what to do; empty when ok
    T value {};
};

// A work as its latest reading shows it.
struct LatestReading
{
    QString address, title, item;
    qint64 views = 0;
    Category category = Category::Art; // of the scan that read it
    // The latest scan of a category read it: a work still listed.
    bool inLatestScan = false;
};

// What the earnings read of the history: every sales line as the report imported last gave it, and
// every work as its latest reading (any category) shows it.
struct EarningsData
{
    // By order date, then identity. A line's lineNumber is its line in the report that gave it as it
    // stands (the first that held it, or the last that changed it).
    QList<earnings::SalesLine> lines;
    QList<earnings::Work> works;
    // Positions in `works` of the works the latest scan of their category read: the ones that could
    // have sold and did not.
    QList<qsizetype> inLatestScan;
};

// Why the history cannot be opened, read or written, from SQLite's result code.
enum class StoreFault {
    NotADatabase, // the file is not an SQLite database at all
    Damaged, // a database whose pages do not read back as written
    ReadOnly, // the file, its folder or its file system does not take writes
    DiskFull, // no room left on the disk (or a file size limit reached)
    DiskFault, // the disk refused a read or a write
    Locked, // another program holds the file locked beyond the busy wait
    Other,
};
StoreFault storeFault(const QSqlError &error);

// The largest count the history holds exactly: the numbers of a row are read as doubles.
constexpr qint64 kMaxCount = (qint64(1) << 53) - 1;

// The history of finished scans in one SQLite file. Every work a scan read is kept with its cell
// texts, its counts as integers and its availability, so a comparison can keep private works or
// leave them out; a reading is written once and shown again by the scans after it while the work does
// not change (scanlayout.h). Each scan goes in in one transaction; a cron run and an open window may
// write at the same time. A file that cannot be opened, is not a history or has a newer schema is left
// as it is and the store is off: isOpen() false, errorString() says why and where. A file of an older
// schema is brought up to date in place, in one transaction, with a copy of it as it was beside it
// ("history.sqlite.before-migration") until that has succeeded.
//
// A store is used on the thread that made it.
class HistoryStore
{
public:
    static constexpr int kSchemaVersion = 4;

    // AppDataLocation + "/history.sqlite".
    static QString defaultPath();

    explicit HistoryStore(const QString &path = defaultPath());
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    // Why the history is off; empty while it is open.
    QString errorString() const { return m_errorString; }
    // The QtSql connection, for tests that need to reach the file directly.
    QString connectionName() const { return m_connection; }

    // Saves one finished scan. `everyWorkRead`: every row the scan read, private works included
    // (the table before its private filter); ratio cells are not needed.
    SaveResult saveScan(Category category, const QDateTime &takenAt,
        const QList<StatsTable::Row> &everyWorkRead, bool includePrivate);
    SaveResult saveScan(Category category, const QDateTime &takenAt, const StatsTable::Rows &everyWorkRead,
        bool includePrivate);
    SaveResult saveScan(
        Category category, const QDateTime &takenAt, const StatsTable &everyWorkRead, bool includePrivate);

    // Every read fails with the reason when the history is off, or when the file cannot be read to
    // the end of what was asked.

    // The category's scans, oldest first (by date, then as saved).
    Read<QList<ScanInfo>> scans(Category category) const;
    // The scan, or none when the history holds no such scan.
    Read<std::optional<ScanInfo>> scan(qint64 scanId) const;
    Read<std::optional<ScanInfo>> latestScan(Category category) const;
    // The scan of the same category saved before `scanId` in time; none for the first.
    Read<std::optional<ScanInfo>> previousScan(qint64 scanId) const;

    // What every work read by `earlierScanId` and `laterScanId` did between them.
    Comparison compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const;
    // The category's latest scan against the one before it: what batch mode writes after a scan.
    Comparison compareWithPrevious(qint64 scanId, bool includePrivate) const;

    // The category's totals per scan, oldest first: what the chart draws.
    Read<QList<TotalsPoint>> totals(Category category, bool includePrivate) const;

    // One work's counts in every scan of its category that read it, oldest first.
    Read<QList<WorkPoint>> workSeries(Category category, const QString &address, bool includePrivate) const;

    // Every work one scan read, in the order read.
    Read<QList<WorkReading>> readings(qint64 scanId) const;
    // The rows one scan read, in the order read, every cell as saved (the ratio cells empty).
    Read<QList<StatsTable::Row>> scanRows(qint64 scanId) const;

    // Every work of the history, in the order the history first met them, as its latest reading
    // shows it: of the categories' latest scans, the latest that read it (the first time it read it);
    // for a work none of them read, its reading written last.
    Read<QList<LatestReading>> latestReadingPerWork() const;

    // Imports an earlier CSV export of the category as one scan, dated by a YYYY-MM-DD in its name or
    // else by its modification time. A file imported before is not imported again. The file is read
    // as a stream, twice (checked, then saved), so its size does not matter; only a regular file is
    // read.
    ImportResult importExport(Category category, const QString &path);
    QList<ImportResult> importExports(Category category, const QStringList &paths);

    // Takes sales reports in, in the order given (the one taken last gives a line's status and prices).
    // A file that is not a sales report is refused with its line and nothing of it is kept. Each file
    // is read as a stream and goes in in one transaction; only a regular file is read.
    QList<SalesImportResult> importSalesReports(const QStringList &paths);
    SalesImportResult importSalesReport(const QString &path);

    // The sales lines and the works they are linked against.
    Read<EarningsData> earningsData() const;

private:
    struct ImportSource
    {
        QString sha256;
        QString fileName;
        bool olderForm = false;
    };

    void open();
    bool migrate(int fromVersion);
    QString copyBeforeMigration() const;
    bool copyForMigration(QSqlError *error) const;
    SaveResult saveRows(
        Category category, const QDateTime &takenAt, const StatsTable::Rows &rows, bool includePrivate);
    SaveResult saveImport(Category category, const QDateTime &takenAt, const QString &path,
        const ImportSource &source, qsizetype *errorLine, std::optional<ScanInfo> *alreadyThere);
    bool insertScanRow(ScanInfo &info, const ImportSource *source, QSqlError *error);
    bool beginReadings(
        qint64 scanId, std::optional<layout::ScanWriter> &writer, bool *later, QSqlError *error) const;
    bool storeTotals(const ScanInfo &info, QSqlError *error);
    Read<std::optional<ScanInfo>> sameScan(const ScanInfo &imported) const;
    SaveResult saveFailure(const QString &why, StoreFault fault) const;
    Read<std::optional<ScanInfo>> atMostOneScan(QSqlQuery &q) const;
    QString readFailure(const QSqlError &error) const;
    QString offMessage() const;
    QString faultMessage(const QString &what, const QSqlError &error) const;

    QString m_path;
    QString m_connection;
    QString m_errorString;
    bool m_open = false;
};

} // namespace history
