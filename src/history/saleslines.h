// SPDX-License-Identifier: MIT
#pragma once
// The sales lines of the history, for the store alone: their tables, the writer that takes a report's
// lines in batches, and the read of every line kept.

#include "earnings/lineidentity.h"
#include "earnings/salesline.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    explicit SalesTexts(const QSqlDatabase &db);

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
    QSqlDatabase m_db;
    QHash<QString, qint64> m_ids;
    QHash<qint64, QString> m_texts;
    mutable QHash<qint64, QString> m_works;
    const QString m_empty = QStringLiteral("");
    bool m_loaded = false;
    QSqlQuery m_find;
    bool m_findPrepared = false;
    QSqlQuery m_add;
    bool m_addPrepared = false;
    QSqlError m_error;
};

// Writes one report's lines, in the order of its file, against the lines already kept: a line of an
// identity not kept yet goes in; a kept one takes the report's status, ship date and prices
// (earnings::takeLater). Works in batches: one lookup and one insert for many lines, only a batch
// held whatever the report's size. A report holds each identity once (the repeat count sees to it).
class SalesLineWriter
{
public:
    // The lines written by one statement.
    static constexpr qsizetype kBatch = 64;

    // `reportId`: the report's row in sales_reports, which the lines it gives point to.
    SalesLineWriter(const QSqlDatabase &db, qint64 reportId);

    // Queues the line; a full batch is written at once.
    bool add(const earnings::SalesLine &line, const earnings::LineIdentity &identity);
    // Writes what is queued.
    bool flush();

    // The lines written so far: new, already known, updated.
    earnings::MergeCounts counts() const { return m_counts; }
    QSqlError error() const { return m_error; }

private:
    struct Pending
    {
        earnings::SalesLine line;
        QString key;
    };

    bool lookUp(QHash<QString, earnings::SalesLine> &kept);
    bool bindLine(QSqlQuery &q, qsizetype at, const earnings::SalesLine &line);
    bool insert(const QList<const Pending *> &lines);
    bool update(const QString &key, const earnings::SalesLine &line);
    bool failed(const QSqlQuery &q);

    QSqlDatabase m_db;
    qint64 m_reportId;
    SalesTexts m_texts;
    QList<Pending> m_batch;
    earnings::MergeCounts m_counts;
    QSqlQuery m_lookup;
    bool m_lookupPrepared = false;
    QSqlQuery m_insert;
    bool m_insertPrepared = false;
    QSqlQuery m_update;
    bool m_updatePrepared = false;
    QSqlError m_error;
    bool m_knowsKept = false;
    bool m_anyKept = true; // whether the history held any line when the report began
};

// Every line kept, by order date and then identity; false with the error when the read stops
// part-way or finds a line the history does not write.
bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error);

} // namespace history::sales
