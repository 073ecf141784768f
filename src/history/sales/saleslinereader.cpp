// SPDX-License-Identifier: MIT
#include "saleslinereader.h"

#include "history/sales/salescodec.h"
#include "history/store/storefault.h"

#include <QDate>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace history::sales {

using sqlite::OwnStatement;
using sqlite::prepare;

namespace {

// The columns a line is read from, in the order lineOf() reads them.
constexpr char kLineColumns[]
    = "line_number, order_day, ship_day, work_text_id, order_number, product_id, fulfilment_country_id, "
      "destination_country_id, destination_state_id, status_id, quantity, retail_price, manufacturing_price, "
      "artist_margin, currency_id";

enum Column {
    LineNumber,
    OrderDay,
    ShipDay,
    WorkText,
    OrderNumber,
    Product,
    FulfilmentCountry,
    DestinationCountry,
    DestinationState,
    Status,
    Quantity,
    RetailPrice,
    ManufacturingPrice,
    ArtistMargin,
    Currency,
    ColumnCount
};

} // namespace

// "SELECT <kLineColumns> <rest>"
QByteArray selectLines(const char *rest)
{
    return QByteArray("SELECT ") + kLineColumns + ' ' + rest;
}

// The line of the statement's row (columns as kLineColumns), its texts found among `texts`;
// false for a row the history does not write. The history is read as outside text: anything but
// whole numbers where they were written, and a text id the history holds, is refused.
bool lineOf(const sqlite::Statement &row, const SalesTexts &texts, earnings::SalesLine &line)
{
    const bool notShipped = row.isNull(ShipDay);
    for (int c = 0; c < ColumnCount; ++c) {
        if (!row.isInteger(c) && !(c == ShipDay && notShipped))
            return false;
    }
    line = earnings::SalesLine();
    line.lineNumber = row.integer(LineNumber);
    line.orderDate = QDate::fromJulianDay(row.integer(OrderDay));
    line.shipDate = notShipped ? QDate() : QDate::fromJulianDay(row.integer(ShipDay));
    if (!line.orderDate.isValid() || (!notShipped && !line.shipDate.isValid()))
        return false;
    line.orderNumber = row.integer(OrderNumber);
    line.quantity = row.integer(Quantity);
    line.retailPrice = row.integer(RetailPrice);
    line.manufacturingPrice = row.integer(ManufacturingPrice);
    line.artistMargin = row.integer(ArtistMargin);
    const QPair<Column, QString *> named[] = {{WorkText, &line.workText}, {Product, &line.product},
        {FulfilmentCountry, &line.fulfilmentCountry}, {DestinationCountry, &line.destinationCountry},
        {DestinationState, &line.destinationState}, {Status, &line.status}, {Currency, &line.currency}};
    for (const auto &[column, text] : named) {
        const QString *kept = texts.textOf(row.integer(column));
        if (!kept)
            return false;
        *text = *kept;
    }
    line.work = texts.workOf(row.integer(WorkText));
    return true;
}

namespace {

// The line a packed line stands for, its texts found among `texts`, appended to `lines`; false when
// it names a text the history does not hold or a day no date has.
bool appendLine(const PackedLine &packed, const SalesTexts &texts, QList<earnings::SalesLine> &lines)
{
    const QDate orderDate = QDate::fromJulianDay(packed.orderDay);
    const QDate shipDate = packed.shipped ? QDate::fromJulianDay(packed.shipDay) : QDate();
    if (!orderDate.isValid() || (packed.shipped && !shipDate.isValid()))
        return false;
    const QString *named[7];
    for (int t = 0; t < 7; ++t) {
        named[t] = texts.textOf(packed.texts[t]);
        if (!named[t])
            return false;
    }
    // Built in one go: the texts are copied, not assigned over empty ones.
    lines.append(earnings::SalesLine {orderDate, packed.quantity, packed.retailPrice, packed.artistMargin,
        *named[5], *named[6], texts.workOf(packed.texts[0]), packed.lineNumber, shipDate, *named[0],
        packed.orderNumber, *named[1], *named[2], *named[3], *named[4], packed.manufacturingPrice});
    return true;
}

enum class PackedRead {
    Read,
    NotWhole, // the packed form does not hold the lines as the table does: read the table
    Failed,
};

// Every line from the packed form, when it holds them all.
PackedRead readPacked(
    sqlite3 *handle, const SalesTexts &texts, QList<earnings::SalesLine> &lines, QSqlError *error)
{
    const auto failed = [&](int code) {
        *error = sqlite::errorOf(handle, code, u"Unable to fetch row"_s);
        lines.clear();
        return PackedRead::Failed;
    };
    OwnStatement state;
    int rc = prepare(handle, "SELECT format, lines FROM sales_packed_state WHERE id = 1", state);
    if (rc != SQLITE_OK)
        return failed(rc);
    rc = sqlite3_step(state.get());
    if (rc == SQLITE_DONE)
        return PackedRead::NotWhole;
    if (rc != SQLITE_ROW)
        return failed(rc);
    if (sqlite3_column_type(state.get(), 0) != SQLITE_INTEGER
        || sqlite3_column_int64(state.get(), 0) != kPackedFormat
        || sqlite3_column_type(state.get(), 1) != SQLITE_INTEGER || sqlite3_column_int64(state.get(), 1) < 0)
        return PackedRead::NotWhole;
    const qint64 total = sqlite3_column_int64(state.get(), 1);
    state.reset();
    OwnStatement ranges;
    rc = prepare(handle, "SELECT lines, data FROM sales_packed ORDER BY range_start", ranges);
    if (rc != SQLITE_OK)
        return failed(rc);
    lines.reserve(std::min<qint64>(total, qint64(1) << 24));
    const auto notWhole = [&lines] {
        lines.clear();
        return PackedRead::NotWhole;
    };
    while ((rc = sqlite3_step(ranges.get())) == SQLITE_ROW) {
        sqlite3_stmt *row = ranges.get();
        if (sqlite3_column_type(row, 0) != SQLITE_INTEGER || sqlite3_column_type(row, 1) != SQLITE_BLOB)
            return notWhole();
        const qint64 count = sqlite3_column_int64(row, 0);
        if (count < 0 || count > total - lines.size())
            return notWhole();
        const void *data = sqlite3_column_blob(row, 1);
        Unpacker unpacker(data, sqlite3_column_bytes(row, 1));
        PackedLine packed;
        for (qint64 i = 0; i < count; ++i) {
            if (!unpacker.next(packed))
                return notWhole();
            if (!appendLine(packed, texts, lines))
                return notWhole();
        }
        if (!unpacker.atEnd())
            return notWhole();
    }
    if (rc != SQLITE_DONE)
        return failed(rc);
    if (lines.size() != total)
        return notWhole();
    return PackedRead::Read;
}

} // namespace

bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> *out, QSqlError *error)
{
    QList<earnings::SalesLine> &lines = *out;
    lines.clear();
    sqlite3 *handle = sqlite::handleOf(db);
    SalesTexts texts(handle);
    if (!texts.loadAll(SalesTexts::Use::Reading)) {
        *error = texts.error();
        return false;
    }
    switch (readPacked(handle, texts, lines, error)) {
    case PackedRead::Read:
        return true;
    case PackedRead::Failed:
        return false;
    case PackedRead::NotWhole:
        break;
    }
    sqlite::Statement q;
    if (!q.prepare(handle, "SELECT count(*) FROM sales_lines") || !q.next()) {
        *error = q.error();
        return false;
    }
    lines.reserve(q.integer(0));
    // The table's own order.
    if (!q.prepare(handle, selectLines("FROM sales_lines ORDER BY order_day, identity").constData())) {
        *error = q.error();
        return false;
    }
    while (q.next()) {
        earnings::SalesLine line;
        if (!lineOf(q, texts, line)) {
            *error = damaged(u"a sales line does not read back as written"_s);
            lines.clear();
            return false;
        }
        lines.append(std::move(line));
    }
    // A read that stops part-way would show sums too small.
    if (q.error().isValid()) {
        *error = q.error();
        lines.clear();
        return false;
    }
    return true;
}

} // namespace history::sales
