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
#include "history/sales/salescodec.h"
#include "history/sales/salestexts.h"
#include "history/store/sqlitestatement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace history::sales {

// Writes one report's lines, in the order of its file, against the lines already kept: a line of an
// identity not kept yet goes in; a kept one takes the report's status, ship date and prices
// (earnings::takeLater). A report holds each identity once (the repeat count sees to it), so into a
// history that held no line when the report began every line is new, without a lookup.
class SalesLineWriter
{
public:
    // `reportId`: the report's row in sales_reports, which the lines it gives point to.
    SalesLineWriter(const QSqlDatabase &db, qint64 reportId);

    bool add(const earnings::SalesLine &line, const earnings::LineIdentity &identity);
    // After the last line: the packed form made to hold what the report changed.
    bool finish();

    // The lines written so far: new, already known, updated.
    earnings::MergeCounts counts() const { return m_counts; }
    QSqlError error() const { return m_error; }

private:
    bool begin();
    bool lookUp(const earnings::SalesLine &line, const QString &key, earnings::SalesLine &kept, bool &found);
    // Writes a new line (isNew) or updates the one kept.
    bool write(bool isNew, const QByteArray &key, qint64 repeat, const earnings::SalesLine &line);
    struct Pending;
    void bindLine(sqlite3_stmt *statement, int first, const Pending &line) const;
    bool step(sqlite3_stmt *statement);
    bool insertWaiting();
    bool failed(const sqlite::Statement &statement);
    bool idOf(int field, const QString &text, qint64 &id);
    bool keep(const PackedLine &packed, const QByteArray &key);
    // Packs the ranges of the lines written; `all`: the one being filled as well.
    bool packPending(bool all);
    bool packAll();
    bool sqliteFailed(int code);

    // A line written, with its identity's key (UTF-8, as the table holds it).
    struct Pending
    {
        PackedLine line;
        QByteArray key;
    };
    // The lines written since their ranges were last packed.
    struct PendingRange
    {
        QList<PackedLine> lines;
        QList<QByteArray> keys;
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

    sqlite3 *m_handle;
    Recent m_recent[7]; // each field's text of the line before
    QHash<const QChar *, Recent> m_byCopy; // by the place of the text's characters
    qint64 m_reportId;
    SalesTexts m_texts;
    earnings::MergeCounts m_counts;
    sqlite::Statement m_lookup;
    sqlite::OwnStatement m_insert;
    sqlite::OwnStatement m_insertMany;
    sqlite::OwnStatement m_update;
    QByteArray m_key; // the key of the line being written, UTF-8
    QSqlError m_error;
    bool m_begun = false;
    bool m_anyKept = true; // whether the history held any line when the report began
    // Whether the packed form held every line when the report began; if not, finish() packs all.
    bool m_packedWhole = false;
    qint64 m_packedLines = 0; // how many lines the packed form held then
    QMap<qint64, PendingRange> m_pending; // by range of order days
    qint64 m_lastRange = 0;
    PendingRange *m_lastPending = nullptr; // m_pending's entry of m_lastRange
    QList<Pending> m_waiting; // new lines not inserted yet, fewer than kInsertedAtOnce
    qsizetype m_pendingCount = 0;
};

} // namespace history::sales
