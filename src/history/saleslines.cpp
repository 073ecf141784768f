// SPDX-License-Identifier: MIT
#include "saleslines.h"

#include "earnings/unescape.h"

#include <QByteArray>

#include <algorithm>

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

} // namespace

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
    };
    return step;
}

SalesTexts::SalesTexts(sqlite3 *handle)
    : m_handle(handle)
{
}

bool SalesTexts::loadAll()
{
    if (m_loaded)
        return true;
    sqlite::Statement q;
    if (!q.prepare(m_handle, "SELECT id, text FROM sales_texts")) {
        m_error = q.error();
        return false;
    }
    while (q.next()) {
        const qint64 id = q.integer(0);
        const QString text = q.text(1);
        m_ids.insert(text, id);
        m_texts.insert(id, text);
    }
    if (q.error().isValid()) {
        m_error = q.error();
        return false;
    }
    qint64 largest = 0;
    for (auto it = m_texts.constBegin(); it != m_texts.constEnd(); ++it)
        largest = std::max(largest, it.key());
    if (largest <= 2 * m_texts.size() + 1024) {
        m_byId.resize(largest + 1);
        for (auto it = m_texts.constBegin(); it != m_texts.constEnd(); ++it) {
            if (it.key() >= 0)
                m_byId[it.key()] = it.value();
        }
        m_worksById.resize(m_byId.size());
        m_workDecoded.resize(m_byId.size(), false);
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

QString SalesTexts::workOf(qint64 id) const
{
    if (id >= 0 && id < m_worksById.size()) {
        if (!m_workDecoded.at(id)) {
            const QString *text = textOf(id);
            if (!text)
                return {};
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
            return {};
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
    // The insert and the update bind the same places: the identity, then the line's columns.
    if (!m_insert.prepare(m_handle,
            "INSERT INTO sales_lines (identity, report_id, line_number, order_day, ship_day, work_text_id, "
            "order_number, product_id, fulfilment_country_id, destination_country_id, destination_state_id, "
            "status_id, quantity, retail_price, manufacturing_price, artist_margin, currency_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)"))
        return failed(m_insert);
    sqlite::Statement any;
    if (!any.prepare(m_handle, "SELECT EXISTS (SELECT 1 FROM sales_lines)") || !any.next())
        return failed(any);
    m_anyKept = any.integer(0) != 0;
    if (m_anyKept) {
        if (!m_update.prepare(m_handle,
                "UPDATE sales_lines SET report_id = ?2, line_number = ?3, ship_day = ?5, work_text_id = ?6, "
                "order_number = ?7, product_id = ?8, fulfilment_country_id = ?9, "
                "destination_country_id = ?10, destination_state_id = ?11, status_id = ?12, quantity = ?13, "
                "retail_price = ?14, manufacturing_price = ?15, artist_margin = ?16, currency_id = ?17 "
                "WHERE order_day = ?4 AND identity = ?1"))
            return failed(m_update);
        // An identity holds its order date; the day lets the table's key find the line.
        if (!m_lookup.prepare(
                m_handle, selectLines("FROM sales_lines WHERE order_day = ?1 AND identity = ?2").constData()))
            return failed(m_lookup);
    }
    // The texts kept are few beside the lines, and all of them are asked for.
    if (!m_texts.loadAll()) {
        m_error = m_texts.error();
        return false;
    }
    m_begun = true;
    return true;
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
    // The copy held here keeps its characters where they are: the same place and size is the same
    // text.
    Recent &recent = m_recent[field];
    if (recent.id >= 0 && text.size() == recent.text.size()
        && (text.constData() == recent.text.constData() || text == recent.text)) {
        id = recent.id;
        return true;
    }
    if (!m_texts.idOf(text, id)) {
        m_error = m_texts.error();
        return false;
    }
    recent = {text, id};
    return true;
}

bool SalesLineWriter::write(sqlite::Statement &statement, const QString &key, const earnings::SalesLine &line)
{
    qint64 ids[7] = {};
    const QString *texts[7] = {&line.workText, &line.product, &line.fulfilmentCountry,
        &line.destinationCountry, &line.destinationState, &line.status, &line.currency};
    for (int t = 0; t < 7; ++t) {
        if (!idOf(t, *texts[t], ids[t]))
            return false;
    }
    statement.bind(1, key);
    statement.bind(2, m_reportId);
    statement.bind(3, qint64(line.lineNumber));
    statement.bind(4, line.orderDate.toJulianDay());
    if (line.shipDate.isValid())
        statement.bind(5, line.shipDate.toJulianDay());
    else
        statement.bindNull(5);
    statement.bind(6, ids[0]);
    statement.bind(7, line.orderNumber);
    for (int t = 1; t < 6; ++t)
        statement.bind(7 + t, ids[t]);
    statement.bind(13, line.quantity);
    statement.bind(14, line.retailPrice);
    statement.bind(15, line.manufacturingPrice);
    statement.bind(16, line.artistMargin);
    statement.bind(17, ids[6]);
    return statement.run() || failed(statement);
}

bool SalesLineWriter::add(const earnings::SalesLine &line, const earnings::LineIdentity &identity)
{
    if (!m_begun && !begin())
        return false;
    const QString key = identity.key();
    earnings::SalesLine stored;
    bool found = false;
    if (m_anyKept && !lookUp(line, key, stored, found))
        return false;
    if (!found) {
        ++m_counts.newLines;
        return write(m_insert, key, line);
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
        return write(m_update, key, stored);
    return true;
}

bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error)
{
    lines.clear();
    sqlite3 *handle = sqlite::handleOf(db);
    SalesTexts texts(handle);
    if (!texts.loadAll()) {
        error = texts.error();
        return false;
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
