// SPDX-License-Identifier: MIT
#include "savesteps.h"

#include "comparison.h"
#include "text/numberformat.h"

#include <QVariant>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace history::save {

// Turns a scan's table rows into rows of the readings table, inside a transaction that is rolled
// back unless it is committed. A row's count cells are parsed and range-checked, the counts can be
// summed into public and private totals, and ReadingWriter queues the row with its fingerprint. A
// full queue is written with one INSERT, after the addresses in it have been turned into work ids;
// new addresses are added to works on the way. The caller has to call flush() after the last
// add(), or a partly filled batch is never written. Failures come back as false or an empty
// optional, with the reason in an error member or in `why`.
QString cellValue(const QString &cell)
{
    return cell.isNull() ? QString(u""_s) : cell;
}

Transaction::Transaction(const QSqlDatabase &db)
    : m_db(db)
{
}

Transaction::~Transaction()
{
    // Still set when the owner leaves early or a commit failed, so whatever was written since
    // begin() is undone.
    if (m_active)
        QSqlQuery(m_db).exec(u"ROLLBACK"_s);
}

bool Transaction::begin(bool forWriting)
{
    QSqlQuery q(m_db);
    // IMMEDIATE takes SQLite's write lock here, so a competing writer shows up before any work is
    // done; a plain BEGIN takes no lock until the first statement needs one.
    m_active = q.exec(forWriting ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
    m_error = q.lastError();
    return m_active;
}

bool Transaction::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec(u"COMMIT"_s)) {
        // m_active stays set, which leaves the rollback to the destructor.
        m_error = q.lastError();
        return false;
    }
    m_active = false;
    return true;
}

// Sixteen bytes, low half first, each half little-endian whatever the machine, which is the order
// fromBytes() reads. A low of 0x0102 begins 02 01 00.
QByteArray Fingerprint::bytes() const
{
    QByteArray out(16, Qt::Uninitialized);
    qToLittleEndian(low, out.data());
    qToLittleEndian(high, out.data() + 8);
    return out;
}

Fingerprint Fingerprint::fromBytes(const QByteArray &bytes)
{
    Fingerprint f;
    // Too few bytes give the default fingerprint rather than a partial one; bytes past the
    // sixteenth are ignored.
    if (bytes.size() < 16)
        return f;
    for (int i = 0; i < 8; ++i) {
        // Through quint8 first, as a plain char may be signed and 0xFF would then set all the
        // higher bits too. Widened before the shift, which goes up to 56.
        f.low |= quint64(quint8(bytes.at(i))) << (8 * i);
        f.high |= quint64(quint8(bytes.at(8 + i))) << (8 * i);
    }
    return f;
}

Fingerprinter::Fingerprinter()
    : m_hash(QCryptographicHash::Sha256)
{
}

void Fingerprinter::addText(const QString &text)
{
    // The length, in UTF-16 units, keeps neighbouring texts apart: without it "ab" then "c" would
    // give the same bytes as "a" then "bc".
    char length[4];
    qToLittleEndian(quint32(text.size()), length);
    m_buffer.append(length, 4);
    // UTF-16 as it is: two texts that differ anywhere differ here.
    m_buffer.append(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
}

// The order of the texts and the closing privacy byte are part of the result: changing either
// makes new fingerprints differ from those already stored for the same content. Of the 32 bytes of
// SHA-256, fromBytes() keeps the first 16.
Fingerprint Fingerprinter::of(const QString &title, const QString &item, const QString &saleable,
    const QString &sales, const QString &comments, const QString &favourites, const QString &views,
    bool isPrivate)
{
    m_buffer.clear();
    for (const QString *t : {&title, &item, &saleable, &sales, &comments, &favourites, &views})
        addText(*t);
    m_buffer.append(isPrivate ? '\1' : '\0');
    m_hash.reset();
    m_hash.addData(m_buffer);
    return Fingerprint::fromBytes(m_hash.result());
}

// Seq and Page are left out, so a row that differs only in those keeps its fingerprint.
Fingerprint Fingerprinter::of(const StatsTable::Row &row, bool isPrivate)
{
    return of(row[StatsTable::Title], row[StatsTable::Item], row[StatsTable::Saleable],
        row[StatsTable::Sales], row[StatsTable::Comments], row[StatsTable::Favourtings],
        row[StatsTable::Views], isPrivate);
}

// `why` is written only on failure, and must not be null then. The order of kColumns is the order
// in which Counts is filled, so the two change together.
std::optional<Counts> countsOf(const StatsTable::Row &row, QString *why)
{
    static constexpr int kColumns[]
        = {StatsTable::Sales, StatsTable::Comments, StatsTable::Favourtings, StatsTable::Views};
    qint64 values[4] = {};
    for (int k = 0; k < 4; ++k) {
        // Written as a negated "at most" so that a NaN, which fails every comparison, is refused
        // as well; fabs refuses large negative numbers.
        const QString &cell = row[kColumns[k]];
        // Beyond this, a count would not read back as written.
        if (!(std::fabs(text::leadingNumber(cell)) <= double(kMaxCount))) {
            *why = u"the %1 count \"%2\" is more than the history can hold (at most %3)"_s
                       .arg(StatsTable::headerText(kColumns[k]), cell.left(40))
                       .arg(kMaxCount);
            return std::nullopt;
        }
        values[k] = text::leadingCount(cell);
    }
    return Counts {values[0], values[1], values[2], values[3]};
}

bool ScanTotals::add(bool isPrivate, const Counts &c, QString *why)
{
    qint64 &works = isPrivate ? m_info.privateWorks : m_info.publicWorks;
    qint64 &views = isPrivate ? m_info.privateViews : m_info.publicViews;
    qint64 &sales = isPrivate ? m_info.privateSales : m_info.publicSales;
    // All sums go into temporaries first, so a refused work leaves the totals as they were. The
    // combined sums are checked too: 5e18 public and 5e18 private views each fit 64 bits, but
    // their 1e19 together does not.
    qint64 allViews = 0, allSales = 0;
    qint64 newViews = 0, newSales = 0;
    if (__builtin_add_overflow(views, c.views, &newViews) || __builtin_add_overflow(sales, c.sales, &newSales)
        || __builtin_add_overflow(m_allViews, c.views, &allViews)
        || __builtin_add_overflow(m_allSales, c.sales, &allSales)) {
        *why = u"the views or sales of the works up to here add up to more than the history can hold"_s;
        return false;
    }
    ++works;
    views = newViews;
    sales = newSales;
    m_allViews = allViews;
    m_allSales = allSales;
    return true;
}
// Sets the six totals only; the other fields of `info` keep their values.
void ScanTotals::copyTo(ScanInfo &info) const
{
    info.publicWorks = m_info.publicWorks;
    info.publicViews = m_info.publicViews;
    info.publicSales = m_info.publicSales;
    info.privateWorks = m_info.privateWorks;
    info.privateViews = m_info.privateViews;
    info.privateSales = m_info.privateSales;
}

ReadingWriter::ReadingWriter(const QSqlDatabase &db, qint64 scanId)
    : m_db(db)
    , m_scanId(scanId)
    , m_fullBatch(db)
    , m_lookup(db)
{
    m_batch.reserve(kBatch);
}

// A workId of 0 means not known yet: the address is kept and resolved in flush(). A fingerprint
// passed in is stored as given. True may only mean that the row is queued, and false may concern
// rows added earlier.
bool ReadingWriter::add(const StatsTable::Row &row, qint64 readingId, qsizetype position, bool isPrivate,
    const Counts &counts, qint64 workId, std::optional<Fingerprint> fingerprint)
{
    m_batch.append({row, workId ? QString() : workAddress(row[StatsTable::Item]), readingId, position,
        isPrivate, counts, workId, fingerprint ? *fingerprint : m_fingerprints.of(row, isPrivate)});
    return m_batch.size() < kBatch || flush();
}

bool ReadingWriter::flush()
{
    if (m_batch.isEmpty())
        return true;
    if (!resolveWorks())
        return false;
    QSqlQuery lastBatch(m_db);
    // The full-size statement is prepared once and reused; a shorter batch needs its own, with as
    // many value groups as it has rows.
    const bool full = m_batch.size() == kBatch;
    if (full && !m_fullPrepared) {
        if (!m_fullBatch.prepare(insertSql(kBatch))) {
            m_error = m_fullBatch.lastError();
            return false;
        }
        m_fullPrepared = true;
    }
    QSqlQuery &insert = full ? m_fullBatch : lastBatch;
    if (!full && !insert.prepare(insertSql(m_batch.size()))) {
        m_error = insert.lastError();
        return false;
    }
    for (qsizetype k = 0; k < m_batch.size(); ++k) {
        const Pending &p = m_batch.at(k);
        const StatsTable::Row &r = p.row;
        // Places are numbered through the whole statement. With 19 to a row, the second row starts
        // at 19 and its fingerprint is at 37; the column list, the question marks and these
        // offsets must stay in step.
        const int b = int(k) * kFields;
        insert.bindValue(b + 0, p.readingId);
        insert.bindValue(b + 1, m_scanId);
        insert.bindValue(b + 2, qint64(p.position));
        insert.bindValue(b + 3, p.workId ? p.workId : m_workIds.value(p.address));
        insert.bindValue(b + 4, cellValue(r[StatsTable::Seq]));
        // Qt binds a null QString as SQL NULL, so cellValue() turns it into an empty text first.
        insert.bindValue(b + 5, cellValue(r[StatsTable::Title]));
        insert.bindValue(b + 6, cellValue(r[StatsTable::Page]));
        insert.bindValue(b + 7, cellValue(r[StatsTable::Item]));
        insert.bindValue(b + 8, cellValue(r[StatsTable::Saleable]));
        insert.bindValue(b + 9, int(p.isPrivate));
        insert.bindValue(b + 10, p.counts.sales);
        insert.bindValue(b + 11, cellValue(r[StatsTable::Sales]));
        insert.bindValue(b + 12, p.counts.comments);
        insert.bindValue(b + 13, cellValue(r[StatsTable::Comments]));
        insert.bindValue(b + 14, p.counts.favourites);
        insert.bindValue(b + 15, cellValue(r[StatsTable::Favourtings]));
        insert.bindValue(b + 16, p.counts.views);
        insert.bindValue(b + 17, cellValue(r[StatsTable::Views]));
        insert.bindValue(b + 18, p.fingerprint.bytes());
    }
    // The values are bound by now, so the queue can go. It goes even if the INSERT fails: another
    // flush() would not retry these rows.
    m_batch.clear();
    m_workIds.clear();
    if (!insert.exec()) {
        m_error = insert.lastError();
        return false;
    }
    return true;
}

QString ReadingWriter::insertSql(qsizetype rowsInBatch)
{
    QString sql = u"INSERT INTO readings (id, scan_id, position, work_id, seq, title, page, item, saleable, "
                  "private, sales, sales_text, comments, comments_text, favourites, favourites_text, "
                  "views, views_text, fingerprint) VALUES "_s;
    for (qsizetype i = 0; i < rowsInBatch; ++i)
        sql += i == 0 ? u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s
                      : u",(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s;
    return sql;
}

// The ids of the batch's works, adding the ones the history has not seen: they go in together,
// then are looked up as the others were.
bool ReadingWriter::resolveWorks()
{
    QStringList addresses;
    addresses.reserve(m_batch.size());
    for (const Pending &p : std::as_const(m_batch)) {
        // The 0 marks an address as asked for, so one that several rows share is looked up and
        // added once.
        if (p.workId == 0 && !m_workIds.contains(p.address)) {
            m_workIds.insert(p.address, 0);
            addresses.append(p.address);
        }
    }
    if (addresses.isEmpty())
        return true;
    if (!lookUp(addresses))
        return false;
    QStringList missing;
    for (const QString &address : std::as_const(addresses)) {
        // Still 0 after the lookup: works has no row for it.
        if (m_workIds.value(address) == 0)
            missing.append(address);
    }
    if (missing.isEmpty())
        return true;
    QString sql = u"INSERT INTO works (address) VALUES "_s;
    for (qsizetype i = 0; i < missing.size(); ++i)
        sql += i == 0 ? u"(?)"_s : u",(?)"_s;
    QSqlQuery add(m_db);
    if (!add.prepare(sql)) {
        m_error = add.lastError();
        return false;
    }
    for (qsizetype i = 0; i < missing.size(); ++i)
        add.bindValue(int(i), cellValue(missing.at(i)));
    if (!add.exec()) {
        m_error = add.lastError();
        return false;
    }
    // The INSERT gives no ids back for its rows, so a second lookup fetches them.
    return lookUp(missing);
}

// One statement for up to a batch of addresses; the places left over match nothing.
bool ReadingWriter::lookUp(const QStringList &addresses)
{
    if (!m_lookupPrepared) {
        QString sql = u"SELECT address, id FROM works WHERE address IN ("_s;
        for (qsizetype i = 0; i < kBatch; ++i)
            sql += i == 0 ? u"?"_s : u",?"_s;
        sql += u')';
        // Rows are read once in order, so Qt need not cache them; this has to be set before the
        // query runs.
        m_lookup.setForwardOnly(true);
        if (!m_lookup.prepare(sql)) {
            m_error = m_lookup.lastError();
            return false;
        }
        m_lookupPrepared = true;
    }
    // Each place is bound again on every call, or addresses of the previous batch would still
    // match. The spare ones get NULL, which equals nothing in SQL.
    for (qsizetype i = 0; i < kBatch; ++i)
        m_lookup.bindValue(int(i), i < addresses.size() ? QVariant(cellValue(addresses.at(i))) : QVariant());
    if (!m_lookup.exec()) {
        m_error = m_lookup.lastError();
        return false;
    }
    while (m_lookup.next())
        m_workIds.insert(m_lookup.value(0).toString(), m_lookup.value(1).toLongLong());
    // next() returns false at the end and on an error alike; only lastError() tells them apart.
    if (m_lookup.lastError().isValid()) {
        m_error = m_lookup.lastError();
        return false;
    }
    // Lets go of the result but keeps the statement prepared for the next batch.
    m_lookup.finish();
    return true;
}

} // namespace history::save
