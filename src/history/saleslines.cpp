// SPDX-License-Identifier: MIT
#include "saleslines.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace history::sales {

namespace {

// The columns a line is written with, after its identity, in the order bound.
const QString kLineColumns
    = u"report_id, line_number, order_day, ship_day, work_text, work, order_number, product, "
      "fulfilment_country, destination_country, destination_state, status, quantity, retail_price, "
      "manufacturing_price, artist_margin, currency"_s;
constexpr int kLineFields = 17;

QString placeholders(qsizetype count)
{
    QString s;
    s.reserve(count * 2 + 2);
    s += u'(';
    for (qsizetype i = 0; i < count; ++i)
        s += i == 0 ? u"?"_s : u",?"_s;
    s += u')';
    return s;
}

QString insertSql(qsizetype lines)
{
    QString sql = u"INSERT INTO sales_lines (identity, "_s + kLineColumns + u") VALUES "_s;
    const QString one = placeholders(kLineFields + 1);
    for (qsizetype i = 0; i < lines; ++i) {
        if (i > 0)
            sql += u',';
        sql += one;
    }
    return sql;
}

// A day as the tables hold it: its Julian day number; none for a line not shipped yet.
QVariant dayValue(const QDate &day)
{
    return day.isValid() ? QVariant(day.toJulianDay()) : QVariant();
}

QDate dayOf(const QVariant &value)
{
    return value.isNull() ? QDate() : QDate::fromJulianDay(value.toLongLong());
}

// A text never goes in as NULL: the columns are NOT NULL and an empty field reads back empty.
QString textValue(const QString &text)
{
    return text.isNull() ? QString(u""_s) : text;
}

void bindLine(QSqlQuery &q, int at, qint64 reportId, const earnings::SalesLine &line)
{
    q.bindValue(at + 0, reportId);
    q.bindValue(at + 1, qint64(line.lineNumber));
    q.bindValue(at + 2, dayValue(line.orderDate));
    q.bindValue(at + 3, dayValue(line.shipDate));
    q.bindValue(at + 4, textValue(line.workText));
    q.bindValue(at + 5, textValue(line.work));
    q.bindValue(at + 6, line.orderNumber);
    q.bindValue(at + 7, textValue(line.product));
    q.bindValue(at + 8, textValue(line.fulfilmentCountry));
    q.bindValue(at + 9, textValue(line.destinationCountry));
    q.bindValue(at + 10, textValue(line.destinationState));
    q.bindValue(at + 11, textValue(line.status));
    q.bindValue(at + 12, line.quantity);
    q.bindValue(at + 13, line.retailPrice);
    q.bindValue(at + 14, line.manufacturingPrice);
    q.bindValue(at + 15, line.artistMargin);
    q.bindValue(at + 16, textValue(line.currency));
}

// The line a query's columns hold from `at` on, in the order of kLineColumns after report_id.
earnings::SalesLine lineOf(const QSqlQuery &q, int at)
{
    earnings::SalesLine line;
    line.lineNumber = q.value(at + 0).toLongLong();
    line.orderDate = dayOf(q.value(at + 1));
    line.shipDate = dayOf(q.value(at + 2));
    line.workText = q.value(at + 3).toString();
    line.work = q.value(at + 4).toString();
    line.orderNumber = q.value(at + 5).toLongLong();
    line.product = q.value(at + 6).toString();
    line.fulfilmentCountry = q.value(at + 7).toString();
    line.destinationCountry = q.value(at + 8).toString();
    line.destinationState = q.value(at + 9).toString();
    line.status = q.value(at + 10).toString();
    line.quantity = q.value(at + 11).toLongLong();
    line.retailPrice = q.value(at + 12).toLongLong();
    line.manufacturingPrice = q.value(at + 13).toLongLong();
    line.artistMargin = q.value(at + 14).toLongLong();
    line.currency = q.value(at + 15).toString();
    return line;
}

const QString kReadColumns
    = u"line_number, order_day, ship_day, work_text, work, order_number, product, fulfilment_country, "
      "destination_country, destination_state, status, quantity, retail_price, manufacturing_price, "
      "artist_margin, currency"_s;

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
        // One row per line identity, as the report that gave or last changed it wrote it. Days are
        // Julian day numbers; prices are cents.
        u"CREATE TABLE sales_lines ("
        "  id INTEGER PRIMARY KEY,"
        "  identity TEXT NOT NULL UNIQUE,"
        "  report_id INTEGER NOT NULL REFERENCES sales_reports (id),"
        "  line_number INTEGER NOT NULL,"
        "  order_day INTEGER NOT NULL, ship_day INTEGER,"
        "  work_text TEXT NOT NULL, work TEXT NOT NULL,"
        "  order_number INTEGER NOT NULL, product TEXT NOT NULL,"
        "  fulfilment_country TEXT NOT NULL, destination_country TEXT NOT NULL,"
        "  destination_state TEXT NOT NULL, status TEXT NOT NULL,"
        "  quantity INTEGER NOT NULL, retail_price INTEGER NOT NULL,"
        "  manufacturing_price INTEGER NOT NULL, artist_margin INTEGER NOT NULL,"
        "  currency TEXT NOT NULL)"_s,
        u"CREATE INDEX sales_lines_by_order ON sales_lines (order_day, identity)"_s,
    };
    return step;
}

SalesLineWriter::SalesLineWriter(const QSqlDatabase &db, qint64 reportId)
    : m_db(db)
    , m_reportId(reportId)
    , m_lookup(db)
    , m_fullInsert(db)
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

// The kept lines of the batch's identities, by identity, with their row ids.
bool SalesLineWriter::lookUp(QHash<QString, QPair<qint64, earnings::SalesLine>> &kept)
{
    if (!m_lookupPrepared) {
        m_lookup.setForwardOnly(true);
        if (!m_lookup.prepare(u"SELECT identity, id, "_s + kReadColumns
                + u" FROM sales_lines WHERE identity IN "_s + placeholders(kBatch)))
            return failed(m_lookup);
        m_lookupPrepared = true;
    }
    // The places left over match nothing.
    for (qsizetype i = 0; i < kBatch; ++i)
        m_lookup.bindValue(int(i), i < m_batch.size() ? QVariant(m_batch.at(i).key) : QVariant());
    if (!m_lookup.exec())
        return failed(m_lookup);
    while (m_lookup.next())
        kept.insert(m_lookup.value(0).toString(), {m_lookup.value(1).toLongLong(), lineOf(m_lookup, 2)});
    if (m_lookup.lastError().isValid())
        return failed(m_lookup);
    m_lookup.finish();
    return true;
}

bool SalesLineWriter::insert(const QList<const Pending *> &lines)
{
    if (lines.isEmpty())
        return true;
    QSqlQuery partial(m_db);
    QSqlQuery *q = &m_fullInsert;
    if (lines.size() == kBatch) {
        if (!m_fullInsertPrepared) {
            if (!m_fullInsert.prepare(insertSql(kBatch)))
                return failed(m_fullInsert);
            m_fullInsertPrepared = true;
        }
    } else {
        q = &partial;
        if (!partial.prepare(insertSql(lines.size())))
            return failed(partial);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int at = int(i) * (kLineFields + 1);
        q->bindValue(at, lines.at(i)->key);
        bindLine(*q, at + 1, m_reportId, lines.at(i)->line);
    }
    if (!q->exec())
        return failed(*q);
    return true;
}

bool SalesLineWriter::update(qint64 id, const earnings::SalesLine &line)
{
    if (!m_updatePrepared) {
        if (!m_update.prepare(
                u"UPDATE sales_lines SET report_id = ?, line_number = ?, order_day = ?, ship_day = ?, "
                "work_text = ?, work = ?, order_number = ?, product = ?, fulfilment_country = ?, "
                "destination_country = ?, destination_state = ?, status = ?, quantity = ?, "
                "retail_price = ?, manufacturing_price = ?, artist_margin = ?, currency = ? WHERE id = ?"_s))
            return failed(m_update);
        m_updatePrepared = true;
    }
    bindLine(m_update, 0, m_reportId, line);
    m_update.bindValue(kLineFields, id);
    if (!m_update.exec())
        return failed(m_update);
    return true;
}

bool SalesLineWriter::flush()
{
    if (m_batch.isEmpty())
        return true;
    QHash<QString, QPair<qint64, earnings::SalesLine>> kept;
    if (!lookUp(kept))
        return false;
    QList<const Pending *> newLines;
    for (const Pending &p : std::as_const(m_batch)) {
        const auto it = kept.find(p.key);
        if (it == kept.end()) {
            newLines.append(&p);
            ++m_counts.newLines;
            continue;
        }
        earnings::SalesLine &stored = it.value().second;
        // The same line may be written in the other form of its title ("&quot;" or doubled quotes):
        // the report taken last gives that too, though nothing the sums read has changed.
        const bool sameText = stored.workText == p.line.workText;
        const earnings::LineOutcome outcome = earnings::takeLater(stored, p.line);
        if (outcome == earnings::LineOutcome::Updated)
            ++m_counts.updated;
        else
            ++m_counts.known;
        // A line the report leaves as it was keeps the report that gave it.
        if ((outcome == earnings::LineOutcome::Updated || !sameText) && !update(it.value().first, stored))
            return false;
    }
    const bool ok = insert(newLines);
    m_batch.clear();
    return ok;
}

bool readSalesLines(const QSqlDatabase &db, QList<earnings::SalesLine> &lines, QSqlError &error)
{
    lines.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT count(*) FROM sales_lines"_s) || !q.next()) {
        error = q.lastError();
        return false;
    }
    lines.reserve(q.value(0).toLongLong());
    q.finish();
    if (!q.exec(u"SELECT "_s + kReadColumns + u" FROM sales_lines ORDER BY order_day, identity"_s)) {
        error = q.lastError();
        return false;
    }
    while (q.next())
        lines.append(lineOf(q, 0));
    // A read that stops part-way would show sums too small.
    if (q.lastError().isValid()) {
        error = q.lastError();
        lines.clear();
        return false;
    }
    return true;
}

} // namespace history::sales
