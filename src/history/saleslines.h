// SPDX-License-Identifier: MIT
#pragma once
// The sales lines of the history, for the store alone: their tables, the writer that takes a report's
// lines in, and the read of every line kept. The loops that touch every line use SQLite's own
// statements on the store's connection (sqlitestatement.h).
//
// Beside the table of the lines the history keeps their packed form: every line's values as whole
// numbers, one blob per range of order days, in the order the earnings read them. The read of all
// the lines takes the blobs instead of a row per line. Triggers on the table forget the packed form
// whenever the table changes (a hand, another program): then the lines are read from the table, and
// the next import packs them again. The writer's own changes go in with the triggers off and keep the
// packed form as they go.

#include "earnings/lineidentity.h"
#include "earnings/salesline.h"
#include "sqlitestatement.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <memory>

namespace history::sales {

// A statement of SQLite's own, finalized when it goes: for the values sqlite::Statement does not
// bind or read (UTF-8 texts, blobs).
struct StatementEnd
{
    void operator()(sqlite3_stmt *statement) const;
};
using OwnStatement = std::unique_ptr<sqlite3_stmt, StatementEnd>;

// The schema step that adds the sales tables: new tables and indexes only, no existing table touched.
const QStringList &migrationStep();

// The texts of the sales lines (titles, products, countries, states, statuses, currencies), each
// kept once in sales_texts and known by its id.
class SalesTexts
{
public:
    explicit SalesTexts(sqlite3 *handle);

    // Every text the history holds, at once: a read of the lines needs them all. A writer finds
    // them by their text as well.
    enum class Use { Reading, Writing };
    bool loadAll(Use use);
    // The id of `text`, added to the history when it does not hold it yet.
    bool idOf(const QString &text, qint64 &id);
    // The text of `id`; none when the history holds no such text.
    const QString *textOf(qint64 id) const;
    // The Work text of `id` with its character references decoded, once for all its lines; null
    // when the history holds no such text. Valid until the next call.
    const QString &workOf(qint64 id) const;
    QSqlError error() const { return m_error; }
    // Writes the texts' packed form again when a text was added, or when it had been forgotten.
    bool savePacked();

private:
    bool loadPacked(QList<QPair<qint64, QString>> &all, qint64 &largest, bool &read);
    bool loadTable(QList<QPair<qint64, QString>> &all, qint64 &largest);
    bool index(const QList<QPair<qint64, QString>> &all, qint64 largest, Use use);

    sqlite3 *m_handle;
    QHash<QString, qint64> m_ids;
    QHash<qint64, QString> m_texts;
    mutable QHash<qint64, QString> m_works;
    // Once loaded, the texts by id as well: SQLite numbers them from 1 without gaps, unless a hand
    // has deleted or numbered some; the read of the lines looks up seven a line.
    QList<QString> m_byId;
    mutable QList<QString> m_worksById;
    mutable QList<bool> m_workDecoded;
    const QString m_empty = QStringLiteral("");
    const QString m_none;
    bool m_loaded = false;
    bool m_packedRead = false; // whether the texts came from their packed form
    bool m_added = false; // a text was added since they were loaded
    sqlite::Statement m_find;
    sqlite::Statement m_add;
    QSqlError m_error;
};

// One line in its packed form: the columns of the table as whole numbers, and the repeat count of its
// identity, so its identity can be made again from it and its texts.
struct PackedLine
{
    qint64 orderDay = 0;
    qint64 repeat = 1;
    qint64 lineNumber = 0;
    bool shipped = false;
    qint64 shipDay = 0;
    qint64 texts[7] = {}; // work, product, fulfilment country, destination country, state, status, currency
    qint64 orderNumber = 0;
    qint64 quantity = 0;
    qint64 retailPrice = 0;
    qint64 manufacturingPrice = 0;
    qint64 artistMargin = 0;
};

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
    OwnStatement m_insert;
    OwnStatement m_insertMany;
    OwnStatement m_update;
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

// Every line kept, by order date and then identity; false with the error when the read stops
// part-way or finds a line the history does not write.
bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error);

} // namespace history::sales
