// SPDX-License-Identifier: MIT
#include "exportimport.h"

#include "history/scans/comparison.h"
#include "history/scans/exportreader.h"
#include "history/scans/savesteps.h"
#include "history/store/connection.h"
#include "history/store/transaction.h"
#include "outputs/regularfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace history {

using save::Counts;
using save::countsOf;
using save::ScanTotals;

namespace {

// The date a file name carries as YYYY-MM-DD, at noon so no time zone moves it to another day.
std::optional<QDateTime> dateInFileName(const QString &fileName)
{
    // The lookarounds refuse a date that touches other digits, so "12024-05-01" holds none.
    static const QRegularExpression pattern(u"(?<!\\d)(\\d{4})-(\\d{2})-(\\d{2})(?!\\d)"_s);
    QRegularExpressionMatchIterator it = pattern.globalMatch(fileName);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The pattern accepts impossible dates; those are passed over and the search goes on.
        // "2024-13-40 2024-05-01.csv" gives 1 May 2024.
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (date.isValid())
            return QDateTime(date, QTime(12, 0));
    }
    return std::nullopt;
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

// Only references are kept, so the connection, the reader and the saver must outlive this object.
ExportImport::ExportImport(const StoreConnection &connection, const ScanReader &reads, const ScanSaver &saver)
    : m_connection(connection)
    , m_reads(reads)
    , m_saver(saver)
{
}

// Reads the file twice. The first pass writes nothing and yields the fingerprint, which is looked
// up among earlier imports; only a new and well-formed file goes on to saveImport, which reads it
// again and writes.
ImportResult ExportImport::importExport(Category category, const QString &path) const
{
    ImportResult result;
    result.path = path;
    if (!m_connection.isOpen()) {
        result.errorString = m_connection.errorString();
        return result;
    }
    // The first reading checks the whole file and takes its fingerprint; nothing is held but a record.
    ImportSource source;
    source.fileName = QFileInfo(path).fileName();
    ExportCheck check;
    {
        // The block closes the file before saveImport opens it a second time.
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
    // A failure without a line concerns the file as a whole and ends here. One with a line waits
    // until after the lookup, so a file imported before is reported as such even if a row of it is
    // refused now.
    if (!check.ok && check.errorLine == 0) {
        result.errorString = check.errorString;
        return result;
    }
    {
        // The block ends the query before saveImport begins its write transaction.
        QSqlQuery q(m_connection.database());
        if (!q.prepare(u"SELECT scan_id FROM imports WHERE sha256 = ?"_s)) {
            result.errorString = m_connection.readFailure(q.lastError());
            return result;
        }
        q.addBindValue(source.sha256);
        if (!q.exec()) {
            result.errorString = m_connection.readFailure(q.lastError());
            return result;
        }
        if (q.next()) {
            const Read<std::optional<ScanInfo>> before = m_reads.scan(q.value(0).toLongLong());
            if (!before.ok) {
                result.errorString = before.errorString;
                return result;
            }
            // When the recorded scan is no longer found, control falls through and the file is
            // imported afresh.
            if (before.value) {
                result.outcome = ImportResult::Outcome::AlreadyImported;
                result.scan = *before.value;
                return result;
            }
        } else if (q.lastError().isValid()) {
            // next() returns false both for no row and for a failed read; only the error tells
            // them apart.
            result.errorString = m_connection.readFailure(q.lastError());
            return result;
        }
    }
    if (!check.ok) {
        result.errorLine = check.errorLine;
        result.errorString = u"line %1: %2"_s.arg(check.errorLine).arg(check.errorString);
        return result;
    }
    source.olderForm = check.olderForm;
    // A date in the name wins over the modification time, which copying a file may change.
    const QDateTime takenAt = dateInFileName(source.fileName).value_or(QFileInfo(path).lastModified());
    qsizetype errorLine = 0;
    std::optional<ScanInfo> alreadyThere;
    const SaveResult saved = saveImport(category, takenAt, path, source, &errorLine, &alreadyThere);
    // Tested before saved.ok, because saveImport returns this case without marking the result ok.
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

// Writes the scan row, its readings and its totals in one transaction. Every return before the
// commit leaves the history as it was, including the one that finds the same scan already there;
// the caller tells that case by alreadyThere.
SaveResult ExportImport::saveImport(Category category, const QDateTime &takenAt, const QString &path,
    const ImportSource &source, qsizetype *errorLine, std::optional<ScanInfo> *alreadyThere) const
{
    SaveResult result;
    const auto failed
        = [&](const QSqlError &error) { return m_saver.saveFailure(error.text(), storeFault(error)); };
    const auto refused = [&](qsizetype line, const QString &why) {
        SaveResult r;
        *errorLine = line;
        r.errorString = line > 0 ? u"line %1: %2"_s.arg(line).arg(why) : why;
        return r;
    };
    // A reference into the result, so the id, the flags and the totals set below reach the caller.
    ScanInfo &info = result.scan;
    info.category = category;
    // A modification time that could not be read is invalid; the scan is then dated now.
    info.takenAt = takenAt.isValid() ? takenAt : QDateTime::currentDateTime();
    info.importedFrom = source.fileName;

    QFile file(path);
    QString why;
    if (!openExportFile(file, &why))
        return refused(0, why);
    QSqlDatabase db = m_connection.database();
    // Declared before the transaction, so it is destroyed after it: a rollback on an early return
    // still happens while this object is in force.
    const ReferenceChecksOff ownReferences(db);
    Transaction transaction(db);
    if (!transaction.begin())
        return failed(transaction.error());
    // The scan's row first, its totals once every row is in.
    QSqlError error;
    if (!m_saver.insertScanRow(info, &source, &error))
        return failed(error);
    std::optional<layout::ScanWriter> readings;
    // Set by beginReadings and used after the totals are stored, to decide whether the next scan
    // must be restated.
    bool later = false;
    if (!m_saver.beginReadings(info.id, readings, &later, &error))
        return failed(error);
    ScanTotals totals;
    // The row callback can only answer false to stop the reading, so it leaves the cause in these
    // variables: a refused row sets faultLine and fault, a failed write sets writeFailed.
    qsizetype faultLine = 0;
    QString fault;
    bool writeFailed = false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const ExportCheck read = readExportRows(
        &file, source.olderForm,
        [&](StatsTable::Row &&row, qsizetype line) {
            const std::optional<Counts> counts = countsOf(row, &fault);
            const bool isPrivate = isPrivateAvailability(row[StatsTable::Saleable]);
            // add runs only when the counts exist. Both calls put their reason in `fault`, and the
            // line is noted here because neither knows it.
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
    // The callback's own causes are tested before read.ok, so a stop it asked for is reported with
    // its real reason and not as a fault of the reader.
    if (writeFailed)
        return failed(readings->error());
    if (faultLine > 0)
        return refused(faultLine, fault);
    if (!read.ok)
        return refused(read.errorLine, read.errorString);
    // The file was checked as a whole before; one that changed since is not half imported.
    if (QString::fromLatin1(hash.result().toHex()) != source.sha256)
        return refused(0, u"the file changed while it was read; import it again once it is complete"_s);
    // Must come before sameScan, which reads this scan's works back from the store.
    if (!readings->finish())
        return failed(readings->error());
    // sameScan compares these totals in memory; the stored row gets them only from storeTotals
    // below.
    totals.copyTo(info);
    // A scan's own export, or one imported under another name: the transaction rolls it back.
    const Read<std::optional<ScanInfo>> same = sameScan(info);
    if (!same.ok)
        return refused(0, same.errorString);
    if (same.value) {
        *alreadyThere = same.value;
        return result;
    }
    if (!m_saver.storeTotals(info, &error))
        return failed(error);
    // Done inside the same transaction, so the new scan and the change to the one after it are
    // kept together or not at all. It takes the writer's state, so the readings must be finished
    // first.
    if (later && !layout::restateNextScan(db, info.id, readings->takeState(), &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    result.ok = true;
    return result;
}

// Looks in two steps: the totals pick out candidates cheaply, then the works are compared address
// by address. It runs inside the import's open transaction, after the readings are written.
Read<std::optional<ScanInfo>> ExportImport::sameScan(const ScanInfo &imported) const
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
    // Fills a map from address to counts. Titles and availability texts are left out, so a work
    // that was only renamed still counts as the same.
    const auto worksOf = [&](qint64 scanId, QHash<QString, Key> *out) -> Read<bool> {
        const Read<QList<WorkReading>> read = m_reads.readings(scanId);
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

    const Read<QList<ScanInfo>> all = m_reads.scans(imported.category);
    if (!all.ok)
        return readFailed<Found>(all.errorString);
    QHash<QString, Key> mine;
    bool mineRead = false;
    for (const ScanInfo &s : all.value) {
        // The imported scan already has its row in this transaction and would match itself.
        if (s.id == imported.id)
            continue;
        // The totals rule out nearly every scan before its works are read.
        if (s.publicWorks != imported.publicWorks || s.publicViews != imported.publicViews
            || s.publicSales != imported.publicSales)
            continue;
        // Skipped for a file without private works: an export of 40 public works can match a scan
        // that holds the same 40 and 5 private ones.
        if (withPrivate
            && (s.privateWorks != imported.privateWorks || s.privateViews != imported.privateViews
                || s.privateSales != imported.privateSales))
            continue;
        // The imported works are read once, for the first candidate whose totals agree, and not at
        // all when there is none.
        if (!mineRead) {
            if (const Read<bool> r = worksOf(imported.id, &mine); !r.ok)
                return readFailed<Found>(r.errorString);
            mineRead = true;
        }
        QHash<QString, Key> theirs;
        if (const Read<bool> r = worksOf(s.id, &theirs); !r.ok)
            return readFailed<Found>(r.errorString);
        // Hash equality ignores order: both sides need the same addresses, each with the same four
        // counts.
        if (theirs == mine)
            return readOk(Found(s));
    }
    return readOk(Found());
}

// Gives one result per path, in the order of the paths. Each file has its own transaction, so a
// failed one neither stops the rest nor undoes those already imported.
QList<ImportResult> ExportImport::importExports(Category category, const QStringList &paths) const
{
    QList<ImportResult> out;
    out.reserve(paths.size());
    for (const QString &p : paths)
        out.append(importExport(category, p));
    return out;
}

} // namespace history
