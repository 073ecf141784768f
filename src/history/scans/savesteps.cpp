// SPDX-License-Identifier: MIT
#include "savesteps.h"

#include "history/scans/comparison.h"
#include "history/store/storefault.h"
#include "text/numberformat.h"

#include <QVariant>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <sqlite3.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
// The code under this switch needs cpuid.h, the SHA intrinsics and the target attribute, hence the
// compiler test. Without it sha256() goes through QCryptographicHash alone.
#define TALLYWICK_SHA_EXTENSIONS 1
#endif

using namespace Qt::StringLiterals;

namespace history::save {

namespace {

#ifdef TALLYWICK_SHA_EXTENSIONS

bool hasShaExtensions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // SSSE3 and SSE4.1 besides the SHA instructions themselves.
    const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
    // The second query overwrites all four registers, so the SSE bits are kept in `sse` first.
    // Both queries return 0 on a processor that lacks the leaf, which counts as no support.
    if (!sse || !__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_SHA) != 0;
}

// _mm_load_si128 in compressBlocks() reads four of these at a time and faults on an address that
// is not a multiple of 16, so the alignment has to stay.
alignas(16) constexpr quint32 kRound[64]
    = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// SHA-256's compression of `blocks` 64-byte blocks with the processor's SHA instructions.
__attribute__((target("sha,ssse3,sse4.1"))) void compressBlocks(
    quint32 state[8], const unsigned char *data, qsizetype blocks)
{
    // Big-endian words of the message into the lanes.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The SHA instructions want the eight state words split as ABEF and CDGH, not in their order
    // in memory. The lane names here run from the highest lane to the lowest. With `blocks` at 0
    // the words are only rearranged and put back, so the state stays as it was.
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
    tmp = _mm_shuffle_epi32(tmp, 0xB1); // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B); // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0); // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = state0, cdgh = state1;
        __m128i w[4];
        // Sixteen groups of four rounds. `w` is a ring of the last sixteen message words: from the
        // fifth group on, w[g % 4] holds the oldest four and is overwritten with the next four.
        for (qsizetype g = 0; g < 16; ++g) {
            __m128i &now = w[g % 4];
            if (g < 4) {
                now = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * g)), byteSwap);
            } else {
                // W[t-16] + s0(W[t-15]) + W[t-7], then + s1(W[t-2]).
                const __m128i &last = w[(g + 3) % 4];
                // For g = 4, `now` holds words 0 to 3 and `last` words 12 to 15. The alignr picks
                // words 9 to 12, the W[t-7] of words 16 to 19. Words 18 and 19 depend on 16 and
                // 17, which msg2 resolves itself.
                __m128i next = _mm_sha256msg1_epu32(now, w[(g + 1) % 4]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(last, w[(g + 2) % 4], 4));
                now = _mm_sha256msg2_epu32(next, last);
            }
            __m128i msg
                = _mm_add_epi32(now, _mm_load_si128(reinterpret_cast<const __m128i *>(kRound + 4 * g)));
            // One instruction does two rounds, with the two low lanes of `msg`; the shuffle then
            // brings down the other two. After two rounds the old ABEF is the new CDGH, so the
            // variables swap roles, and the second call swaps them back.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
        }
        // The state from before the block is added in, so `abef` and `cdgh` must be taken before
        // the rounds change it.
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B); // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1); // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8); // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), state1);
}

// May run only where hasShaExtensions() is true; elsewhere the instructions are illegal. `data`
// can be empty: no whole block is compressed then, and the tail alone makes the digest.
void shaExtensions(QByteArrayView data, unsigned char out[32])
{
    quint32 state[8]
        = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype whole = data.size() / 64;
    compressBlocks(state, bytes, whole);
    // The rest, the 0x80 byte, the zeros and the length in bits: one block or two.
    unsigned char tail[128] = {};
    const qsizetype rest = data.size() - whole * 64;
    // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
    if (rest > 0)
        std::memcpy(tail, bytes + whole * 64, size_t(rest));
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the rest: 55 + 1 + 8 = 64 fills one
    // block exactly, while a rest of 56 needs 65 bytes and so a second block.
    const qsizetype tailSize = rest < 56 ? 64 : 128;
    qToBigEndian(quint64(data.size()) * 8, tail + tailSize - 8);
    compressBlocks(state, tail, tailSize / 64);
    for (qsizetype i = 0; i < 8; ++i)
        qToBigEndian(state[i], out + 4 * i);
}

#endif

} // namespace

// `out` must have room for 32 bytes. Both ways give the same digest, so fingerprints made on
// different machines can be compared. The processor is asked once, at the first call.
void sha256(QByteArrayView data, unsigned char out[32])
{
#ifdef TALLYWICK_SHA_EXTENSIONS
    static const bool withExtensions = hasShaExtensions();
    if (withExtensions) {
        shaExtensions(data, out);
        return;
    }
#endif
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    std::memcpy(out, digest.constData(), 32);
}

QByteArray sha256(QByteArrayView data)
{
    QByteArray out(32, Qt::Uninitialized);
    sha256(data, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// Null and empty strings compare equal in Qt, but isNull() tells them apart; the result here is
// never null.
QString cellValue(const QString &cell)
{
    return cell.isNull() ? QString(u""_s) : cell;
}

// Low half first, each half little-endian whatever the host's byte order. fromBytes() and
// ReadingWriter::add() rely on this same layout.
QByteArray Fingerprint::bytes() const
{
    QByteArray out(16, Qt::Uninitialized);
    qToLittleEndian(low, out.data());
    qToLittleEndian(high, out.data() + 8);
    return out;
}

Fingerprint Fingerprint::fromBytes(QByteArrayView bytes)
{
    Fingerprint f;
    // Too few bytes give a default Fingerprint rather than an error; bytes after the sixteenth are
    // ignored.
    if (bytes.size() < 16)
        return f;
    for (int i = 0; i < 8; ++i) {
        // The cast to quint8 comes first because char may be signed: a byte of 0x80 or more would
        // otherwise widen to a negative number and set all the higher bits too.
        f.low |= quint64(quint8(bytes.at(i))) << (8 * i);
        f.high |= quint64(quint8(bytes.at(8 + i))) << (8 * i);
    }
    return f;
}

// The length in front keeps neighbouring texts apart: "ab", "c" and "a", "bc" would otherwise give
// the same bytes. It counts UTF-16 units, so "ab" adds 4 bytes of length, holding 2, and 4 of
// text. A null text counts as an empty one.
void Fingerprinter::addText(const QString &text)
{
    char length[4];
    qToLittleEndian(quint32(text.size()), length);
    m_buffer.append(length, 4);
    // UTF-16 as it is: two texts that differ anywhere differ here.
    m_buffer.append(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
}

// The sequence number and the page are not part of the fingerprint, so a work that only moved in
// the table keeps its own. Changing the order or the set of texts changes every fingerprint, and
// stored ones would no longer match.
Fingerprint Fingerprinter::of(const QString &title, const QString &item, const QString &saleable,
    const QString &sales, const QString &comments, const QString &favourites, const QString &views,
    bool isPrivate)
{
    m_buffer.clear();
    for (const QString *t : {&title, &item, &saleable, &sales, &comments, &favourites, &views})
        addText(*t);
    m_buffer.append(isPrivate ? '\1' : '\0');
    unsigned char digest[32];
    sha256(m_buffer, digest);
    // The first half of the digest is kept, as the two 64-bit halves of the fingerprint.
    return Fingerprint::fromBytes(QByteArrayView(digest, 16));
}

Fingerprint Fingerprinter::of(const StatsTable::Row &row, bool isPrivate)
{
    return of(row[StatsTable::Title], row[StatsTable::Item], row[StatsTable::Saleable],
        row[StatsTable::Sales], row[StatsTable::Comments], row[StatsTable::Favourtings],
        row[StatsTable::Views], isPrivate);
}

namespace {

// The order is that of `cells` and of the fields of Counts as countsOf() fills them; the three
// must change together.
constexpr int kCountColumns[]
    = {StatsTable::Sales, StatsTable::Comments, StatsTable::Favourtings, StatsTable::Views};

// One count cell's text, as leadingCount() makes of it; none, with why, beyond what the history holds.
std::optional<qint64> countOfText(QStringView cell, int column, QString *why)
{
    // The test below is written as a negation so that a NaN, which fails every comparison, is
    // refused as well. Negative values within the bound pass.
    const double value = text::leadingNumber(cell);
    // Beyond this, a count would not read back as written.
    if (!(std::fabs(value) <= double(kMaxCount))) {
        *why = u"the %1 count \"%2\" is more than the history can hold (at most %3)"_s
                   .arg(StatsTable::headerText(column), cell.left(40))
                   .arg(kMaxCount);
        return std::nullopt;
    }
    // Within these bounds, the nearest whole number.
    return qint64(std::nearbyint(value));
}

} // namespace

// Stops at the first cell that cannot be held. `why` is written only then, but must point to a
// string.
std::optional<Counts> countsOf(
    QStringView sales, QStringView comments, QStringView favourites, QStringView views, QString *why)
{
    const QStringView cells[] = {sales, comments, favourites, views};
    qint64 values[4] = {};
    for (int k = 0; k < 4; ++k) {
        const std::optional<qint64> n = countOfText(cells[k], kCountColumns[k], why);
        if (!n)
            return std::nullopt;
        values[k] = *n;
    }
    return Counts {values[0], values[1], values[2], values[3]};
}

std::optional<Counts> countsOf(const StatsTable::Rows &rows, qsizetype row, QString *why)
{
    qint64 values[4] = {};
    // Outlives the view that cellView() returns, and each view is used up before the next cell
    // reuses the string.
    QString scratch;
    for (int k = 0; k < 4; ++k) {
        // A packed number is never beyond what the history holds; a cell kept as text is read as text.
        std::optional<qint64> n = rows.count(row, kCountColumns[k]);
        if (!n)
            n = countOfText(rows.cellView(row, kCountColumns[k], scratch), kCountColumns[k], why);
        if (!n)
            return std::nullopt;
        values[k] = *n;
    }
    return Counts {values[0], values[1], values[2], values[3]};
}

std::optional<Counts> countsOf(const StatsTable::Row &row, QString *why)
{
    return countsOf(row[StatsTable::Sales], row[StatsTable::Comments], row[StatsTable::Favourtings],
        row[StatsTable::Views], why);
}

// All or nothing: the sums go into locals first, so a refused work leaves the totals as they were.
bool ScanTotals::add(bool isPrivate, const Counts &c, QString *why)
{
    qint64 &works = isPrivate ? m_info.privateWorks : m_info.publicWorks;
    qint64 &views = isPrivate ? m_info.privateViews : m_info.publicViews;
    qint64 &sales = isPrivate ? m_info.privateSales : m_info.publicSales;
    qint64 allViews = 0, allSales = 0;
    qint64 newViews = 0, newSales = 0;
    // The sums over public and private works together are checked too: 5e18 public and 5e18
    // private views each fit in 64 bits, but their total of 1e19 does not.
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
// Sets these six fields and leaves the rest of `info` alone.
void ScanTotals::copyTo(ScanInfo &info) const
{
    info.publicWorks = m_info.publicWorks;
    info.publicViews = m_info.publicViews;
    info.publicSales = m_info.publicSales;
    info.privateWorks = m_info.privateWorks;
    info.privateViews = m_info.privateViews;
    info.privateSales = m_info.privateSales;
}

// Statements are prepared at the first add(), not here. The connection must stay open for as long
// as the writer is used.
ReadingWriter::ReadingWriter(const QSqlDatabase &db, qint64 scanId)
    : m_handle(sqlite::handleOf(db))
    , m_scanId(scanId)
{
}

// Returns false so that a caller can record the error and leave in one statement.
bool ReadingWriter::failed(const sqlite::Statement &statement)
{
    m_error = statement.error();
    return false;
}

bool ReadingWriter::failed(const QString &why)
{
    m_error = damaged(why);
    return false;
}

bool ReadingWriter::prepare()
{
    // The nineteen columns are bound by number in add(); a column added or moved here shifts the
    // numbers there.
    if (!m_insert.prepare(m_handle,
            "INSERT INTO readings (id, scan_id, position, work_id, seq, title, page, item, saleable, "
            "private, sales, sales_text, comments, comments_text, favourites, favourites_text, views, "
            "views_text, fingerprint) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))
        return failed(m_insert);
    if (!m_findWork.prepare(m_handle, "SELECT id FROM works WHERE address = ?"))
        return failed(m_findWork);
    if (!m_addWork.prepare(
            m_handle, "INSERT INTO works (address) VALUES (?) ON CONFLICT (address) DO NOTHING"))
        return failed(m_addWork);
    // Set only once all three statements are ready, so after a failure the next add() tries again.
    m_prepared = true;
    return true;
}

// The work's id, adding the work when the history has not seen it: most works a save meets that the
// scan before did not read are new ones.
bool ReadingWriter::workOf(const QString &address, qint64 *workId)
{
    m_addWork.bind(1, address);
    if (!m_addWork.run())
        return failed(m_addWork);
    // Zero changes means the address was already there. This must be read before another statement
    // writes on the connection, and the last insert id counts only when a row went in: after a
    // conflict it would still be that of an earlier insert.
    if (sqlite3_changes(m_handle) > 0) {
        *workId = m_addWork.lastInsertId();
        return true;
    }
    m_findWork.bind(1, address);
    const bool found = m_findWork.next();
    *workId = found ? m_findWork.integer(0) : 0;
    // Ends the select once its id has been read, so that it does not stay open on the connection
    // between works.
    m_findWork.reset();
    if (found)
        return true;
    // A conflict on insert followed by an empty search contradicts itself, so it is reported as
    // damage, apart from an error of the search itself.
    return m_findWork.error().isValid()
        ? failed(m_findWork)
        : failed(u"the work %1 is neither new nor in the history"_s.arg(address));
}

// A `workId` of 0 means not known, and the work is then looked up or added. A `fingerprint` passed
// in is stored unchecked, so it must be that of this row and this `isPrivate`.
bool ReadingWriter::add(const StatsTable::Row &row, qint64 readingId, qsizetype position, bool isPrivate,
    const Counts &counts, qint64 workId, std::optional<Fingerprint> fingerprint)
{
    if (!m_prepared && !prepare())
        return false;
    if (workId == 0 && !workOf(workAddress(row[StatsTable::Item]), &workId))
        return false;
    const Fingerprint f = fingerprint ? *fingerprint : m_fingerprints.of(row, isPrivate);
    // Lives until the end of the function, past q.run(), so the blob bound to it stays valid while
    // the insert runs.
    char fingerprintBytes[16];
    qToLittleEndian(f.low, fingerprintBytes);
    qToLittleEndian(f.high, fingerprintBytes + 8);
    sqlite::Statement &q = m_insert;
    // A null cell binds as the empty text it reads as.
    q.bind(1, readingId);
    q.bind(2, m_scanId);
    q.bind(3, qint64(position));
    q.bind(4, workId);
    q.bind(5, row[StatsTable::Seq]);
    q.bind(6, row[StatsTable::Title]);
    q.bind(7, row[StatsTable::Page]);
    q.bind(8, row[StatsTable::Item]);
    q.bind(9, row[StatsTable::Saleable]);
    q.bind(10, qint64(isPrivate));
    // Each count is stored twice: as the number, and as the text of its cell, which may hold more
    // than the number.
    q.bind(11, counts.sales);
    q.bind(12, row[StatsTable::Sales]);
    q.bind(13, counts.comments);
    q.bind(14, row[StatsTable::Comments]);
    q.bind(15, counts.favourites);
    q.bind(16, row[StatsTable::Favourtings]);
    q.bind(17, counts.views);
    q.bind(18, row[StatsTable::Views]);
    q.bindBlob(19, QByteArrayView(fingerprintBytes, 16));
    return q.run() || failed(q);
}

} // namespace history::save
