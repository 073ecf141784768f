// SPDX-License-Identifier: MIT
#include "saleslinereader.h"

#include "history/sales/salescodec.h"
#include "history/store/storefault.h"

#include <QDate>

#include <sqlite3.h>

#include <QHash>
#include <QPair>

#include <algorithm>
#include <limits>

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

// Every line from the packed form, when it holds them all: `expect(total)` first, then `take(line)`
// for each, which says false for a line that does not read. The caller drops what it took when the
// answer is not Read.
template<typename Expect, typename Take>
PackedRead readPacked(sqlite3 *handle, Expect &&expect, Take &&take, QSqlError *error)
{
    const auto failed = [&](int code) {
        *error = sqlite::errorOf(handle, code, u"Unable to fetch row"_s);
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
    expect(total);
    qint64 read = 0;
    while ((rc = sqlite3_step(ranges.get())) == SQLITE_ROW) {
        sqlite3_stmt *row = ranges.get();
        if (sqlite3_column_type(row, 0) != SQLITE_INTEGER || sqlite3_column_type(row, 1) != SQLITE_BLOB)
            return PackedRead::NotWhole;
        const qint64 count = sqlite3_column_int64(row, 0);
        if (count < 0 || count > total - read)
            return PackedRead::NotWhole;
        const void *data = sqlite3_column_blob(row, 1);
        Unpacker unpacker(data, sqlite3_column_bytes(row, 1));
        PackedLine packed;
        for (qint64 i = 0; i < count; ++i) {
            if (!unpacker.next(packed) || !take(packed))
                return PackedRead::NotWhole;
        }
        read += count;
        if (!unpacker.atEnd())
            return PackedRead::NotWhole;
    }
    if (rc != SQLITE_DONE)
        return failed(rc);
    if (read != total)
        return PackedRead::NotWhole;
    return PackedRead::Read;
}

// The sums the earnings CSV reads, per Work text and currency, of the lines not cancelled in a period.
class LineSums
{
public:
    LineSums(const SalesTexts &texts, const QDate &from, const QDate &to)
        : m_texts(texts)
        , m_from(from.isValid() ? from.toJulianDay() : std::numeric_limits<qint64>::min())
        , m_to(to.isValid() ? to.toJulianDay() : std::numeric_limits<qint64>::max())
    {
    }

    // False for a line the history does not write, as appendLine() refuses it.
    bool take(const PackedLine &line)
    {
        if (!QDate::fromJulianDay(line.orderDay).isValid()
            || (line.shipped && !QDate::fromJulianDay(line.shipDay).isValid()))
            return false;
        for (const qint64 id : line.texts) {
            if (!m_texts.textOf(id))
                return false;
        }
        if (line.orderDay < m_from || line.orderDay > m_to || cancelled(line.texts[5]))
            return true;
        // Exact only while no sum of magnitudes passes 64 bits: then no order of adding them can.
        m_exact = m_exact && addMagnitude(m_quantities, line.quantity)
            && addMagnitude(m_margins, line.artistMargin) && addMagnitude(m_retail, line.retailPrice);
        if (!m_exact)
            return true; // the sums are given up, every line is read instead: no sum is made past 64 bits
        const QPair<qint64, qint64> key {line.texts[0], line.texts[6]};
        auto it = m_groupOf.constFind(key);
        if (it == m_groupOf.constEnd())
            it = m_groupOf.insert(key, newGroup(line));
        Group &g = m_groups[it.value()];
        g.quantity += line.quantity;
        g.margin += line.artistMargin;
        g.retail += line.retailPrice;
        g.lastDay = std::max(g.lastDay, line.orderDay);
        return true;
    }

    bool exact() const { return m_exact; }

    // One line per Work text and currency, in the order their first lines came: each with its lines'
    // sums, the latest order date and the status of the first.
    QList<earnings::SalesLine> lines() const
    {
        QList<earnings::SalesLine> out;
        out.reserve(m_groups.size());
        for (const Group &g : m_groups) {
            earnings::SalesLine line;
            line.orderDate = QDate::fromJulianDay(g.lastDay);
            line.quantity = g.quantity;
            line.retailPrice = g.retail;
            line.artistMargin = g.margin;
            line.status = *m_texts.textOf(g.status);
            line.currency = *m_texts.textOf(g.currency);
            line.work = m_texts.workOf(g.work);
            line.workText = *m_texts.textOf(g.work);
            out.append(line);
        }
        return out;
    }

private:
    struct Group
    {
        qint64 work;
        qint64 currency;
        qint64 status;
        qint64 quantity = 0;
        earnings::Cents margin = 0;
        earnings::Cents retail = 0;
        qint64 lastDay;
    };

    static bool addMagnitude(quint64 &sum, qint64 value)
    {
        const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
        return !__builtin_add_overflow(sum, magnitude, &sum)
            && sum <= quint64(std::numeric_limits<qint64>::max());
    }

    bool cancelled(qint64 status)
    {
        const auto known = m_cancelled.constFind(status);
        if (known != m_cancelled.constEnd())
            return known.value();
        earnings::SalesLine line;
        line.status = *m_texts.textOf(status);
        return *m_cancelled.insert(status, line.isCancelled());
    }

    qsizetype newGroup(const PackedLine &line)
    {
        m_groups.append({line.texts[0], line.texts[6], line.texts[5], 0, 0, 0, line.orderDay});
        return m_groups.size() - 1;
    }

    const SalesTexts &m_texts;
    qint64 m_from;
    qint64 m_to;
    QHash<qint64, bool> m_cancelled; // by status text
    QHash<QPair<qint64, qint64>, qsizetype> m_groupOf; // (work text, currency) -> group
    QList<Group> m_groups;
    quint64 m_quantities = 0;
    quint64 m_margins = 0;
    quint64 m_retail = 0;
    bool m_exact = true;
};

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
    const PackedRead packed = readPacked(
        handle, [&lines](qint64 total) { lines.reserve(std::min<qint64>(total, qint64(1) << 24)); },
        [&](const PackedLine &line) { return appendLine(line, texts, lines); }, error);
    if (packed == PackedRead::Read)
        return true;
    lines.clear();
    if (packed == PackedRead::Failed)
        return false;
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

namespace history::sales {

bool readSalesSums(const QSqlDatabase &db, const QDate &from, const QDate &to,
    QList<earnings::SalesLine> *lines, QSqlError *error)
{
    lines->clear();
    sqlite3 *handle = sqlite::handleOf(db);
    SalesTexts texts(handle);
    if (!texts.loadAll(SalesTexts::Use::Reading)) {
        *error = texts.error();
        return false;
    }
    LineSums sums(texts, from, to);
    const PackedRead packed = readPacked(
        handle, [](qint64) {}, [&sums](const PackedLine &line) { return sums.take(line); }, error);
    if (packed == PackedRead::Failed)
        return false;
    if (packed == PackedRead::Read && sums.exact()) {
        *lines = sums.lines();
        return true;
    }
    // The lines themselves: their sums are the same, made by whoever reads them.
    return readSalesLines(db, lines, error);
}

} // namespace history::sales
