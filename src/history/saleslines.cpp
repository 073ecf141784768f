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
    = u"report_id, line_number, order_day, ship_day, work_text, order_number, product, "
      "fulfilment_country, destination_country, destination_state, status, quantity, retail_price, "
      "manufacturing_price, artist_margin, currency"_s;
constexpr int kLineFields = 16;

// Places named by number (":p0", ":p1", ...): a query binds a value to a named place for less than
// to a numbered one, which many lines to a statement make count.
const QStringList &placeNames()
{
    static const QStringList names = [] {
        QStringList n;
        const qsizetype count = (SalesLineWriter::kBatch + 1) * 18;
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

QDate dayOf(const QVariant &value)
{
    return value.isNull() ? QDate() : QDate::fromJulianDay(value.toLongLong());
}

// A text never goes in as NULL: the columns are NOT NULL and an empty field reads back empty.
QString textValue(const QString &text)
{
    return text.isNull() ? QString(u""_s) : text;
}

void bindLine(QSqlQuery &q, qsizetype at, qint64 reportId, const earnings::SalesLine &line)
{
    const QStringList &p = placeNames();
    q.bindValue(p.at(at + 0), reportId);
    q.bindValue(p.at(at + 1), qint64(line.lineNumber));
    q.bindValue(p.at(at + 2), dayValue(line.orderDate));
    q.bindValue(p.at(at + 3), dayValue(line.shipDate));
    q.bindValue(p.at(at + 4), textValue(line.workText));
    q.bindValue(p.at(at + 5), line.orderNumber);
    q.bindValue(p.at(at + 6), textValue(line.product));
    q.bindValue(p.at(at + 7), textValue(line.fulfilmentCountry));
    q.bindValue(p.at(at + 8), textValue(line.destinationCountry));
    q.bindValue(p.at(at + 9), textValue(line.destinationState));
    q.bindValue(p.at(at + 10), textValue(line.status));
    q.bindValue(p.at(at + 11), line.quantity);
    q.bindValue(p.at(at + 12), line.retailPrice);
    q.bindValue(p.at(at + 13), line.manufacturingPrice);
    q.bindValue(p.at(at + 14), line.artistMargin);
    q.bindValue(p.at(at + 15), textValue(line.currency));
}

// The line a query's columns hold from `at` on, in the order of kReadColumns. `titles` keeps the
// Work texts met and what they stand for, so a title is decoded once and shared by its lines.
earnings::SalesLine lineOf(const QSqlQuery &q, int at, QHash<QString, QString> &titles)
{
    earnings::SalesLine line;
    line.lineNumber = q.value(at + 0).toLongLong();
    line.orderDate = dayOf(q.value(at + 1));
    line.shipDate = dayOf(q.value(at + 2));
    const QString workText = q.value(at + 3).toString();
    auto title = titles.constFind(workText);
    if (title == titles.constEnd()) {
        QString work = earnings::unescapeWorkText(workText);
        title = titles.insert(workText, work == workText ? workText : work);
    }
    line.workText = title.key();
    line.work = title.value();
    line.orderNumber = q.value(at + 4).toLongLong();
    line.product = q.value(at + 5).toString();
    line.fulfilmentCountry = q.value(at + 6).toString();
    line.destinationCountry = q.value(at + 7).toString();
    line.destinationState = q.value(at + 8).toString();
    line.status = q.value(at + 9).toString();
    line.quantity = q.value(at + 10).toLongLong();
    line.retailPrice = q.value(at + 11).toLongLong();
    line.manufacturingPrice = q.value(at + 12).toLongLong();
    line.artistMargin = q.value(at + 13).toLongLong();
    line.currency = q.value(at + 14).toString();
    return line;
}

const QString kReadColumns
    = u"line_number, order_day, ship_day, work_text, order_number, product, fulfilment_country, "
      "destination_country, destination_state, status, quantity, retail_price, manufacturing_price, "
      "artist_margin, currency"_s;

// The columns of kReadColumns packed into one JSON array by SQLite: the query hands over one value a
// line instead of fifteen, and a value handed over costs more than SQLite's packing of it (the
// lines read in about four fifths of the time). The history is read as outside text: anything but
// the exact shape written is refused.
class PackedLine
{
public:
    explicit PackedLine(QStringView text)
        : m_text(text)
    {
    }

    bool read(earnings::SalesLine &line, QHash<QString, QString> &titles)
    {
        qint64 lineNumber = 0, orderDay = 0, shipDay = 0;
        bool notShipped = false;
        QString workText;
        if (!(take(u'[') && number(lineNumber) && take(u',') && number(orderDay) && take(u',')
                && number(shipDay, &notShipped) && take(u',') && text(workText) && take(u',')
                && number(line.orderNumber) && take(u',') && text(line.product) && take(u',')
                && text(line.fulfilmentCountry) && take(u',') && text(line.destinationCountry) && take(u',')
                && text(line.destinationState) && take(u',') && text(line.status) && take(u',')
                && number(line.quantity) && take(u',') && number(line.retailPrice) && take(u',')
                && number(line.manufacturingPrice) && take(u',') && number(line.artistMargin) && take(u',')
                && text(line.currency) && take(u']') && m_at == m_text.size()))
            return false;
        line.lineNumber = lineNumber;
        line.orderDate = QDate::fromJulianDay(orderDay);
        line.shipDate = notShipped ? QDate() : QDate::fromJulianDay(shipDay);
        if (!line.orderDate.isValid() || (!notShipped && !line.shipDate.isValid()))
            return false;
        auto title = titles.constFind(workText);
        if (title == titles.constEnd()) {
            QString work = earnings::unescapeWorkText(workText);
            title = titles.insert(workText, work == workText ? workText : work);
        }
        line.workText = title.key();
        line.work = title.value();
        return true;
    }

private:
    bool take(QChar c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    bool number(qint64 &value, bool *isNull = nullptr)
    {
        if (isNull) {
            *isNull = m_text.sliced(m_at).startsWith(u"null");
            if (*isNull) {
                m_at += 4;
                return true;
            }
        }
        const bool negative = m_at < m_text.size() && m_text[m_at] == u'-';
        if (negative)
            ++m_at;
        const qsizetype start = m_at;
        quint64 magnitude = 0;
        while (m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            if (__builtin_mul_overflow(magnitude, quint64(10), &magnitude)
                || __builtin_add_overflow(magnitude, quint64(m_text[m_at].unicode() - u'0'), &magnitude))
                return false;
            ++m_at;
        }
        if (m_at == start || magnitude > quint64(std::numeric_limits<qint64>::max()))
            return false;
        value = negative ? -qint64(magnitude) : qint64(magnitude);
        return true;
    }

    bool text(QString &out)
    {
        if (!take(u'"'))
            return false;
        out.clear();
        for (;;) {
            qsizetype end = m_at;
            while (end < m_text.size() && m_text[end] != u'"' && m_text[end] != u'\\')
                ++end;
            if (end >= m_text.size())
                return false;
            if (out.isEmpty() && m_text[end] == u'"') {
                out = m_text.sliced(m_at, end - m_at).toString();
                m_at = end + 1;
                return true;
            }
            out += m_text.sliced(m_at, end - m_at);
            m_at = end + 1;
            if (m_text[end] == u'"')
                return true;
            if (m_at >= m_text.size())
                return false;
            const QChar e = m_text[m_at++];
            switch (e.unicode()) {
            case u'"':
            case u'\\':
            case u'/':
                out += e;
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u': {
                if (m_text.size() - m_at < 4)
                    return false;
                bool ok = false;
                const uint unit = m_text.sliced(m_at, 4).toUInt(&ok, 16);
                if (!ok)
                    return false;
                out += QChar(char16_t(unit));
                m_at += 4;
                break;
            }
            default:
                return false;
            }
        }
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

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
        // One row per line identity, as the report that gave or last changed it wrote it, kept in
        // the order the earnings read: by order date, then identity (which holds the date, so it is
        // unique alone). Days are Julian day numbers; prices are cents.
        u"CREATE TABLE sales_lines ("
        "  order_day INTEGER NOT NULL,"
        "  identity TEXT NOT NULL,"
        "  report_id INTEGER NOT NULL REFERENCES sales_reports (id),"
        "  line_number INTEGER NOT NULL,"
        "  ship_day INTEGER,"
        "  work_text TEXT NOT NULL,"
        "  order_number INTEGER NOT NULL, product TEXT NOT NULL,"
        "  fulfilment_country TEXT NOT NULL, destination_country TEXT NOT NULL,"
        "  destination_state TEXT NOT NULL, status TEXT NOT NULL,"
        "  quantity INTEGER NOT NULL, retail_price INTEGER NOT NULL,"
        "  manufacturing_price INTEGER NOT NULL, artist_margin INTEGER NOT NULL,"
        "  currency TEXT NOT NULL,"
        "  PRIMARY KEY (order_day, identity)) WITHOUT ROWID"_s,
    };
    return step;
}

SalesLineWriter::SalesLineWriter(const QSqlDatabase &db, qint64 reportId)
    : m_db(db)
    , m_reportId(reportId)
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
        if (!m_lookup.prepare(u"SELECT identity, "_s + kReadColumns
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
    QHash<QString, QString> titles;
    while (m_lookup.next())
        kept.insert(m_lookup.value(0).toString(), lineOf(m_lookup, 1, titles));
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
        bindLine(*q, at + 1, m_reportId, lines.at(i)->line);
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
    bindLine(m_update, 0, m_reportId, line);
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
        // Into a history without lines every line is new: a report holds each identity once.
        QSqlQuery q(m_db);
        if (!q.exec(u"SELECT EXISTS (SELECT 1 FROM sales_lines)"_s) || !q.next())
            return failed(q);
        m_anyKept = q.value(0).toBool();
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
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT count(*) FROM sales_lines"_s) || !q.next()) {
        error = q.lastError();
        return false;
    }
    lines.reserve(q.value(0).toLongLong());
    q.finish();
    // The table's own order.
    if (!q.exec(
            u"SELECT json_array("_s + kReadColumns + u") FROM sales_lines ORDER BY order_day, identity"_s)) {
        error = q.lastError();
        return false;
    }
    QHash<QString, QString> titles;
    while (q.next()) {
        const QString packed = q.value(0).toString();
        earnings::SalesLine line;
        if (!PackedLine(packed).read(line, titles)) {
            // SQLite's code for a damaged file, so the store says so in its words.
            error = QSqlError(u"a sales line does not read back as written"_s, QString(),
                QSqlError::StatementError, u"11"_s);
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
