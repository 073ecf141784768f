// SPDX-License-Identifier: MIT
#include "linesorter.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace history::sales {

namespace {

// Each line held or written: the sizes of its key and of its packed form, then the two. Only this
// program reads them back, in the same run.
struct RecordHead
{
    // Both sizes are 32 bits wide; add() refuses a line that could take the arena past that range
    // before it casts to them.
    quint32 keySize;
    quint32 packedSize;
};

// Two 32-bit sizes make 8 bytes, so a record with a key of 20 bytes and a packed form of 30 takes
// 58.
constexpr qsizetype kHeadSize = qsizetype(sizeof(RecordHead));
// What a run's reader takes from the file at a time.
constexpr qsizetype kReadAtOnce = qsizetype(256) << 10;

// Orders by day, then by the key's bytes as unsigned values, then the shorter key first: "ab"
// comes before "abc". Equal lines give false both ways round, which the sort and the heap require
// and which runLater() uses to recognise a tie.
bool linesBefore(qint64 dayA, QByteArrayView keyA, qint64 dayB, QByteArrayView keyB)
{
    if (dayA != dayB)
        return dayA < dayB;
    const qsizetype common = std::min(keyA.size(), keyB.size());
    // An empty view may have a null pointer, which memcmp must not be given even for a length of
    // zero.
    const int c = common > 0 ? std::memcmp(keyA.data(), keyB.data(), size_t(common)) : 0;
    return c < 0 || (c == 0 && keyA.size() < keyB.size());
}

// Copied into `out`'s own room, which a key of the same size or less uses again.
void copyInto(QByteArray &out, QByteArrayView bytes)
{
    out.resize(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(out.data(), bytes.data(), size_t(bytes.size()));
}

// A new Unpacker counts days from 0, which matches the 0 that add() gives packLine(). Bytes left
// over after the line count as damage, as does a line that ends too soon.
bool unpackOne(const char *data, qsizetype size, PackedLine &line)
{
    Unpacker unpacker(data, int(size));
    return unpacker.next(line) && unpacker.atEnd();
}

} // namespace

// One run on disk, read a buffer at a time; its current line is the one the merge compares.
class LineSorter::RunReader
{
public:
    // The readers share one file and keep their own offsets into it, so the file must outlive
    // them.
    RunReader(QTemporaryFile &file, const Run &run)
        : m_file(file)
        , m_at(run.start)
        , m_end(run.end)
    {
    }

    // The run's next line into key() and line(); false at its end or on a fault (damaged()).
    bool advance()
    {
        // At a clean end of the run nothing is left in the buffer and fill() returns false without
        // marking damage.
        if (!fill(kHeadSize))
            return false;
        RecordHead head;
        // Records follow one another without padding, so a head can lie at any address and is
        // copied out, not read through a cast pointer.
        std::memcpy(&head, m_buffer.constData() + m_used, sizeof head);
        const qsizetype size = kHeadSize + qsizetype(head.keySize) + qsizetype(head.packedSize);
        if (!fill(size)) {
            m_damaged = true;
            return false;
        }
        // Taken only after the second fill(), which may shift or reallocate the buffer.
        const char *record = m_buffer.constData() + m_used;
        copyInto(m_key, QByteArrayView(record + kHeadSize, qsizetype(head.keySize)));
        if (!unpackOne(record + kHeadSize + head.keySize, qsizetype(head.packedSize), m_line)) {
            m_damaged = true;
            return false;
        }
        m_used += size;
        return true;
    }

    const QByteArray &key() const { return m_key; }
    const PackedLine &line() const { return m_line; }
    bool damaged() const { return m_damaged; }

private:
    // At least `size` bytes of the run from m_used on in the buffer, unless the run ends first.
    bool fill(qsizetype size)
    {
        const qsizetype held = m_buffer.size() - m_used;
        if (held >= size)
            return true;
        if (m_at >= m_end) {
            // No bytes left is the proper end of a run; a few left, but fewer than asked for,
            // means a record was cut off.
            m_damaged = held > 0;
            return false;
        }
        m_buffer.remove(0, m_used);
        m_used = 0;
        // Reads 256 KiB ahead, or more when one record needs it, but never past the run's end,
        // where the next run's records begin. With 8 bytes held and 58 wanted, it asks for 262144
        // and not for 50.
        const qsizetype want = std::min<qint64>(std::max(size - held, kReadAtOnce), m_end - m_at);
        m_buffer.resize(held + want);
        // The seek is needed on every read, since another run's reader may have moved the shared
        // file's position.
        if (!m_file.seek(m_at) || m_file.read(m_buffer.data() + held, want) != want) {
            m_damaged = true;
            return false;
        }
        m_at += want;
        return m_buffer.size() >= size || (m_damaged = true, false);
    }

    QTemporaryFile &m_file;
    qint64 m_at;
    qint64 m_end;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    QByteArray m_key;
    PackedLine m_line;
    bool m_damaged = false;
};

// A tiny bound still works, because add() spills only when something is held: each line then
// becomes its own run.
LineSorter::LineSorter(qsizetype bound)
    : m_bound(std::max<qsizetype>(bound, 1))
{
}

// Defined here because the header only declares RunReader, and the vector of readers needs it
// complete.
LineSorter::~LineSorter() = default;

// Keeps the first reason, and returns false so that callers can return its result. failed() goes
// by the text, so `why` must not be empty.
bool LineSorter::fail(const QString &why)
{
    if (m_errorString.isEmpty())
        m_errorString = why;
    return false;
}

// The view points into the arena and is void once the arena grows or is cleared.
QByteArrayView LineSorter::keyOf(const Entry &entry) const
{
    return QByteArrayView(m_arena.constData() + entry.offset + kHeadSize, qsizetype(entry.keySize));
}

bool LineSorter::add(QByteArrayView shared, const PackedLine &line)
{
    if (failed())
        return false;
    // A line's packed form takes 180 bytes at most.
    const qsizetype size = kHeadSize + shared.size() + 180;
    // Spills before the line goes in, reckoning with its largest size. For a key of 40 bytes that
    // is 8 + 40 + 180 = 228, so with the default bound of 33554432 the spill comes once the arena
    // holds more than 33554204. A line larger than the bound is held alone.
    if (!m_held.empty() && m_arena.size() + size > m_bound && !spill())
        return false;
    if (m_arena.size() + size > qsizetype(std::numeric_limits<quint32>::max()))
        return fail(u"a sales line is too long to be taken in"_s);
    const Entry entry {line.orderDay, quint32(m_arena.size()), quint32(shared.size())};
    // The packed size is not known until the line is packed, so 0 holds its place until then.
    RecordHead head {quint32(shared.size()), 0};
    m_arena.append(reinterpret_cast<const char *>(&head), kHeadSize);
    m_arena.append(shared.data(), shared.size());
    const qsizetype packedAt = m_arena.size();
    // Packed against day 0, not the line before, because sorting will part it from its neighbours.
    packLine(m_arena, line, 0);
    head.packedSize = quint32(m_arena.size() - packedAt);
    std::memcpy(m_arena.data() + entry.offset, &head, sizeof head);
    // Comparing with the last entry alone is enough while all before it are in order. An equal
    // line keeps the order. This has to come before push_back(), while back() is still the
    // previous line.
    if (m_heldInOrder && !m_held.empty()) {
        const Entry &last = m_held.back();
        m_heldInOrder = !linesBefore(entry.day, keyOf(entry), last.day, keyOf(last));
    }
    m_held.push_back(entry);
    return true;
}

void LineSorter::sortHeld()
{
    // A report in the table's order, the usual case, is kept as it came.
    if (!m_heldInOrder) {
        // Only the small entries move, the records stay put in the arena. The sort must be stable
        // to keep lines of the same day and key in file order.
        std::stable_sort(m_held.begin(), m_held.end(),
            [this](const Entry &a, const Entry &b) { return linesBefore(a.day, keyOf(a), b.day, keyOf(b)); });
    }
    // Also right for the next batch, which starts empty after a spill.
    m_heldInOrder = true;
}

bool LineSorter::spill()
{
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(u"tallywick-sales-XXXXXX"_s));
        if (!m_file->open())
            return fail(u"the lines of the report could not be set aside in %1: %2"_s.arg(
                QDir::tempPath(), m_file->errorString()));
    }
    sortHeld();
    // Each run is appended where the file ends, so runs lie one after the other in the order their
    // lines came.
    const qint64 start = m_file->size();
    if (!m_file->seek(start))
        return fail(m_file->errorString());
    QByteArray block;
    block.reserve(kReadAtOnce + 4096);
    for (const Entry &entry : m_held) {
        RecordHead head;
        std::memcpy(&head, m_arena.constData() + entry.offset, sizeof head);
        block.append(m_arena.constData() + entry.offset,
            kHeadSize + qsizetype(head.keySize) + qsizetype(head.packedSize));
        if (block.size() >= kReadAtOnce) {
            if (m_file->write(block) != block.size())
                return fail(
                    u"the lines of the report could not be set aside: %1"_s.arg(m_file->errorString()));
            block.clear();
        }
    }
    // The last block may be empty, which writes 0 bytes and passes. The flush comes before size()
    // is taken as the run's end.
    if (m_file->write(block) != block.size() || !m_file->flush())
        return fail(u"the lines of the report could not be set aside: %1"_s.arg(m_file->errorString()));
    m_runs.append({start, m_file->size()});
    m_held.clear();
    m_arena.clear();
    m_arena.squeeze();
    return true;
}

// The standard heap keeps its greatest element on top, so asking which run is later brings the
// earliest line there. On a tie between runs 0 and 2, run 2 counts as later and run 0 is read
// first.
bool LineSorter::runLater(int a, int b) const
{
    const RunReader &x = *m_readers.at(size_t(a));
    const RunReader &y = *m_readers.at(size_t(b));
    if (linesBefore(y.line().orderDay, y.key(), x.line().orderDay, x.key()))
        return true;
    // The same day and key: the earlier run holds the earlier line of the file.
    return !linesBefore(x.line().orderDay, x.key(), y.line().orderDay, y.key()) && a > b;
}

// Meant to be called once. Without a spill the lines are served from memory; otherwise each run
// gets a reader, and the heap holds the numbers of those that have a line.
bool LineSorter::sort()
{
    if (failed())
        return false;
    m_sorted = true;
    if (m_runs.isEmpty()) {
        sortHeld();
        m_nextHeld = 0;
        return true;
    }
    // What is held becomes the last run: every line is then read the one way.
    if (!m_held.empty() && !spill())
        return false;
    // The swap gives the vector's memory back, which clear() would not; the merge needs only the
    // readers' buffers.
    std::vector<Entry>().swap(m_held);
    m_arena = QByteArray();
    for (const Run &run : std::as_const(m_runs)) {
        m_readers.push_back(std::make_unique<RunReader>(*m_file, run));
        // A reader's index equals its run's number, which the tie rule in runLater() depends on.
        const int index = int(m_readers.size()) - 1;
        // The first line has to be loaded before the heap is built, since its comparison looks at
        // each reader's current line.
        if (m_readers.back()->advance())
            m_heap.push_back(index);
        else if (m_readers.back()->damaged())
            return fail(u"the lines set aside do not read back"_s);
    }
    const auto later = [this](int a, int b) { return runLater(a, b); };
    std::make_heap(m_heap.begin(), m_heap.end(), later);
    return true;
}

bool LineSorter::next(QByteArray &shared, PackedLine &line)
{
    if (!m_sorted || failed())
        return false;
    // No readers means nothing was spilled, so the entries are walked in place.
    if (m_readers.empty()) {
        if (m_nextHeld >= m_held.size())
            return false;
        const Entry &entry = m_held.at(m_nextHeld++);
        RecordHead head;
        std::memcpy(&head, m_arena.constData() + entry.offset, sizeof head);
        copyInto(shared, keyOf(entry));
        if (!unpackOne(m_arena.constData() + entry.offset + kHeadSize + head.keySize,
                qsizetype(head.packedSize), line))
            return fail(u"the lines set aside do not read back"_s);
        return true;
    }
    if (m_heap.empty())
        return false;
    const auto later = [this](int a, int b) { return runLater(a, b); };
    // Moves the earliest run's index to the back, outside the heap, so its reader can advance
    // without upsetting the order of the rest.
    std::pop_heap(m_heap.begin(), m_heap.end(), later);
    const int index = m_heap.back();
    RunReader &reader = *m_readers.at(size_t(index));
    // Key and line are copied out first, because advance() overwrites both.
    shared = reader.key();
    line = reader.line();
    if (reader.advance())
        std::push_heap(m_heap.begin(), m_heap.end(), later);
    else if (reader.damaged())
        return fail(u"the lines set aside do not read back"_s);
    else
        m_heap.pop_back();
    return true;
}

} // namespace history::sales
