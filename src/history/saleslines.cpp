// SPDX-License-Identifier: MIT
#include "saleslines.h"

#include "earnings/unescape.h"

#include <QVariant>

#include <limits>

using namespace Qt::StringLiterals;

namespace history::sales {

namespace {

// The columns a line is written with, after its identity, in the order bound.
const QString kLineColumns
    = u"report_id, line_number, order_day, ship_day, work_text_id, order_number, product_id, "
      "fulfilment_country_id, destination_country_id, destination_state_id, status_id, quantity, "
      "retail_price, manufacturing_price, artist_margin, currency_id"_s;
constexpr int kLineFields = 16;

// The columns a line is read from, in the order PackedLine reads them.
const QString kReadColumns
    = u"line_number, order_day, ship_day, work_text_id, order_number, product_id, fulfilment_country_id, "
      "destination_country_id, destination_state_id, status_id, quantity, retail_price, manufacturing_price, "
      "artist_margin, currency_id"_s;

// Places named by number (":p0", ":p1", ...): a query binds a value to a named place for less than
// to a numbered one, which many lines to a statement make count.
const QStringList &placeNames()
{
    static const QStringList names = [] {
        QStringList n;
        const qsizetype count = (SalesLineWriter::kBatch + 1) * (kLineFields + 2);
        n.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            n.append(u":p"_s + QString::number(i));
        return n;
    }();
    return names;
}

// "(:p<first>, ..., :p<first + count - 1>)"
QString places(qsizetype first, qsizetype count)
{
    QString s = u"("_s;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            s += u',';
        s += placeNames().at(first + i);
    }
    s += u')';
    return s;
}

QString insertSql(qsizetype lines)
{
    QString sql = u"INSERT INTO sales_lines (identity, "_s + kLineColumns + u") VALUES "_s;
    for (qsizetype i = 0; i < lines; ++i) {
        if (i > 0)
            sql += u',';
        sql += places(i * (kLineFields + 1), kLineFields + 1);
    }
    return sql;
}

// A day as the tables hold it: its Julian day number; none for a line not shipped yet.
QVariant dayValue(const QDate &day)
{
    return day.isValid() ? QVariant(day.toJulianDay()) : QVariant();
}

// What a read finds that the history never writes: the file was changed by another hand or damaged.
// SQLite's code for a damaged file, so the store says so in its words.
QSqlError damaged()
{
    return QSqlError(
        u"a sales line does not read back as written"_s, QString(), QSqlError::StatementError, u"11"_s);
}

// One line's columns of kReadColumns packed into one JSON array of numbers by SQLite: the query
// hands over one value a line instead of fifteen, and a value handed over costs more than SQLite's
// packing of it. The history is read as outside text: anything but the exact shape written is
// refused.
class PackedLine
{
public:
    enum Field {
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
        FieldCount
    };

    // The numbers of `text` into `values`; false unless it is "[n,n,...]" with FieldCount whole
    // numbers, the ship day alone being allowed to be null (`notShipped`).
    static bool read(QStringView text, qint64 (&values)[FieldCount], bool &notShipped)
    {
        qsizetype at = 0;
        if (!take(text, at, u'['))
            return false;
        notShipped = false;
        for (int f = 0; f < FieldCount; ++f) {
            if (f > 0 && !take(text, at, u','))
                return false;
            if (f == ShipDay && text.sliced(at).startsWith(u"null")) {
                notShipped = true;
                values[f] = 0;
                at += 4;
                continue;
            }
            if (!number(text, at, values[f]))
                return false;
        }
        return take(text, at, u']') && at == text.size();
    }

private:
    static bool take(QStringView text, qsizetype &at, QChar c)
    {
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    }

    static bool number(QStringView text, qsizetype &at, qint64 &value)
    {
        const bool negative = at < text.size() && text[at] == u'-';
        if (negative)
            ++at;
        const qsizetype start = at;
        quint64 magnitude = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            if (__builtin_mul_overflow(magnitude, quint64(10), &magnitude)
                || __builtin_add_overflow(magnitude, quint64(text[at].unicode() - u'0'), &magnitude))
                return false;
            ++at;
        }
        if (at == start || magnitude > quint64(std::numeric_limits<qint64>::max()))
            return false;
        value = negative ? -qint64(magnitude) : qint64(magnitude);
        return true;
    }
};

// The line a packed row stands for, its texts found among `texts`; false for a row the history
// does not write.
bool lineOf(QStringView packed, const SalesTexts &texts, earnings::SalesLine &line)
{
    qint64 v[PackedLine::FieldCount] = {};
    bool notShipped = false;
    if (!PackedLine::read(packed, v, notShipped))
        return false;
    line = earnings::SalesLine();
    line.lineNumber = v[PackedLine::LineNumber];
    line.orderDate = QDate::fromJulianDay(v[PackedLine::OrderDay]);
    line.shipDate = notShipped ? QDate() : QDate::fromJulianDay(v[PackedLine::ShipDay]);
    if (!line.orderDate.isValid() || (!notShipped && !line.shipDate.isValid()))
        return false;
    line.orderNumber = v[PackedLine::OrderNumber];
    line.quantity = v[PackedLine::Quantity];
    line.retailPrice = v[PackedLine::RetailPrice];
    line.manufacturingPrice = v[PackedLine::ManufacturingPrice];
    line.artistMargin = v[PackedLine::ArtistMargin];
    const QPair<PackedLine::Field, QString *> named[] = {{PackedLine::WorkText, &line.workText},
        {PackedLine::Product, &line.product}, {PackedLine::FulfilmentCountry, &line.fulfilmentCountry},
        {PackedLine::DestinationCountry, &line.destinationCountry},
        {PackedLine::DestinationState, &line.destinationState}, {PackedLine::Status, &line.status},
        {PackedLine::Currency, &line.currency}};
    for (const auto &[field, text] : named) {
        const QString *kept = texts.textOf(v[field]);
        if (!kept)
            return false;
        *text = *kept;
    }
    line.work = texts.workOf(v[PackedLine::WorkText]);
    return true;
}

// The statement that packs kReadColumns, for a query's rows.
QString packedColumns()
{
    return u"json_array("_s + kReadColumns + u')';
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

SalesTexts::SalesTexts(const QSqlDatabase &db)
    : m_db(db)
    , m_find(db)
    , m_add(db)
{
}

bool SalesTexts::loadAll()
{
    if (m_loaded)
        return true;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT id, text FROM sales_texts"_s)) {
        m_error = q.lastError();
        return false;
    }
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString text = q.value(1).toString();
        m_ids.insert(text, id);
        m_texts.insert(id, text);
    }
    if (q.lastError().isValid()) {
        m_error = q.lastError();
        return false;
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
        if (!m_findPrepared) {
            m_find.setForwardOnly(true);
            if (!m_find.prepare(u"SELECT id FROM sales_texts WHERE text = ?"_s)) {
                m_error = m_find.lastError();
                return false;
            }
            m_findPrepared = true;
        }
        m_find.bindValue(0, value);
        if (!m_find.exec()) {
            m_error = m_find.lastError();
            return false;
        }
        const bool found = m_find.next();
        if (found)
            id = m_find.value(0).toLongLong();
        if (m_find.lastError().isValid()) {
            m_error = m_find.lastError();
            return false;
        }
        m_find.finish();
        if (found) {
            m_ids.insert(value, id);
            m_texts.insert(id, value);
            return true;
        }
    }
    if (!m_addPrepared) {
        if (!m_add.prepare(u"INSERT INTO sales_texts (text) VALUES (?)"_s)) {
            m_error = m_add.lastError();
            return false;
        }
        m_addPrepared = true;
    }
    m_add.bindValue(0, value);
    if (!m_add.exec()) {
        m_error = m_add.lastError();
        return false;
    }
    id = m_add.lastInsertId().toLongLong();
    m_ids.insert(value, id);
    m_texts.insert(id, value);
    return true;
}

const QString *SalesTexts::textOf(qint64 id) const
{
    const auto it = m_texts.constFind(id);
    return it == m_texts.constEnd() ? nullptr : &it.value();
}

QString SalesTexts::workOf(qint64 id) const
{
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
    : m_db(db)
    , m_reportId(reportId)
    , m_texts(db)
    , m_lookup(db)
    , m_insert(db)
    , m_update(db)
{
    m_batch.reserve(kBatch);
}

bool SalesLineWriter::failed(const QSqlQuery &q)
{
    m_error = q.lastError();
    return false;
}

bool SalesLineWriter::add(const earnings::SalesLine &line, const earnings::LineIdentity &identity)
{
    m_batch.append({line, identity.key()});
    return m_batch.size() < kBatch || flush();
}

// The kept lines of the batch's identities, by identity.
bool SalesLineWriter::lookUp(QHash<QString, earnings::SalesLine> &kept)
{
    if (!m_lookupPrepared) {
        // An identity holds its order date, so no kept line matches a day and an identity of two
        // different lines of the batch; the days let the table's key find each line.
        m_lookup.setForwardOnly(true);
        if (!m_lookup.prepare(u"SELECT identity, "_s + packedColumns()
                + u" FROM sales_lines WHERE order_day IN "_s + places(0, kBatch) + u" AND identity IN "_s
                + places(kBatch, kBatch)))
            return failed(m_lookup);
        m_lookupPrepared = true;
    }
    // The places left over match nothing.
    const QStringList &p = placeNames();
    for (qsizetype i = 0; i < kBatch; ++i) {
        const bool used = i < m_batch.size();
        m_lookup.bindValue(p.at(i), used ? dayValue(m_batch.at(i).line.orderDate) : QVariant());
        m_lookup.bindValue(p.at(kBatch + i), used ? QVariant(m_batch.at(i).key) : QVariant());
    }
    if (!m_lookup.exec())
        return failed(m_lookup);
    while (m_lookup.next()) {
        earnings::SalesLine line;
        if (!lineOf(m_lookup.value(1).toString(), m_texts, line)) {
            m_error = damaged();
            return false;
        }
        kept.insert(m_lookup.value(0).toString(), line);
    }
    if (m_lookup.lastError().isValid())
        return failed(m_lookup);
    m_lookup.finish();
    return true;
}

bool SalesLineWriter::bindLine(QSqlQuery &q, qsizetype at, const earnings::SalesLine &line)
{
    qint64 ids[7] = {};
    const QString *texts[7] = {&line.workText, &line.product, &line.fulfilmentCountry,
        &line.destinationCountry, &line.destinationState, &line.status, &line.currency};
    for (int t = 0; t < 7; ++t) {
        if (!m_texts.idOf(*texts[t], ids[t])) {
            m_error = m_texts.error();
            return false;
        }
    }
    const QStringList &p = placeNames();
    q.bindValue(p.at(at + 0), m_reportId);
    q.bindValue(p.at(at + 1), qint64(line.lineNumber));
    q.bindValue(p.at(at + 2), dayValue(line.orderDate));
    q.bindValue(p.at(at + 3), dayValue(line.shipDate));
    q.bindValue(p.at(at + 4), ids[0]);
    q.bindValue(p.at(at + 5), line.orderNumber);
    q.bindValue(p.at(at + 6), ids[1]);
    q.bindValue(p.at(at + 7), ids[2]);
    q.bindValue(p.at(at + 8), ids[3]);
    q.bindValue(p.at(at + 9), ids[4]);
    q.bindValue(p.at(at + 10), ids[5]);
    q.bindValue(p.at(at + 11), line.quantity);
    q.bindValue(p.at(at + 12), line.retailPrice);
    q.bindValue(p.at(at + 13), line.manufacturingPrice);
    q.bindValue(p.at(at + 14), line.artistMargin);
    q.bindValue(p.at(at + 15), ids[6]);
    return true;
}

bool SalesLineWriter::insert(const QList<const Pending *> &lines)
{
    if (lines.isEmpty())
        return true;
    QSqlQuery partial(m_db);
    QSqlQuery *q = &m_insert;
    if (lines.size() == kBatch) {
        if (!m_insertPrepared) {
            if (!m_insert.prepare(insertSql(kBatch)))
                return failed(m_insert);
            m_insertPrepared = true;
        }
    } else {
        q = &partial;
        if (!partial.prepare(insertSql(lines.size())))
            return failed(partial);
    }
    const QStringList &p = placeNames();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype at = i * (kLineFields + 1);
        q->bindValue(p.at(at), lines.at(i)->key);
        if (!bindLine(*q, at + 1, lines.at(i)->line))
            return false;
    }
    if (!q->exec())
        return failed(*q);
    return true;
}

bool SalesLineWriter::update(const QString &key, const earnings::SalesLine &line)
{
    if (!m_updatePrepared) {
        QString sql = u"UPDATE sales_lines SET "_s;
        const QStringList columns = kLineColumns.split(u", "_s);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                sql += u", "_s;
            sql += columns.at(i) + u" = "_s + placeNames().at(i);
        }
        sql += u" WHERE order_day = "_s + placeNames().at(kLineFields) + u" AND identity = "_s
            + placeNames().at(kLineFields + 1);
        if (!m_update.prepare(sql))
            return failed(m_update);
        m_updatePrepared = true;
    }
    if (!bindLine(m_update, 0, line))
        return false;
    m_update.bindValue(placeNames().at(kLineFields), dayValue(line.orderDate));
    m_update.bindValue(placeNames().at(kLineFields + 1), key);
    if (!m_update.exec())
        return failed(m_update);
    return true;
}

bool SalesLineWriter::flush()
{
    if (m_batch.isEmpty())
        return true;
    if (!m_knowsKept) {
        // Into a history without lines every line is new: a report holds each identity once. The
        // texts kept are few beside the lines, and all of them are asked for.
        QSqlQuery q(m_db);
        if (!q.exec(u"SELECT EXISTS (SELECT 1 FROM sales_lines)"_s) || !q.next())
            return failed(q);
        m_anyKept = q.value(0).toBool();
        q.finish();
        if (!m_texts.loadAll()) {
            m_error = m_texts.error();
            return false;
        }
        m_knowsKept = true;
    }
    QHash<QString, earnings::SalesLine> kept;
    if (m_anyKept && !lookUp(kept))
        return false;
    QList<const Pending *> newLines;
    for (const Pending &p : std::as_const(m_batch)) {
        const auto it = kept.find(p.key);
        if (it == kept.end()) {
            newLines.append(&p);
            ++m_counts.newLines;
            continue;
        }
        earnings::SalesLine &stored = it.value();
        // The same line may be written in the other form of its title ("&quot;" or doubled quotes):
        // the report taken last gives that too, though nothing the sums read has changed.
        const bool sameText = stored.workText == p.line.workText;
        const earnings::LineOutcome outcome = earnings::takeLater(stored, p.line);
        if (outcome == earnings::LineOutcome::Updated)
            ++m_counts.updated;
        else
            ++m_counts.known;
        // A line the report leaves as it was keeps the report that gave it.
        if ((outcome == earnings::LineOutcome::Updated || !sameText) && !update(p.key, stored))
            return false;
    }
    const bool ok = insert(newLines);
    m_batch.clear();
    return ok;
}

bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error)
{
    lines.clear();
    SalesTexts texts(db);
    if (!texts.loadAll()) {
        error = texts.error();
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT count(*) FROM sales_lines"_s) || !q.next()) {
        error = q.lastError();
        return false;
    }
    lines.reserve(q.value(0).toLongLong());
    q.finish();
    // The table's own order.
    if (!q.exec(u"SELECT "_s + packedColumns() + u" FROM sales_lines ORDER BY order_day, identity"_s)) {
        error = q.lastError();
        return false;
    }
    while (q.next()) {
        earnings::SalesLine line;
        if (!lineOf(q.value(0).toString(), texts, line)) {
            error = damaged();
            lines.clear();
            return false;
        }
        lines.append(std::move(line));
    }
    // A read that stops part-way would show sums too small.
    if (q.lastError().isValid()) {
        error = q.lastError();
        lines.clear();
        return false;
    }
    return true;
}

} // namespace history::sales
