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
    bool insert(const QList<const Pending *> &lines);
    bool update(const QString &key, const earnings::SalesLine &line);
    bool failed(const QSqlQuery &q);

    QSqlDatabase m_db;
    qint64 m_reportId;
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

// Every line kept, by order date and then identity; false with the error when the read stops part-way.
bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error);

} // namespace history::sales
