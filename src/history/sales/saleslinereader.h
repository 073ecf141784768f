// SPDX-License-Identifier: MIT
#pragma once
// The read of every sales line kept: from their packed form when it holds them all (salescodec.h),
// else from the table, row by row. The history is read as outside text: a line it does not write
// is refused as damage.

#include "earnings/salesline.h"
#include "history/sales/salestexts.h"
#include "history/store/sqlitestatement.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>

namespace history::sales {

// "SELECT <the columns lineOf() reads> <rest>"
QByteArray selectLines(const char *rest);

// The line of the statement's row (columns as selectLines() gives them), its texts found among
// `texts`; false for a row the history does not write.
bool lineOf(const sqlite::Statement &row, const SalesTexts &texts, earnings::SalesLine &line);

// Every line kept, by order date and then identity; false with the error when the read stops
// part-way or finds a line the history does not write.
bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> *lines, QSqlError *error);

// What the earnings CSV needs of the lines ordered from `from` to `to` (a null date leaves that side
// open): one line per Work text and currency of the lines not cancelled there, with their quantities,
// artist margins and retail prices summed and the latest order date, in the order their first lines
// come. Where the packed form does not hold every line, or a sum could pass 64 bits, the lines
// themselves (readSalesLines()), whose sums are the same.
bool readSalesSums(const QSqlDatabase &db, const QDate &from, const QDate &to,
    QList<earnings::SalesLine> *lines, QSqlError *error);

} // namespace history::sales
