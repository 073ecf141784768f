// SPDX-License-Identifier: MIT
#pragma once
// The sales lines of the history, for the store alone: their tables, the writer that takes a report's
// lines in, and the read of every line kept. The loops that touch every line use SQLite's own
// statements on the store's connection (sqlitestatement.h).

#include "earnings/lineidentity.h"
#include "earnings/salesline.h"
#include "sqlitestatement.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace history::sales {

// The schema step that adds the sales tables: new tables and indexes only, no existing table touched.
const QStringList &migrationStep();

// The texts of the sales lines (titles, products, countries, states, statuses, currencies), each
// kept once in sales_texts and known by its id.
class SalesTexts
{
public:
    explicit SalesTexts(sqlite3 *handle);

    // Every text the history holds, at once: a read of the lines needs them all.
    bool loadAll();
    // The id of `text`, added to the history when it does not hold it yet.
    bool idOf(const QString &text, qint64 &id);
    // The text of `id`; none when the history holds no such text.
    const QString *textOf(qint64 id) const;
    // The Work text of `id` with its character references decoded, once for all its lines.
    QString workOf(qint64 id) const;
    QSqlError error() const { return m_error; }

private:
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
    bool m_loaded = false;
    sqlite::Statement m_find;
    sqlite::Statement m_add;
    QSqlError m_error;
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

    // The lines written so far: new, already known, updated.
    earnings::MergeCounts counts() const { return m_counts; }
    QSqlError error() const { return m_error; }

private:
    bool begin();
    bool lookUp(const earnings::SalesLine &line, const QString &key, earnings::SalesLine &kept, bool &found);
    bool write(sqlite::Statement &statement, const QString &key, const earnings::SalesLine &line);
    bool failed(const sqlite::Statement &statement);
    bool idOf(int field, const QString &text, qint64 &id);

    // The text each of a line's seven text fields had last, and its id: the reader hands equal texts
    // out as one copy, and most lines repeat their product, countries, status and currency.
    struct Recent
    {
        QString text;
        qint64 id = -1; // none yet
    };

    sqlite3 *m_handle;
    Recent m_recent[7];
    qint64 m_reportId;
    SalesTexts m_texts;
    earnings::MergeCounts m_counts;
    sqlite::Statement m_lookup;
    sqlite::Statement m_insert;
    sqlite::Statement m_update;
    QSqlError m_error;
    bool m_begun = false;
    bool m_anyKept = true; // whether the history held any line when the report began
};

// Every line kept, by order date and then identity; false with the error when the read stops
// part-way or finds a line the history does not write.
bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error);

} // namespace history::sales
