// SPDX-License-Identifier: MIT
#pragma once
// The writer that takes one report's lines into the history, for the sales ledger alone. The loops
// that touch every line use SQLite's own statements on the store's connection (sqlitestatement.h).
//
// Beside the table of the lines the history keeps their packed form (salescodec.h). Triggers on the
// table forget the packed form whenever the table changes (a hand, another program): then the lines
// are read from the table, and the next import packs them again. The writer's own changes go in with
// the triggers off and keep the packed form as they go.

#include "earnings/lineidentity.h"
#include "earnings/salesline.h"
#include "history/sales/linesorter.h"
#include "history/sales/salescodec.h"
#include "history/sales/salestexts.h"
#include "history/store/sqlitestatement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace history::sales {

// Writes one report's lines against the lines already kept: a line of an identity not kept yet goes
// in; a kept one is merged with the report's (earnings::takeLater). The lines are first set aside,
// packed, in the order of the file (linesorter.h: in memory up to a bound, in sorted runs on disk
// beyond it), and taken from there in the order of the table of the lines (order day, then
// identity) once the report has been read whole: the repeat counts of the identities come from that
// order (lines that share the six fields meet there, in the order of the file), and every line is
// written in the table's order. A range of order days the history held no line of is only written
// and packed as its lines go by; in one it held, each line is looked up, and the range packed again
// from the table when the report changed it. So an import holds no more of a report in memory than
// the sorter's bound and SQLite's page cache, whatever its size, and takes the same time whatever
// the order of its lines.
class SalesLineWriter
{
public:
    // `reportId`: the report's row in sales_reports, which the lines it gives point to.
    SalesLineWriter(const QSqlDatabase &db, qint64 reportId);
    ~SalesLineWriter();
    SalesLineWriter(const SalesLineWriter &) = delete;
    SalesLineWriter &operator=(const SalesLineWriter &) = delete;

    // The report's next line, in the order of its file.
    bool add(const earnings::SalesLine &line);
    // After the last line: every line merged into the table, and the packed form made to hold what
    // the report changed.
    bool finish();

    // The lines written so far: new, already known, updated.
    earnings::MergeCounts counts() const { return m_counts; }
    QSqlError error() const { return m_error; }

private:
    bool begin();
    bool setAsideFailed();
    bool prepareMerge();
    // The ranges of order days one after the other as the lines go in: whether the history held
    // lines there, and the packed form of one it did not.
    bool beginRange(qint64 range);
    bool endRange();
    // A line of the report, in the table's order, against the one kept of its identity.
    bool merge(const PackedLine &line, const QByteArray &key);
    bool lookUp(qint64 orderDay, const QByteArray &key, earnings::SalesLine &kept, bool &found);
    bool lineOfPacked(const PackedLine &packed, earnings::SalesLine &line);
    bool packedOf(const earnings::SalesLine &line, qint64 repeat, PackedLine &packed);
    struct Pending;
    void bindLine(sqlite3_stmt *statement, int first, const Pending &line) const;
    bool step(sqlite3_stmt *statement);
    bool insertWaiting();
    bool failed(const sqlite::Statement &statement);
    bool idOf(int field, const QString &text, qint64 &id);
    // Packs the lines of the table whose order days `where` names (all of them when null) into
    // their ranges; a line the history does not write leaves the packed form forgotten.
    bool packFromTable(const char *where, qint64 range);
    bool packAll();
    bool sqliteFailed(int code);

    // A line to write, with its identity's key (UTF-8, as the table holds it).
    struct Pending
    {
        PackedLine line;
        QByteArray key;
    };
    static constexpr int kPlacesPerLine = 17;
    static constexpr int kInsertedAtOnce = 32;

    // A text met before and its id: the reader hands equal texts out as one copy, and most lines
    // repeat their product, countries, status and currency, and a work's title over its lines. The
    // copy held here keeps its characters where they are, so the same place and size is the same
    // text.
    struct Recent
    {
        QString text;
        qint64 id = -1; // none yet
    };

    // The range of order days the lines being merged fall in.
    struct RangeInMerge
    {
        qint64 start = 0;
        bool on = false;
        bool kept = false; // the history held lines in it when the report began
        bool packedHere = false; // packed from the report's lines as they go in
        bool changed = false; // a line written: its packed form is made from the table after
        QByteArray data;
        qint64 lines = 0;
        qint64 previousDay = 0;
    };

    sqlite3 *m_handle;
    Recent m_recent[7]; // each field's text of the line before
    QHash<const QChar *, Recent> m_byCopy; // by the place of the text's characters
    qint64 m_reportId;
    SalesTexts m_texts;
    earnings::MergeCounts m_counts;
    LineSorter m_sorter;
    RangeInMerge m_range;
    sqlite::Statement m_rangeKept;
    sqlite::Statement m_rangePacked;
    sqlite::Statement m_putRange;
    sqlite::Statement m_lookup;
    sqlite::OwnStatement m_insert;
    sqlite::OwnStatement m_insertMany;
    sqlite::OwnStatement m_update;
    QByteArray m_shared; // the six fields' key of the line being set aside, UTF-8
    QSqlError m_error;
    bool m_begun = false;
    bool m_anyKept = true; // whether the history held any line when the report began
    // Whether the packed form held every line when the report began; if not, finish() packs all.
    bool m_packedWhole = false;
    qint64 m_packedLines = 0; // how many lines the packed form held then
    QList<qint64> m_changedRanges; // the ranges of kept lines the report changed, in order
    QList<Pending> m_waiting; // new lines not inserted yet, fewer than kInsertedAtOnce
};

} // namespace history::sales
