// SPDX-License-Identifier: MIT
#include "saleslinewriter.h"

#include "history/sales/saleslinereader.h"
#include "history/store/storefault.h"

#include "earnings/earningsrows.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace history::sales {

using sqlite::OwnStatement;
using sqlite::prepare;

namespace {

// Lines written and not packed yet, at most: their ranges are packed when there are more.
constexpr qsizetype kPendingLines = qsizetype(1) << 15;

} // namespace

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
    OwnStatement find;
    OwnStatement put;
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
            packLine(data, lines.at(i), previousDay);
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
    OwnStatement put;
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
        packLine(data, line, previousDay);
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
        m_error = damaged(u"a sales line does not read back as written"_s);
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

} // namespace history::sales
