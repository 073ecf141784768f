// SPDX-License-Identifier: MIT
#include "saleslines.h"

#include "earnings/earningsrows.h"
#include "earnings/unescape.h"

#include <QByteArray>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;

namespace history::sales {

namespace {

// The columns a line is read from, in the order lineOf() reads them.
constexpr char kLineColumns[]
    = "line_number, order_day, ship_day, work_text_id, order_number, product_id, fulfilment_country_id, "
      "destination_country_id, destination_state_id, status_id, quantity, retail_price, manufacturing_price, "
      "artist_margin, currency_id";

// "SELECT <kLineColumns> <rest>"
QByteArray selectLines(const char *rest)
{
    return QByteArray("SELECT ") + kLineColumns + ' ' + rest;
}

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

// What a read finds that the history never writes: the file was changed by another hand or damaged.
// SQLite's code for a damaged file, so the store says so in its words.
QSqlError damaged()
{
    return QSqlError(
        u"a sales line does not read back as written"_s, QString(), QSqlError::StatementError, u"11"_s);
}

// The packed form: its layout's number, kept in sales_packed_state; another number is not read.
constexpr qint64 kPackedFormat = 1;
// Lines are packed by ranges of order days: a month or so of a shop's lines in one blob.
constexpr qint64 kDaysPerRange = 32;
// Lines written and not packed yet, at most: their ranges are packed when there are more.
constexpr qsizetype kPendingLines = qsizetype(1) << 15;

qint64 rangeOf(qint64 day)
{
    // Rounded down for days before the epoch of Julian days too.
    return day >= 0 ? day / kDaysPerRange : -((-(day + 1)) / kDaysPerRange) - 1;
}

using Prepared = OwnStatement;

int prepare(sqlite3 *handle, const char *sql, Prepared &statement)
{
    sqlite3_stmt *made = nullptr;
    const int rc = handle ? sqlite3_prepare_v2(handle, sql, -1, &made, nullptr) : SQLITE_MISUSE;
    statement.reset(made);
    return rc;
}

// Differences wrap around as unsigned numbers do, so any two days have one.
qint64 differenceOf(qint64 a, qint64 b)
{
    return qint64(quint64(a) - quint64(b));
}

qint64 sumOf(qint64 a, qint64 difference)
{
    return qint64(quint64(a) + quint64(difference));
}

// Whole numbers as the packed form writes them: seven bits a byte, the high bit for more to come;
// signed ones with their sign in the lowest bit, so small magnitudes take one byte. Ten bytes at
// most for each of a line's eighteen numbers.
constexpr int kPackedLineBytes = 18 * 10;

char *putUnsigned(char *at, quint64 value)
{
    while (value >= 0x80) {
        *at++ = char(value | 0x80);
        value >>= 7;
    }
    *at++ = char(value);
    return at;
}

char *putSigned(char *at, qint64 value)
{
    const quint64 v = quint64(value);
    return putUnsigned(at, (v << 1) ^ (value < 0 ? ~quint64(0) : quint64(0)));
}

void pack(QByteArray &out, const PackedLine &line, qint64 previousDay)
{
    char bytes[kPackedLineBytes];
    char *at = putSigned(bytes, differenceOf(line.orderDay, previousDay));
    at = putSigned(at, line.repeat);
    at = putSigned(at, line.lineNumber);
    at = putUnsigned(at, line.shipped ? 1 : 0);
    if (line.shipped)
        at = putSigned(at, differenceOf(line.shipDay, line.orderDay));
    for (const qint64 id : line.texts)
        at = putSigned(at, id);
    at = putSigned(at, line.orderNumber);
    at = putSigned(at, line.quantity);
    at = putSigned(at, line.retailPrice);
    at = putSigned(at, line.manufacturingPrice);
    at = putSigned(at, line.artistMargin);
    out.append(bytes, at - bytes);
}

// Reads one range's blob back; any byte out of place ends it with ok() false.
class Unpacker
{
public:
    Unpacker(const void *data, int size)
        : m_at(static_cast<const uchar *>(data))
        , m_end(m_at + (size > 0 ? size : 0))
    {
    }

    bool next(PackedLine &line)
    {
        line.orderDay = sumOf(m_day, takeSigned());
        m_day = line.orderDay;
        line.repeat = takeSigned();
        line.lineNumber = takeSigned();
        const quint64 shipped = takeUnsigned();
        line.shipped = shipped == 1;
        m_ok = m_ok && shipped <= 1;
        line.shipDay = line.shipped ? sumOf(line.orderDay, takeSigned()) : 0;
        for (qint64 &id : line.texts)
            id = takeSigned();
        line.orderNumber = takeSigned();
        line.quantity = takeSigned();
        line.retailPrice = takeSigned();
        line.manufacturingPrice = takeSigned();
        line.artistMargin = takeSigned();
        return m_ok;
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }

private:
    quint64 takeUnsigned()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64 && m_at < m_end; shift += 7) {
            const uchar byte = *m_at++;
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        m_ok = false;
        return 0;
    }
    qint64 takeSigned()
    {
        const quint64 v = takeUnsigned();
        return qint64((v >> 1) ^ (0 - (v & 1)));
    }

    const uchar *m_at;
    const uchar *m_end;
    qint64 m_day = 0;
    bool m_ok = true;
};

// The lines of one range's blob, which says it holds `count`; false when it does not read so.
bool unpackRange(const void *data, int size, qint64 count, QList<PackedLine> &out)
{
    Unpacker unpacker(data, size);
    for (qint64 i = 0; i < count; ++i) {
        PackedLine line;
        if (!unpacker.next(line))
            return false;
        out.append(line);
    }
    return unpacker.atEnd();
}

// The repeat count at the end of an identity's key ("...#2").
bool repeatOf(QStringView key, qint64 &repeat)
{
    const qsizetype hash = key.lastIndexOf(u'#');
    if (hash < 0 || hash + 1 >= key.size() || key.size() - hash > 19)
        return false;
    repeat = 0;
    for (const QChar c : key.sliced(hash + 1)) {
        if (c < u'0' || c > u'9')
            return false;
        repeat = repeat * 10 + (c.unicode() - u'0');
    }
    return true;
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
    sqlite3 *handle, const SalesTexts &texts, QList<earnings::SalesLine> &lines, QSqlError &error)
{
    const auto failed = [&](int code) {
        error = sqlite::errorOf(handle, code, u"Unable to fetch row"_s);
        lines.clear();
        return PackedRead::Failed;
    };
    Prepared state;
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
    Prepared ranges;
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

void StatementEnd::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

const QStringList &migrationStep()
{
    static const QStringList step = {
        // Each report taken in: the lines it gave or changed point to it.
        u"CREATE TABLE sales_reports ("
        "  id INTEGER PRIMARY KEY,"
        "  file_name TEXT NOT NULL,"
        "  imported_at INTEGER NOT NULL," // milliseconds since 1970-01-01 UTC
        "  currency TEXT NOT NULL,"
        "  new_lines INTEGER NOT NULL, known_lines INTEGER NOT NULL, updated_lines INTEGER NOT NULL)"_s,
        // The texts of the lines, each once: a report repeats a few products, countries and statuses
        // and one title per work over thousands of lines.
        u"CREATE TABLE sales_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE)"_s,
        // One row per line identity, as the report that gave or last changed it wrote it, kept in
        // the order the earnings read: by order date, then identity (which holds the date, so it is
        // unique alone). Days are Julian day numbers; prices are cents; texts are sales_texts'.
        u"CREATE TABLE sales_lines ("
        "  order_day INTEGER NOT NULL,"
        "  identity TEXT NOT NULL,"
        "  report_id INTEGER NOT NULL REFERENCES sales_reports (id),"
        "  line_number INTEGER NOT NULL,"
        "  ship_day INTEGER,"
        "  work_text_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  order_number INTEGER NOT NULL,"
        "  product_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  fulfilment_country_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  destination_country_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  destination_state_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  status_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  quantity INTEGER NOT NULL, retail_price INTEGER NOT NULL,"
        "  manufacturing_price INTEGER NOT NULL, artist_margin INTEGER NOT NULL,"
        "  currency_id INTEGER NOT NULL REFERENCES sales_texts (id),"
        "  PRIMARY KEY (order_day, identity)) WITHOUT ROWID"_s,
        // The packed form of the lines (saleslines.h): per range of order days, how many lines and
        // their values, in the table's order.
        u"CREATE TABLE sales_packed (range_start INTEGER PRIMARY KEY, lines INTEGER NOT NULL, data BLOB NOT NULL)"_s,
        // One row while the packed form holds every line of the table: its layout and how many.
        u"CREATE TABLE sales_packed_state ("
        "  id INTEGER PRIMARY KEY CHECK (id = 1), format INTEGER NOT NULL, lines INTEGER NOT NULL)"_s,
        u"INSERT INTO sales_packed_state (id, format, lines) VALUES (1, 1, 0)"_s,
        // The texts packed as well, for the read that needs them all: ids and UTF-16 units.
        u"CREATE TABLE sales_texts_packed ("
        "  id INTEGER PRIMARY KEY CHECK (id = 1), texts INTEGER NOT NULL, data BLOB NOT NULL)"_s,
        u"INSERT INTO sales_texts_packed (id, texts, data) VALUES (1, 0, x'')"_s,
        // A change the writer does not make itself leaves the packed form behind: it is no longer read.
        u"CREATE TRIGGER sales_lines_inserted AFTER INSERT ON sales_lines "
        "BEGIN DELETE FROM sales_packed_state; END"_s,
        u"CREATE TRIGGER sales_lines_updated AFTER UPDATE ON sales_lines "
        "BEGIN DELETE FROM sales_packed_state; END"_s,
        u"CREATE TRIGGER sales_lines_deleted AFTER DELETE ON sales_lines "
        "BEGIN DELETE FROM sales_packed_state; END"_s,
        u"CREATE TRIGGER sales_texts_inserted AFTER INSERT ON sales_texts "
        "BEGIN DELETE FROM sales_texts_packed; END"_s,
        // The packed lines make their identities again from their texts.
        u"CREATE TRIGGER sales_texts_updated AFTER UPDATE ON sales_texts "
        "BEGIN DELETE FROM sales_texts_packed; DELETE FROM sales_packed_state; END"_s,
        u"CREATE TRIGGER sales_texts_deleted AFTER DELETE ON sales_texts "
        "BEGIN DELETE FROM sales_texts_packed; DELETE FROM sales_packed_state; END"_s,
    };
    return step;
}

SalesTexts::SalesTexts(sqlite3 *handle)
    : m_handle(handle)
{
}

bool SalesTexts::loadPacked(QList<QPair<qint64, QString>> &all, qint64 &largest, bool &read)
{
    read = false;
    Prepared q;
    int rc = prepare(m_handle, "SELECT texts, data FROM sales_texts_packed WHERE id = 1", q);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE)
        return true; // forgotten: the table is read
    if (rc != SQLITE_ROW) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to fetch row"_s);
        return false;
    }
    if (sqlite3_column_type(q.get(), 0) != SQLITE_INTEGER)
        return true;
    const qint64 count = sqlite3_column_int64(q.get(), 0);
    const auto *data = static_cast<const uchar *>(sqlite3_column_blob(q.get(), 1));
    const qsizetype size = sqlite3_column_bytes(q.get(), 1);
    // Each text: its id and its length in units as the packed lines write numbers, then its UTF-16
    // units, little-endian.
    qsizetype at = 0;
    const auto take = [&](quint64 &value) {
        value = 0;
        for (int shift = 0; shift < 64 && at < size; shift += 7) {
            const uchar byte = data[at++];
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    };
    all.reserve(qsizetype(std::clamp<qint64>(count, 0, qint64(1) << 20)));
    largest = 0;
    for (qint64 i = 0; i < count; ++i) {
        quint64 id = 0;
        quint64 length = 0;
        if (!take(id) || !take(length) || id > quint64(std::numeric_limits<qint64>::max())
            || length > quint64(size - at) / 2) {
            all.clear();
            return true;
        }
        QString text(qsizetype(length), Qt::Uninitialized);
        qFromLittleEndian<quint16>(data + at, qsizetype(length), text.data());
        at += qsizetype(length) * 2;
        // A null text only for NULL, which the table does not hold.
        if (text.isNull())
            text = m_empty;
        largest = std::max(largest, qint64(id));
        all.append({qint64(id), std::move(text)});
    }
    if (at != size) {
        all.clear();
        return true;
    }
    read = true;
    return true;
}

bool SalesTexts::savePacked()
{
    if (!m_loaded || (m_packedRead && !m_added))
        return true;
    QByteArray data;
    char number[10];
    const auto put = [&](quint64 value) {
        int n = 0;
        while (value >= 0x80) {
            number[n++] = char(value | 0x80);
            value >>= 7;
        }
        number[n++] = char(value);
        data.append(number, n);
    };
    qint64 count = 0;
    for (auto it = m_texts.constBegin(); it != m_texts.constEnd(); ++it) {
        if (it.key() < 0)
            continue; // none the writer makes; the table is read then
        put(quint64(it.key()));
        put(quint64(it.value().size()));
        // UTF-16 in little-endian order on every machine.
        const qsizetype at = data.size();
        data.resize(at + it.value().size() * 2);
        qToLittleEndian<quint16>(it.value().constData(), it.value().size(), data.data() + at);
        ++count;
    }
    if (count != m_texts.size()) {
        sqlite::Statement forget;
        if (!forget.prepare(m_handle, "DELETE FROM sales_texts_packed") || !forget.run()) {
            m_error = forget.error();
            return false;
        }
        return true;
    }
    Prepared q;
    int rc = prepare(
        m_handle, "INSERT OR REPLACE INTO sales_texts_packed (id, texts, data) VALUES (1, ?1, ?2)", q);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(q.get(), 1, count);
        sqlite3_bind_blob64(q.get(), 2, data.constData(), quint64(data.size()), SQLITE_STATIC);
        rc = sqlite3_step(q.get());
    }
    if (rc != SQLITE_DONE) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to execute statement"_s);
        return false;
    }
    m_packedRead = true;
    m_added = false;
    return true;
}

bool SalesTexts::loadAll(Use use)
{
    if (m_loaded)
        return true;
    QList<QPair<qint64, QString>> all;
    qint64 largest = 0;
    if (!loadPacked(all, largest, m_packedRead))
        return false;
    if (!m_packedRead)
        all.clear();
    if (!m_packedRead && !loadTable(all, largest))
        return false;
    return index(all, largest, use);
}

bool SalesTexts::loadTable(QList<QPair<qint64, QString>> &all, qint64 &largest)
{
    Prepared q;
    int rc = prepare(m_handle, "SELECT id, text FROM sales_texts", q);
    if (rc != SQLITE_OK) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to execute statement"_s);
        return false;
    }
    largest = 0;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(q.get(), 0);
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 1));
        QString text = QString::fromUtf8(utf8, sqlite3_column_bytes(q.get(), 1));
        // A null text only for NULL.
        if (utf8 && text.isNull())
            text = m_empty;
        largest = std::max(largest, id);
        all.append({id, std::move(text)});
    }
    if (rc != SQLITE_DONE) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to fetch row"_s);
        return false;
    }
    return true;
}

bool SalesTexts::index(const QList<QPair<qint64, QString>> &all, qint64 largest, Use use)
{
    const bool dense = largest <= 2 * all.size() + 1024;
    if (dense) {
        m_byId.resize(largest + 1);
        for (const auto &[id, text] : std::as_const(all)) {
            if (id >= 0)
                m_byId[id] = text;
        }
        m_worksById.resize(m_byId.size());
        m_workDecoded.resize(m_byId.size(), false);
    }
    if (use == Use::Writing || !dense) {
        m_texts.reserve(all.size());
        for (const auto &[id, text] : std::as_const(all))
            m_texts.insert(id, text);
    }
    if (use == Use::Writing) {
        m_ids.reserve(all.size());
        for (const auto &[id, text] : std::as_const(all))
            m_ids.insert(text, id);
    }
    m_loaded = true;
    return true;
}

bool SalesTexts::idOf(const QString &text, qint64 &id)
{
    const QString &value = text.isNull() ? m_empty : text;
    const auto it = m_ids.constFind(value);
    if (it != m_ids.constEnd()) {
        id = it.value();
        return true;
    }
    // Every text the history holds is known once they are loaded.
    if (!m_loaded) {
        if (!m_find.isPrepared() && !m_find.prepare(m_handle, "SELECT id FROM sales_texts WHERE text = ?1")) {
            m_error = m_find.error();
            return false;
        }
        m_find.bind(1, value);
        const bool found = m_find.next();
        if (found)
            id = m_find.integer(0);
        m_find.reset();
        if (m_find.error().isValid()) {
            m_error = m_find.error();
            return false;
        }
        if (found) {
            m_ids.insert(value, id);
            m_texts.insert(id, value);
            return true;
        }
    }
    if (!m_add.isPrepared() && !m_add.prepare(m_handle, "INSERT INTO sales_texts (text) VALUES (?1)")) {
        m_error = m_add.error();
        return false;
    }
    m_add.bind(1, value);
    if (!m_add.run()) {
        m_error = m_add.error();
        return false;
    }
    id = m_add.lastInsertId();
    m_added = true;
    m_ids.insert(value, id);
    m_texts.insert(id, value);
    return true;
}

const QString *SalesTexts::textOf(qint64 id) const
{
    // A place left empty by the gaps holds a null text; every text kept is non-null.
    if (id >= 0 && id < m_byId.size()) {
        const QString &text = m_byId.at(id);
        return text.isNull() ? nullptr : &text;
    }
    const auto it = m_texts.constFind(id);
    return it == m_texts.constEnd() ? nullptr : &it.value();
}

const QString &SalesTexts::workOf(qint64 id) const
{
    if (id >= 0 && id < m_worksById.size()) {
        if (!m_workDecoded.at(id)) {
            const QString *text = textOf(id);
            if (!text)
                return m_none;
            QString work = earnings::unescapeWorkText(*text);
            m_worksById[id] = work == *text ? *text : work;
            m_workDecoded[id] = true;
        }
        return m_worksById.at(id);
    }
    auto it = m_works.constFind(id);
    if (it == m_works.constEnd()) {
        const QString *text = textOf(id);
        if (!text)
            return m_none;
        QString work = earnings::unescapeWorkText(*text);
        it = m_works.insert(id, work == *text ? *text : work);
    }
    return it.value();
}

SalesLineWriter::SalesLineWriter(const QSqlDatabase &db, qint64 reportId)
    : m_handle(sqlite::handleOf(db))
    , m_reportId(reportId)
    , m_texts(m_handle)
{
}

bool SalesLineWriter::failed(const sqlite::Statement &statement)
{
    m_error = statement.error();
    return false;
}

bool SalesLineWriter::begin()
{
    // The insert and the update bind the same places: the identity, then the line's columns. New
    // lines go in by kInsertedAtOnce in one statement, the ones left at the end one by one.
    QByteArray insert = "INSERT INTO sales_lines (identity, report_id, line_number, order_day, ship_day, "
                        "work_text_id, order_number, product_id, fulfilment_country_id, "
                        "destination_country_id, destination_state_id, status_id, quantity, retail_price, "
                        "manufacturing_price, artist_margin, currency_id) VALUES ";
    QByteArray many = insert;
    for (int row = 0; row < kInsertedAtOnce; ++row) {
        many += row == 0 ? "(" : ", (";
        for (int place = 1; place <= kPlacesPerLine; ++place) {
            if (place > 1)
                many += ", ";
            many += '?' + QByteArray::number(row * kPlacesPerLine + place);
        }
        many += ')';
    }
    insert += "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
    int rc = prepare(m_handle, insert.constData(), m_insert);
    if (rc == SQLITE_OK)
        rc = prepare(m_handle, many.constData(), m_insertMany);
    if (rc != SQLITE_OK)
        return sqliteFailed(rc);
    sqlite::Statement any;
    if (!any.prepare(m_handle, "SELECT EXISTS (SELECT 1 FROM sales_lines)") || !any.next())
        return failed(any);
    m_anyKept = any.integer(0) != 0;
    if (m_anyKept) {
        rc = prepare(m_handle,
            "UPDATE sales_lines SET report_id = ?2, line_number = ?3, ship_day = ?5, work_text_id = ?6, "
            "order_number = ?7, product_id = ?8, fulfilment_country_id = ?9, "
            "destination_country_id = ?10, destination_state_id = ?11, status_id = ?12, quantity = ?13, "
            "retail_price = ?14, manufacturing_price = ?15, artist_margin = ?16, currency_id = ?17 "
            "WHERE order_day = ?4 AND identity = ?1",
            m_update);
        if (rc != SQLITE_OK)
            return sqliteFailed(rc);
        // An identity holds its order date; the day lets the table's key find the line.
        if (!m_lookup.prepare(
                m_handle, selectLines("FROM sales_lines WHERE order_day = ?1 AND identity = ?2").constData()))
            return failed(m_lookup);
    }
    // The texts kept are few beside the lines, and all of them are asked for.
    if (!m_texts.loadAll(SalesTexts::Use::Writing)) {
        m_error = m_texts.error();
        return false;
    }
    sqlite::Statement state;
    if (!state.prepare(m_handle, "SELECT format, lines FROM sales_packed_state WHERE id = 1"))
        return failed(state);
    m_packedWhole = state.next() && state.isInteger(0) && state.integer(0) == kPackedFormat
        && state.isInteger(1) && state.integer(1) >= 0;
    if (state.error().isValid())
        return failed(state);
    m_packedLines = m_packedWhole ? state.integer(1) : 0;
    if (m_packedWhole) {
        // Ranges lost by another hand while the count stayed: this report packs every line again.
        sqlite::Statement ranges;
        if (!ranges.prepare(m_handle, "SELECT coalesce(sum(lines), 0) FROM sales_packed"))
            return failed(ranges);
        m_packedWhole = ranges.next() && ranges.isInteger(0) && ranges.integer(0) == m_packedLines;
        if (ranges.error().isValid())
            return failed(ranges);
        if (!m_packedWhole)
            m_packedLines = 0;
    }
    m_begun = true;
    return true;
}

bool SalesLineWriter::sqliteFailed(int code)
{
    m_error = sqlite::errorOf(m_handle, code, u"Unable to execute statement"_s);
    return false;
}

bool SalesLineWriter::keep(const PackedLine &packed, const QByteArray &key)
{
    const qint64 range = rangeOf(packed.orderDay);
    if (!m_lastPending || range != m_lastRange) {
        m_lastRange = range;
        m_lastPending = &m_pending[range];
    }
    m_lastPending->lines.append(packed);
    m_lastPending->keys.append(key);
    if (++m_pendingCount >= kPendingLines)
        return packPending(false);
    return true;
}

bool SalesLineWriter::packPending(bool all)
{
    // A report in the order of its dates fills one range after the other: the one it is filling
    // waits for the rest of its lines, unless it holds all the lines waiting.
    const bool keepLast = !all && m_lastPending && m_lastPending->lines.size() < m_pendingCount;
    Prepared find;
    Prepared put;
    int rc = prepare(m_handle, "SELECT lines, data FROM sales_packed WHERE range_start = ?1", find);
    if (rc == SQLITE_OK)
        rc = prepare(m_handle,
            "INSERT OR REPLACE INTO sales_packed (range_start, lines, data) VALUES (?1, ?2, ?3)", put);
    if (rc != SQLITE_OK)
        return sqliteFailed(rc);
    QByteArray data;
    for (auto range = m_pending.begin(); range != m_pending.end(); ++range) {
        if (keepLast && range.key() == m_lastRange)
            continue;
        // The range as packed before, each line with its identity's key again, so that a line of the
        // report takes the place of the one it updates.
        QList<PackedLine> before;
        sqlite3_bind_int64(find.get(), 1, range.key());
        rc = sqlite3_step(find.get());
        if (rc == SQLITE_ROW) {
            const bool readable = sqlite3_column_type(find.get(), 0) == SQLITE_INTEGER
                && sqlite3_column_type(find.get(), 1) == SQLITE_BLOB
                && unpackRange(sqlite3_column_blob(find.get(), 1), sqlite3_column_bytes(find.get(), 1),
                    sqlite3_column_int64(find.get(), 0), before);
            if (!readable)
                m_packedWhole = false;
        } else if (rc != SQLITE_DONE) {
            return sqliteFailed(rc);
        }
        sqlite3_reset(find.get());
        if (!m_packedWhole)
            break; // finish() packs every line again
        QList<PackedLine> lines = std::move(before);
        QList<QByteArray> keys;
        keys.reserve(lines.size());
        QHash<QByteArray, qsizetype> at;
        at.reserve(lines.size());
        for (const PackedLine &line : std::as_const(lines)) {
            earnings::LineIdentity identity;
            identity.orderNumber = line.orderNumber;
            identity.orderDate = QDate::fromJulianDay(line.orderDay);
            identity.work = m_texts.workOf(line.texts[0]);
            const QString *product = m_texts.textOf(line.texts[1]);
            if (!product || !m_texts.textOf(line.texts[0])) {
                m_packedWhole = false;
                break;
            }
            identity.product = *product;
            identity.quantity = line.quantity;
            identity.retailPrice = line.retailPrice;
            identity.repeat = line.repeat;
            QByteArray key;
            identity.appendKey(key);
            at.insert(key, keys.size());
            keys.append(std::move(key));
        }
        if (!m_packedWhole)
            break;
        PendingRange &written = range.value();
        for (qsizetype i = 0; i < written.lines.size(); ++i) {
            const auto it = at.constFind(written.keys.at(i));
            if (it != at.constEnd()) {
                lines[it.value()] = written.lines.at(i);
            } else {
                lines.append(written.lines.at(i));
                keys.append(written.keys.at(i));
            }
        }
        // The table's order: by day, then by key as SQLite compares texts (their bytes).
        QList<qsizetype> order(lines.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&lines, &keys](qsizetype a, qsizetype b) {
            if (lines.at(a).orderDay != lines.at(b).orderDay)
                return lines.at(a).orderDay < lines.at(b).orderDay;
            return keys.at(a) < keys.at(b);
        });
        data.clear();
        data.reserve(lines.size() * 32);
        qint64 previousDay = 0;
        for (const qsizetype i : std::as_const(order)) {
            pack(data, lines.at(i), previousDay);
            previousDay = lines.at(i).orderDay;
        }
        sqlite3_bind_int64(put.get(), 1, range.key());
        sqlite3_bind_int64(put.get(), 2, lines.size());
        sqlite3_bind_blob64(put.get(), 3, data.constData(), quint64(data.size()), SQLITE_STATIC);
        rc = sqlite3_step(put.get());
        sqlite3_reset(put.get());
        if (rc != SQLITE_DONE)
            return sqliteFailed(rc);
    }
    if (keepLast && m_packedWhole) {
        PendingRange last = std::move(*m_lastPending);
        m_pending.clear();
        m_pendingCount = last.lines.size();
        m_lastPending = &m_pending[m_lastRange];
        *m_lastPending = std::move(last);
        return true;
    }
    m_pending.clear();
    m_lastPending = nullptr;
    m_pendingCount = 0;
    return true;
}

bool SalesLineWriter::packAll()
{
    m_pending.clear();
    m_lastPending = nullptr;
    m_pendingCount = 0;
    sqlite::Statement clear;
    if (!clear.prepare(m_handle, "DELETE FROM sales_packed") || !clear.run())
        return failed(clear);
    if (!clear.prepare(m_handle, "DELETE FROM sales_packed_state") || !clear.run())
        return failed(clear);
    sqlite::Statement q;
    if (!q.prepare(m_handle,
            "SELECT order_day, identity, line_number, ship_day, work_text_id, product_id, "
            "fulfilment_country_id, destination_country_id, destination_state_id, status_id, currency_id, "
            "order_number, quantity, retail_price, manufacturing_price, artist_margin "
            "FROM sales_lines ORDER BY order_day, identity"))
        return failed(q);
    Prepared put;
    const int rc
        = prepare(m_handle, "INSERT INTO sales_packed (range_start, lines, data) VALUES (?1, ?2, ?3)", put);
    if (rc != SQLITE_OK)
        return sqliteFailed(rc);
    QByteArray data;
    qint64 range = 0;
    qint64 inRange = 0;
    qint64 total = 0;
    qint64 previousDay = 0;
    const auto putRange = [&] {
        if (inRange == 0)
            return SQLITE_DONE;
        sqlite3_bind_int64(put.get(), 1, range);
        sqlite3_bind_int64(put.get(), 2, inRange);
        sqlite3_bind_blob64(put.get(), 3, data.constData(), quint64(data.size()), SQLITE_STATIC);
        const int step = sqlite3_step(put.get());
        sqlite3_reset(put.get());
        data.clear();
        inRange = 0;
        previousDay = 0;
        return step;
    };
    while (q.next()) {
        PackedLine line;
        for (int c = 0; c < 16; ++c) {
            if (c != 1 && !q.isInteger(c) && !(c == 3 && q.isNull(c)))
                return true; // a line the history does not write: the read says so
        }
        if (!repeatOf(q.text(1), line.repeat))
            return true;
        line.orderDay = q.integer(0);
        line.lineNumber = q.integer(2);
        line.shipped = !q.isNull(3);
        line.shipDay = line.shipped ? q.integer(3) : 0;
        for (int t = 0; t < 7; ++t)
            line.texts[t] = q.integer(4 + t);
        line.orderNumber = q.integer(11);
        line.quantity = q.integer(12);
        line.retailPrice = q.integer(13);
        line.manufacturingPrice = q.integer(14);
        line.artistMargin = q.integer(15);
        if (rangeOf(line.orderDay) != range || inRange == 0) {
            const int step = putRange();
            if (step != SQLITE_DONE)
                return sqliteFailed(step);
            range = rangeOf(line.orderDay);
        }
        pack(data, line, previousDay);
        previousDay = line.orderDay;
        ++inRange;
        ++total;
    }
    if (q.error().isValid())
        return failed(q);
    const int step = putRange();
    if (step != SQLITE_DONE)
        return sqliteFailed(step);
    if (!clear.prepare(m_handle, "INSERT INTO sales_packed_state (id, format, lines) VALUES (1, ?1, ?2)"))
        return failed(clear);
    clear.bind(1, kPackedFormat);
    clear.bind(2, total);
    return clear.run() || failed(clear);
}

bool SalesLineWriter::finish()
{
    if (!m_begun)
        return true; // no line: nothing changed
    if (!insertWaiting())
        return false;
    if (!m_texts.savePacked()) {
        m_error = m_texts.error();
        return false;
    }
    if (m_packedWhole && !packPending(true))
        return false;
    if (!m_packedWhole)
        return packAll();
    sqlite::Statement state;
    if (!state.prepare(m_handle, "UPDATE sales_packed_state SET lines = ?1 WHERE id = 1"))
        return failed(state);
    state.bind(1, m_packedLines + qint64(m_counts.newLines));
    return state.run() || failed(state);
}

bool SalesLineWriter::lookUp(
    const earnings::SalesLine &line, const QString &key, earnings::SalesLine &kept, bool &found)
{
    m_lookup.bind(1, line.orderDate.toJulianDay());
    m_lookup.bind(2, key);
    found = m_lookup.next();
    const bool readable = !found || lineOf(m_lookup, m_texts, kept);
    m_lookup.reset();
    if (!readable) {
        m_error = damaged();
        return false;
    }
    return !m_lookup.error().isValid() || failed(m_lookup);
}

bool SalesLineWriter::idOf(int field, const QString &text, qint64 &id)
{
    const auto sameCopy = [&text](const Recent &recent) {
        return recent.id >= 0 && text.size() == recent.text.size()
            && text.constData() == recent.text.constData();
    };
    Recent &recent = m_recent[field];
    if (sameCopy(recent)) {
        id = recent.id;
        return true;
    }
    const auto known = m_byCopy.constFind(text.constData());
    if (known != m_byCopy.constEnd() && sameCopy(known.value())) {
        id = known.value().id;
        recent = known.value();
        return true;
    }
    if (!m_texts.idOf(text, id)) {
        m_error = m_texts.error();
        return false;
    }
    recent = {text, id};
    // Bounded: a report of ever new texts holds only the latest ones here.
    constexpr qsizetype kCopiesKept = qsizetype(1) << 16;
    if (m_byCopy.size() >= kCopiesKept)
        m_byCopy.clear();
    m_byCopy.insert(text.constData(), recent);
    return true;
}

void SalesLineWriter::bindLine(sqlite3_stmt *statement, int first, const Pending &line) const
{
    const PackedLine &p = line.line;
    const int at = first - 1;
    // The key's bytes stay where they are until the statement is reset.
    sqlite3_bind_text(statement, at + 1, line.key.constData(), int(line.key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(statement, at + 2, m_reportId);
    sqlite3_bind_int64(statement, at + 3, p.lineNumber);
    sqlite3_bind_int64(statement, at + 4, p.orderDay);
    if (p.shipped)
        sqlite3_bind_int64(statement, at + 5, p.shipDay);
    else
        sqlite3_bind_null(statement, at + 5);
    sqlite3_bind_int64(statement, at + 6, p.texts[0]);
    sqlite3_bind_int64(statement, at + 7, p.orderNumber);
    for (int t = 1; t < 6; ++t)
        sqlite3_bind_int64(statement, at + 7 + t, p.texts[t]);
    sqlite3_bind_int64(statement, at + 13, p.quantity);
    sqlite3_bind_int64(statement, at + 14, p.retailPrice);
    sqlite3_bind_int64(statement, at + 15, p.manufacturingPrice);
    sqlite3_bind_int64(statement, at + 16, p.artistMargin);
    sqlite3_bind_int64(statement, at + 17, p.texts[6]);
}

bool SalesLineWriter::step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        sqliteFailed(rc);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

bool SalesLineWriter::insertWaiting()
{
    if (m_waiting.size() == kInsertedAtOnce) {
        for (int row = 0; row < kInsertedAtOnce; ++row)
            bindLine(m_insertMany.get(), row * kPlacesPerLine + 1, m_waiting.at(row));
        if (!step(m_insertMany.get()))
            return false;
    } else {
        for (const Pending &line : std::as_const(m_waiting)) {
            bindLine(m_insert.get(), 1, line);
            if (!step(m_insert.get()))
                return false;
        }
    }
    m_waiting.clear();
    return true;
}

bool SalesLineWriter::write(bool isNew, const QByteArray &key, qint64 repeat, const earnings::SalesLine &line)
{
    Pending written;
    PackedLine &packed = written.line;
    const QString *texts[7] = {&line.workText, &line.product, &line.fulfilmentCountry,
        &line.destinationCountry, &line.destinationState, &line.status, &line.currency};
    for (int t = 0; t < 7; ++t) {
        if (!idOf(t, *texts[t], packed.texts[t]))
            return false;
    }
    packed.orderDay = line.orderDate.toJulianDay();
    packed.repeat = repeat;
    packed.lineNumber = line.lineNumber;
    packed.shipped = line.shipDate.isValid();
    packed.shipDay = packed.shipped ? line.shipDate.toJulianDay() : 0;
    packed.orderNumber = line.orderNumber;
    packed.quantity = line.quantity;
    packed.retailPrice = line.retailPrice;
    packed.manufacturingPrice = line.manufacturingPrice;
    packed.artistMargin = line.artistMargin;
    written.key = key;
    if (m_packedWhole && !keep(packed, key))
        return false;
    if (!isNew) {
        bindLine(m_update.get(), 1, written);
        return step(m_update.get());
    }
    // A report holds each identity once: no line of it is looked for among the ones waiting.
    m_waiting.append(std::move(written));
    return m_waiting.size() < kInsertedAtOnce || insertWaiting();
}

bool SalesLineWriter::add(const earnings::SalesLine &line, const earnings::LineIdentity &identity)
{
    if (!m_begun && !begin())
        return false;
    // A key of its own for each line: the packed form keeps it until its range is packed.
    m_key = QByteArray();
    identity.appendKey(m_key);
    earnings::SalesLine stored;
    bool found = false;
    if (m_anyKept && !lookUp(line, QString::fromUtf8(m_key), stored, found))
        return false;
    if (!found) {
        ++m_counts.newLines;
        return write(true, m_key, identity.repeat, line);
    }
    // The same line may be written in the other form of its title ("&quot;" or doubled quotes): the
    // report taken last gives that too, though nothing the sums read has changed.
    const bool sameText = stored.workText == line.workText;
    const earnings::LineOutcome outcome = earnings::takeLater(stored, line);
    if (outcome == earnings::LineOutcome::Updated)
        ++m_counts.updated;
    else
        ++m_counts.known;
    // A line the report leaves as it was keeps the report that gave it.
    if (outcome == earnings::LineOutcome::Updated || !sameText)
        return write(false, m_key, identity.repeat, stored);
    return true;
}

bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error)
{
    lines.clear();
    sqlite3 *handle = sqlite::handleOf(db);
    SalesTexts texts(handle);
    if (!texts.loadAll(SalesTexts::Use::Reading)) {
        error = texts.error();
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
        error = q.error();
        return false;
    }
    lines.reserve(q.integer(0));
    // The table's own order.
    if (!q.prepare(handle, selectLines("FROM sales_lines ORDER BY order_day, identity").constData())) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        earnings::SalesLine line;
        if (!lineOf(q, texts, line)) {
            error = damaged();
            lines.clear();
            return false;
        }
        lines.append(std::move(line));
    }
    // A read that stops part-way would show sums too small.
    if (q.error().isValid()) {
        error = q.error();
        lines.clear();
        return false;
    }
    return true;
}

} // namespace history::sales
