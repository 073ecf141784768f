// SPDX-License-Identifier: MIT
#include "saleslinewriter.h"

#include "history/sales/saleslinereader.h"
#include "history/store/storefault.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace history::sales {

using sqlite::OwnStatement;
using sqlite::prepare;

namespace {

// The identity's key: the six fields' key and "#<repeat>", made in the room `key` already has.
void keyOf(QByteArray &key, const QByteArray &shared, qint64 repeat)
{
    // Room enough for any repeat: "#", at most 20 characters of a 64-bit number and the closing
    // zero make 22. The third repeat of a shared key K gives K#3.
    char tail[24];
    const int tailSize = std::snprintf(tail, sizeof tail, "#%lld", static_cast<long long>(repeat));
    key.resize(shared.size() + tailSize);
    std::memcpy(key.data(), shared.constData(), size_t(shared.size()));
    std::memcpy(key.data() + shared.size(), tail, size_t(tailSize));
}

} // namespace

// The constructor only keeps what it is given and prepares nothing. The texts are loaded by the
// first add(), the statements by finish().
SalesLineWriter::SalesLineWriter(const QSqlDatabase &db, qint64 reportId)
    : m_handle(sqlite::handleOf(db))
    , m_reportId(reportId)
    , m_texts(m_handle)
{
}

SalesLineWriter::~SalesLineWriter() = default;

// Returns false in each case, so that a caller can keep the statement's error and leave in one
// expression.
bool SalesLineWriter::failed(const sqlite::Statement &statement)
{
    m_error = statement.error();
    return false;
}

// The same for the statements stepped or prepared through SQLite's own calls, where only the
// result code is at hand.
bool SalesLineWriter::sqliteFailed(int code)
{
    m_error = sqlite::errorOf(m_handle, code, u"Unable to execute statement"_s);
    return false;
}

bool SalesLineWriter::begin()
{
    // The texts kept are few beside the lines, and all of them are asked for.
    if (!m_texts.loadAll(SalesTexts::Use::Writing)) {
        m_error = m_texts.error();
        return false;
    }
    // Set only once the texts are loaded. finish() takes an unset flag to mean that no line came.
    m_begun = true;
    return true;
}

// Puts a line into its packed form and hands it to the sorter; no row of sales_lines is touched
// before finish(). Doing it in two steps lets the merge go through the table in key order, and
// lets lines alike in all six identity fields be counted side by side.
bool SalesLineWriter::add(const earnings::SalesLine &line)
{
    if (!m_begun && !begin())
        return false;
    // Kept as the report says it; told in the import's line.
    if (line.shipDate.isValid() && line.shipDate < line.orderDate)
        ++m_counts.shippedBeforeOrdered;
    // Status, ship date and artist margin are left out of the identity, so a later report that
    // gives the same sale with a new status finds the line already kept instead of adding a second
    // one.
    earnings::LineIdentity identity;
    identity.orderNumber = line.orderNumber;
    identity.orderDate = line.orderDate;
    identity.work = line.work;
    identity.product = line.product;
    identity.quantity = line.quantity;
    identity.retailPrice = line.retailPrice;
    m_shared.clear();
    identity.appendSharedKey(m_shared);
    // The order of these seven texts is a contract: the position is the index into
    // PackedLine::texts, and the readers and bindLine() count on it, with work text at 0, status
    // at 5 and currency at 6. idOf() also uses it to pick the field's latest text.
    qint64 ids[7];
    const QString *texts[7] = {&line.workText, &line.product, &line.fulfilmentCountry,
        &line.destinationCountry, &line.destinationState, &line.status, &line.currency};
    for (int t = 0; t < 7; ++t) {
        if (!idOf(t, *texts[t], ids[t]))
            return false;
    }
    PackedLine packed;
    packed.orderDay = line.orderDate.toJulianDay();
    packed.lineNumber = line.lineNumber;
    packed.shipped = line.shipDate.isValid();
    // The 0 only fills the place: whether there is a ship date is told by `shipped`, never by the
    // day.
    packed.shipDay = packed.shipped ? line.shipDate.toJulianDay() : 0;
    for (int t = 0; t < 7; ++t)
        packed.texts[t] = ids[t];
    packed.orderNumber = line.orderNumber;
    packed.quantity = line.quantity;
    packed.retailPrice = line.retailPrice;
    packed.manufacturingPrice = line.manufacturingPrice;
    packed.artistMargin = line.artistMargin;
    // The repeat cannot be given yet. finish() counts it once equal keys follow each other.
    if (!m_sorter.add(m_shared, packed))
        return setAsideFailed();
    return true;
}

// The sorter is no part of the database, so its fault is put into a QSqlError with SQLite's I/O
// error code. Callers then report it the same way as a failed statement.
bool SalesLineWriter::setAsideFailed()
{
    m_error = QSqlError(u"Unable to set the report's lines aside"_s, m_sorter.errorString(),
        QSqlError::UnknownError, QString::number(SQLITE_IOERR));
    return false;
}

// Prepares the merge's statements and finds out two things that steer it: whether the table holds
// any line yet, and whether the packed form can be kept up range by range or must be made again
// whole.
bool SalesLineWriter::prepareMerge()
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
            // The places are numbered through all rows. With 17 to a line, the first row has ?1 to
            // ?17 and the second ?18 to ?34, which is where bindLine() puts them.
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
    // Asked before any line of this report goes in. When the table is empty every line is new, so
    // the update and the lookups are neither prepared nor used.
    sqlite::Statement any;
    if (!any.prepare(m_handle, "SELECT EXISTS (SELECT 1 FROM sales_lines)") || !any.next())
        return failed(any);
    m_anyKept = any.integer(0) != 0;
    if (m_anyKept) {
        // The order day and the identity find the row and are not set: they are its key, and a
        // change to them would make it another line.
        rc = prepare(m_handle,
            "UPDATE sales_lines SET report_id = ?2, line_number = ?3, ship_day = ?5, work_text_id = ?6, "
            "order_number = ?7, product_id = ?8, fulfilment_country_id = ?9, "
            "destination_country_id = ?10, destination_state_id = ?11, status_id = ?12, quantity = ?13, "
            "retail_price = ?14, manufacturing_price = ?15, artist_margin = ?16, currency_id = ?17 "
            "WHERE order_day = ?4 AND identity = ?1",
            m_update);
        if (rc != SQLITE_OK)
            return sqliteFailed(rc);
        if (!m_rangeKept.prepare(m_handle,
                "SELECT EXISTS (SELECT 1 FROM sales_lines WHERE order_day >= ?1 AND order_day < ?2)"))
            return failed(m_rangeKept);
        if (!m_rangePacked.prepare(m_handle, "SELECT lines, data FROM sales_packed WHERE range_start = ?1"))
            return failed(m_rangePacked);
        // An identity holds its order date; the day lets the table's key find the line.
        if (!m_lookup.prepare(
                m_handle, selectLines("FROM sales_lines WHERE order_day = ?1 AND identity = ?2").constData()))
            return failed(m_lookup);
    }
    sqlite::Statement state;
    if (!state.prepare(m_handle, "SELECT format, lines FROM sales_packed_state WHERE id = 1"))
        return failed(state);
    // A missing state row, another format, or a count that is no whole number or is negative all
    // mean that the packed form cannot be built upon. A failed read ends up here as false too,
    // which is why the error is asked for next.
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
        // With 500 lines in the state row but ranges that add up to 480, the packed form is given
        // up here and finish() ends in packAll().
        m_packedWhole = ranges.next() && ranges.isInteger(0) && ranges.integer(0) == m_packedLines;
        if (ranges.error().isValid())
            return failed(ranges);
        if (!m_packedWhole)
            m_packedLines = 0;
    }
    return true;
}

// Merges the sorted lines into the table one range of days at a time, then brings the packed form
// up to date. All of it runs in the caller's transaction, so after a false answer the caller must
// roll back: rows may already have been written.
bool SalesLineWriter::finish()
{
    if (!m_begun)
        return true; // no line: nothing changed
    if (!prepareMerge())
        return false;
    if (!m_sorter.sort())
        return setAsideFailed();
    // The lines in the table's order; the ones of a file that share the six fields in the order of
    // the file, which gives each its repeat count.
    QByteArray previous;
    qint64 previousDay = 0;
    qint64 repeat = 0;
    QByteArray shared;
    QByteArray key;
    PackedLine line;
    while (m_sorter.next(shared, line)) {
        // Three lines alike in all six fields get the repeats 1, 2 and 3, and the next key starts
        // at 1 again. The check on `repeat` keeps the very first line from being compared with a
        // key that was never set.
        if (repeat > 0 && line.orderDay == previousDay && shared == previous) {
            ++repeat;
        } else {
            repeat = 1;
            // After the swap `previous` holds this line's key and `shared` only the old one, so
            // the full key below must be made from `previous`.
            previous.swap(shared);
            previousDay = line.orderDay;
        }
        line.repeat = repeat;
        keyOf(key, previous, repeat);
        const qint64 range = rangeOf(line.orderDay);
        // The lines come in day order, so a range is entered once and is complete when a line of
        // another range shows up.
        if (!m_range.on || m_range.start != range) {
            if (!endRange() || !beginRange(range))
                return false;
        }
        if (!merge(line, key))
            return false;
    }
    // next() says false at the end and at a fault alike. Without this check a report cut short
    // would pass as a whole one.
    if (m_sorter.failed())
        return setAsideFailed();
    // The waiting lines must be in the table before packFromTable() reads it below, or the ranges
    // packed from it would lack them.
    if (!endRange() || !insertWaiting())
        return false;
    if (!m_texts.savePacked()) {
        m_error = m_texts.error();
        return false;
    }
    if (m_packedWhole) {
        for (const qint64 range : std::as_const(m_changedRanges)) {
            if (!packFromTable("WHERE order_day >= ?1 AND order_day < ?2", range))
                return false;
            // packFromTable() answers true but clears the flag when it meets a row it cannot pack.
            // The other ranges need no work then, as packAll() starts over.
            if (!m_packedWhole)
                break;
        }
    }
    if (!m_packedWhole)
        return packAll();
    sqlite::Statement state;
    if (!state.prepare(m_handle, "UPDATE sales_packed_state SET lines = ?1 WHERE id = 1"))
        return failed(state);
    // Only new lines change the number kept: 1000 lines before and a report with 30 new and 5
    // updated ones give 1030. The reader refuses the packed form when this count and the ranges
    // differ.
    state.bind(1, m_packedLines + qint64(m_counts.newLines));
    return state.run() || failed(state);
}

// Chooses how the range's packed form will be made: straight from the report's lines when the
// table holds none of that range, or from the table afterwards when kept lines are changed or
// joined by new ones. If the packed form is not whole, neither is done here, as packAll() makes
// every range.
bool SalesLineWriter::beginRange(qint64 range)
{
    m_range = RangeInMerge();
    m_range.on = true;
    m_range.start = range;
    if (m_anyKept) {
        m_rangeKept.bind(1, range * kDaysPerRange);
        m_rangeKept.bind(2, range * kDaysPerRange + kDaysPerRange);
        m_range.kept = m_rangeKept.next() && m_rangeKept.integer(0) != 0;
        // A statement must be reset before it can be bound again for the next range.
        m_rangeKept.reset();
        if (m_rangeKept.error().isValid())
            return failed(m_rangeKept);
    }
    // A range the history held no line of is packed from the report's lines as they go in.
    m_range.packedHere = !m_range.kept && m_packedWhole;
    if (m_range.kept && m_packedWhole) {
        // A packed range that does not read back is packed again, whatever the report changes.
        m_rangePacked.bind(1, range);
        const bool there = m_rangePacked.next();
        QList<PackedLine> lines;
        // The unpacked lines serve only as a test and are dropped. The blob belongs to the current
        // row, so this has to come before the reset.
        m_range.changed = !there || !m_rangePacked.isInteger(0)
            || !unpackRange(m_rangePacked.blob(1).data(), int(m_rangePacked.blob(1).size()),
                m_rangePacked.integer(0), lines);
        m_rangePacked.reset();
        if (m_rangePacked.error().isValid())
            return failed(m_rangePacked);
    }
    return true;
}

bool SalesLineWriter::endRange()
{
    if (!m_range.on)
        return true;
    // Cleared first, so that a second call without a new range does nothing.
    m_range.on = false;
    // A range whose lines were all known already is neither written nor noted for packing: its
    // packed form still holds.
    if (m_range.packedHere && m_range.lines > 0) {
        if (!m_putRange.isPrepared()
            && !m_putRange.prepare(m_handle,
                "INSERT OR REPLACE INTO sales_packed (range_start, lines, data) VALUES (?1, ?2, ?3)"))
            return failed(m_putRange);
        m_putRange.bind(1, m_range.start);
        m_putRange.bind(2, m_range.lines);
        m_putRange.bindBlob(3, m_range.data);
        if (!m_putRange.run())
            return failed(m_putRange);
    } else if (m_range.changed) {
        m_changedRanges.append(m_range.start);
    }
    m_range.data.clear();
    return true;
}

// Turns text ids back into texts so that takeLater() can compare the line with the kept one.
// `work` is not filled in; packedOf() does not read it when the result goes back.
bool SalesLineWriter::lineOfPacked(const PackedLine &packed, earnings::SalesLine &line)
{
    const QString *named[7];
    for (int t = 0; t < 7; ++t) {
        named[t] = m_texts.textOf(packed.texts[t]);
        if (!named[t]) {
            m_error = damaged(u"a sales text does not read back as written"_s);
            return false;
        }
    }
    line.orderDate = QDate::fromJulianDay(packed.orderDay);
    line.shipDate = packed.shipped ? QDate::fromJulianDay(packed.shipDay) : QDate();
    line.lineNumber = packed.lineNumber;
    line.orderNumber = packed.orderNumber;
    line.quantity = packed.quantity;
    line.retailPrice = packed.retailPrice;
    line.manufacturingPrice = packed.manufacturingPrice;
    line.artistMargin = packed.artistMargin;
    line.workText = *named[0];
    line.product = *named[1];
    line.fulfilmentCountry = *named[2];
    line.destinationCountry = *named[3];
    line.destinationState = *named[4];
    line.status = *named[5];
    line.currency = *named[6];
    return true;
}

// The way back from lineOfPacked(). The repeat is passed in because a SalesLine does not carry
// one.
bool SalesLineWriter::packedOf(const earnings::SalesLine &line, qint64 repeat, PackedLine &packed)
{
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
    return true;
}

// Takes one report line into the table. A line not found there is counted as new and queued; a
// found one is joined with the stored line and written back only if something changed. The update
// runs at once, while inserts wait for a full batch.
bool SalesLineWriter::merge(const PackedLine &line, const QByteArray &key)
{
    earnings::SalesLine stored;
    bool found = false;
    if (m_range.kept && !lookUp(line.orderDay, key, stored, found))
        return false;
    if (!found) {
        // A report holds each identity once: no line of it is looked for among the ones waiting.
        ++m_counts.newLines;
        if (m_range.packedHere) {
            // The table orders an identity's repeats as text ("#10" before "#2"): such a range is
            // packed from the table after.
            if (line.repeat >= 10) {
                // What was packed so far for this range is not used: endRange() then takes the
                // other branch, notes the range as changed and drops the bytes.
                m_range.packedHere = false;
                m_range.changed = true;
            } else {
                // The first line of a range is packed against day 0 and each later one against the
                // day of the line before it. packFromTable() must use the same bases, or the two
                // would not unpack alike.
                packLine(m_range.data, line, m_range.lines > 0 ? m_range.previousDay : 0);
                m_range.previousDay = line.orderDay;
                ++m_range.lines;
            }
        } else {
            m_range.changed = true;
        }
        // The queued key shares its bytes with `key`. When keyOf() writes the next key it detaches
        // first, so the one waiting here stays as it is.
        m_waiting.append({line, key});
        return m_waiting.size() < kInsertedAtOnce || insertWaiting();
    }
    earnings::SalesLine later;
    if (!lineOfPacked(line, later))
        return false;
    // The same line may be written in the other form of its title ("&quot;" or doubled quotes): the
    // report taken last gives that too, though nothing the sums read has changed.
    const bool sameText = stored.workText == later.workText;
    bool statusKept = false;
    // takeLater() works on `stored` itself, which is then what gets written, so the titles had to
    // be compared before this call.
    const earnings::LineOutcome outcome = earnings::takeLater(stored, later, &statusKept);
    // A line that differs only in the form of its title counts as known, yet it is still written
    // below.
    if (outcome == earnings::LineOutcome::Updated)
        ++m_counts.updated;
    else
        ++m_counts.known;
    if (statusKept)
        ++m_counts.statusKept;
    // A line the report leaves as it was keeps the report that gave it.
    if (outcome != earnings::LineOutcome::Updated && sameText)
        return true;
    m_range.changed = true;
    Pending written {PackedLine(), key};
    if (!packedOf(stored, line.repeat, written.line))
        return false;
    bindLine(m_update.get(), 1, written);
    return step(m_update.get());
}

// Finds the kept line with this key. `found` is false when there is none, which is no error; false
// is returned only for a failed read or a row that does not read back.
bool SalesLineWriter::lookUp(qint64 orderDay, const QByteArray &key, earnings::SalesLine &kept, bool &found)
{
    m_lookup.bind(1, orderDay);
    m_lookup.bindUtf8(2, key);
    found = m_lookup.next();
    // The row's columns can be read only until the reset, so the line is taken out before it.
    const bool readable = !found || lineOf(m_lookup, m_texts, kept);
    m_lookup.reset();
    if (!readable) {
        m_error = damaged(u"a sales line does not read back as written"_s);
        return false;
    }
    return !m_lookup.error().isValid() || failed(m_lookup);
}

// Packs one range, or with a null `where` the whole table, from the rows as they stand. A row that
// cannot be packed is not an error: the answer is true with m_packedWhole cleared, so callers must
// look at both.
bool SalesLineWriter::packFromTable(const char *where, qint64 range)
{
    // The seven text ids stand together in the order of PackedLine::texts, so column 4 + t is text
    // t. This is not the column order that lineOf() reads.
    QByteArray select = "SELECT order_day, identity, line_number, ship_day, work_text_id, product_id, "
                        "fulfilment_country_id, destination_country_id, destination_state_id, status_id, "
                        "currency_id, order_number, quantity, retail_price, manufacturing_price, "
                        "artist_margin FROM sales_lines ";
    if (where)
        select += where;
    select += " ORDER BY order_day, identity";
    sqlite::Statement q;
    if (!q.prepare(m_handle, select.constData()))
        return failed(q);
    if (where) {
        q.bind(1, range * kDaysPerRange);
        q.bind(2, range * kDaysPerRange + kDaysPerRange);
    }
    OwnStatement put;
    const int rc = prepare(
        m_handle, "INSERT OR REPLACE INTO sales_packed (range_start, lines, data) VALUES (?1, ?2, ?3)", put);
    if (rc != SQLITE_OK)
        return sqliteFailed(rc);
    QByteArray data;
    qint64 current = range;
    qint64 inRange = 0;
    qint64 previousDay = 0;
    // Writes the range gathered so far and starts an empty one. With nothing gathered, as at the
    // first row or for an empty table, it reports success without writing.
    const auto putRange = [&] {
        if (inRange == 0)
            return SQLITE_DONE;
        sqlite3_bind_int64(put.get(), 1, current);
        sqlite3_bind_int64(put.get(), 2, inRange);
        // SQLite does not copy the bytes here, so `data` may be cleared only after the step and
        // the reset.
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
            // Column 1 is the identity, which is text, and column 3 the ship day, which may be
            // null. All others must be whole numbers.
            if (c != 1 && !q.isInteger(c) && !(c == 3 && q.isNull(c))) {
                m_packedWhole = false; // a line the history does not write: the read says so
                return true;
            }
        }
        // The table has no column for the repeat, so it is read back out of the identity.
        if (!repeatOf(q.text(1), line.repeat)) {
            m_packedWhole = false;
            return true;
        }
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
        // The first row sets the range, and a row of another range stores the finished one first.
        // putRange() also sets the previous day back to 0, the base of a range's first line.
        if (rangeOf(line.orderDay) != current || inRange == 0) {
            const int step = putRange();
            if (step != SQLITE_DONE)
                return sqliteFailed(step);
            current = rangeOf(line.orderDay);
        }
        packLine(data, line, previousDay);
        previousDay = line.orderDay;
        ++inRange;
    }
    // Asked before the last range is stored, since a read that broke off would leave it with only
    // part of its lines.
    if (q.error().isValid())
        return failed(q);
    // No further row comes to push the last range out.
    const int step = putRange();
    return step == SQLITE_DONE || sqliteFailed(step);
}

// Makes the packed form anew from the table. The state row is removed first and written last,
// since its presence is what tells a reader that the ranges hold every line.
bool SalesLineWriter::packAll()
{
    sqlite::Statement clear;
    if (!clear.prepare(m_handle, "DELETE FROM sales_packed") || !clear.run())
        return failed(clear);
    if (!clear.prepare(m_handle, "DELETE FROM sales_packed_state") || !clear.run())
        return failed(clear);
    m_packedWhole = true;
    if (!packFromTable(nullptr, 0))
        return false;
    // Ranges already stored may stay behind, but without the state row they are not read, and the
    // next report with lines packs everything again.
    if (!m_packedWhole)
        return true; // the state row stays away: the lines are read from the table
    sqlite::Statement count;
    if (!count.prepare(m_handle, "SELECT coalesce(sum(lines), 0) FROM sales_packed") || !count.next())
        return failed(count);
    const qint64 total = count.integer(0);
    if (!clear.prepare(m_handle, "INSERT INTO sales_packed_state (id, format, lines) VALUES (1, ?1, ?2)"))
        return failed(clear);
    clear.bind(1, kPackedFormat);
    clear.bind(2, total);
    return clear.run() || failed(clear);
}

// Finds a text's id, first by the address of its characters and only then by its content. Copies
// of a QString share one buffer, so a reader that hands out the same string again is answered
// without hashing or comparing the text.
bool SalesLineWriter::idOf(int field, const QString &text, qint64 &id)
{
    // The same address and size mean the same text only as long as the entry keeps the text
    // itself, which holds the buffer in place. An entry with a negative id counts as empty.
    const auto sameCopy = [&text](const Recent &recent) {
        return recent.id >= 0 && text.size() == recent.text.size()
            && text.constData() == recent.text.constData();
    };
    Recent &recent = m_recent[field];
    if (sameCopy(recent)) {
        id = recent.id;
        return true;
    }
    // A text last seen in another field, or some lines ago, is found here and becomes this field's
    // latest.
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
    // At 65536 entries the whole table is dropped and filled again. That costs only lookups in
    // m_texts, since the ids come from there.
    if (m_byCopy.size() >= kCopiesKept)
        m_byCopy.clear();
    m_byCopy.insert(text.constData(), recent);
    return true;
}

// Binds the 17 places of one line, with `first` as the place of its identity. For the second row
// of a batch `first` is 18, so its quantity goes to place 30.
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
    // Texts 1 to 5, from product to status, take places 8 to 12. The work text stands before the
    // order number and the currency comes last, so those two are bound apart.
    for (int t = 1; t < 6; ++t)
        sqlite3_bind_int64(statement, at + 7 + t, p.texts[t]);
    sqlite3_bind_int64(statement, at + 13, p.quantity);
    sqlite3_bind_int64(statement, at + 14, p.retailPrice);
    sqlite3_bind_int64(statement, at + 15, p.manufacturingPrice);
    sqlite3_bind_int64(statement, at + 16, p.artistMargin);
    sqlite3_bind_int64(statement, at + 17, p.texts[6]);
}

// Takes the error before the reset, and resets after a failure too, so that the statement can be
// bound again.
bool SalesLineWriter::step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        sqliteFailed(rc);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

// Writes out the waiting lines: a full batch in one statement, a smaller rest line by line, and
// nothing when none wait. The batch statement needs values for all its rows, so it cannot serve a
// rest.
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
    // The statements point into the waiting keys, so the lines may go only after the steps are
    // done. Each place is bound again before the next step.
    m_waiting.clear();
    return true;
}

} // namespace history::sales
