// SPDX-License-Identifier: MIT
#include "statsrows.h"

#include "text/numberformat.h"

#include <algorithm>
#include <utility>

namespace {

constexpr quint32 kNone = 0xFFFFFFFFu;
constexpr quint16 kExtraSaleable = 0xFFFF; // the availability is kept beside the row
// Frames of addresses kept at most: a scan's addresses share one or two.
constexpr qsizetype kMaxFrames = 256;
constexpr quint8 kEmptyNumber = 0; // a number has at least one digit
constexpr quint8 kExtraNumber = 0xF;
constexpr int kMaxDigits = 9; // what a quint32 holds whatever the digits
constexpr qsizetype kBlockBytes = qsizetype(1) << 16;
// A ratio as a row keeps it: not written (empty until the finishing pass, made from the counts after
// it), written as a text kept beside the row, or written empty. The finishing pass so marks nothing in
// the rows, which it can then share with the rows every work read.
constexpr quint8 kRatioUnwritten = 0;
constexpr quint8 kRatioExtra = 2;
constexpr quint8 kRatioEmpty = 3;
// What a ratio cell reads as.
constexpr quint8 kRatioMade = 1;

// Where each column's cell lives: a number slot, a text slot, a ratio slot, or the availability.
int numberSlot(int column)
{
    switch (column) {
    case StatsColumns::Seq:
        return 0;
    case StatsColumns::Page:
        return 1;
    case StatsColumns::Sales:
        return 2;
    case StatsColumns::Comments:
        return 3;
    case StatsColumns::Favourtings:
        return 4;
    case StatsColumns::Views:
        return 5;
    default:
        return -1;
    }
}

int textSlot(int column)
{
    return column == StatsColumns::Title ? 0 : column == StatsColumns::Item ? 1 : -1;
}

int ratioSlot(int column)
{
    switch (column) {
    case StatsColumns::SalesPercent:
        return 0;
    case StatsColumns::CommentsPercent:
        return 1;
    case StatsColumns::FavourtingsPercent:
        return 2;
    default:
        return -1;
    }
}

// The count each ratio is made of.
int countOfRatio(int ratioColumn)
{
    return ratioColumn == StatsColumns::SalesPercent   ? StatsColumns::Sales
        : ratioColumn == StatsColumns::CommentsPercent ? StatsColumns::Comments
                                                       : StatsColumns::Favourtings;
}

constexpr int kRatioColumns[]
    = {StatsColumns::SalesPercent, StatsColumns::CommentsPercent, StatsColumns::FavourtingsPercent};

quint8 storedRatio(quint8 ratios, int slot)
{
    return quint8((ratios >> (2 * slot)) & 3);
}

void setRatioState(quint8 &ratios, int slot, quint8 state)
{
    ratios = quint8((ratios & ~(3 << (2 * slot))) | (state << (2 * slot)));
}

// Digits of a number slot, two to a byte.
quint8 widthOf(const quint8 (&widths)[3], int slot)
{
    return quint8((widths[slot / 2] >> (4 * (slot % 2))) & 0xF);
}

void setWidth(quint8 (&widths)[3], int slot, quint8 width)
{
    const int shift = 4 * (slot % 2);
    widths[slot / 2] = quint8((widths[slot / 2] & ~(0xF << shift)) | (width << shift));
}

// An address as the site's pages give it, "http://host/works/1001-title/edit": the frame is the site
// and the first folder of the path ("http://host/works/") and the last step ("/edit"), the middle what
// names the work. False for a text of another shape.
bool splitAddress(QStringView text, QStringView &prefix, QStringView &middle, QStringView &suffix)
{
    const qsizetype scheme = text.indexOf(u"://");
    if (scheme <= 0)
        return false;
    const qsizetype path = text.indexOf(u'/', scheme + 3);
    if (path < 0)
        return false;
    const qsizetype folder = text.indexOf(u'/', path + 1);
    if (folder < 0)
        return false;
    const qsizetype middleAt = folder + 1;
    qsizetype suffixAt = text.lastIndexOf(u'/');
    if (suffixAt < middleAt)
        suffixAt = text.size();
    prefix = text.first(middleAt);
    middle = text.sliced(middleAt, suffixAt - middleAt);
    suffix = text.sliced(suffixAt);
    return true;
}

// Digits alone, one to nine of them: a number that its width gives back exactly ("0003").
bool plainDigits(const QString &text, quint32 &value)
{
    const qsizetype n = text.size();
    if (n < 1 || n > kMaxDigits)
        return false;
    quint32 v = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + quint32(u - u'0');
    }
    value = v;
    return true;
}

} // namespace

StatsRows::StatsRows()
{
    static_assert(sizeof(Packed) == 44, "a row's numbers and places stay in 44 bytes");
    m_saleables.append(QString());
    m_frames.append(Frame()); // 0: none
}

StatsRows::StatsRows(const QList<Row> &rows)
    : StatsRows()
{
    m_packed.reserve(rows.size());
    for (const Row &r : rows)
        append(r);
}

StatsRows::Row &StatsRows::extraOf(Packed &p)
{
    if (p.extra == kNone) {
        p.extra = quint32(m_extra.size());
        m_extra.append(Row());
    }
    return m_extra[p.extra];
}

QString StatsRows::extraCell(const Packed &p, int column) const
{
    return p.extra == kNone ? QString() : m_extra.at(p.extra).at(size_t(column));
}

quint8 StatsRows::frameOf(QStringView prefix, QStringView suffix)
{
    // Most addresses of a scan share one frame: the last one is tried first, without a lookup.
    if (m_lastFrame != 0) {
        const Frame &f = m_frames.at(m_lastFrame);
        if (f.prefix == prefix && f.suffix == suffix)
            return m_lastFrame;
    }
    const QString key = QString::number(prefix.size()) + u':' + prefix + suffix;
    if (const auto found = m_frameIndex.constFind(key); found != m_frameIndex.cend()) {
        m_lastFrame = *found;
        return m_lastFrame;
    }
    if (m_frames.size() >= kMaxFrames)
        return 0;
    m_lastFrame = quint8(m_frames.size());
    m_frames.append({prefix.toString(), suffix.toString()});
    m_frameIndex.insert(key, m_lastFrame);
    return m_lastFrame;
}

void StatsRows::storeTexts(Packed &p, QStringView title, QStringView item)
{
    p.textFlags = 0;
    p.textAt = 0;
    p.textLength[0] = 0;
    p.textLength[1] = 0;
    p.frame = 0;
    // An address keeps only what names its work; its frame is kept once for all of them.
    QStringView stored[2] = {title, item};
    QStringView prefix;
    QStringView middle;
    QStringView suffix;
    quint8 frame = 0;
    if (!item.isEmpty() && splitAddress(item, prefix, middle, suffix)) {
        frame = frameOf(prefix, suffix);
        if (frame != 0)
            stored[1] = middle;
    }
    bool latin1[2] = {true, true};
    qsizetype bytes[2] = {0, 0};
    for (int slot = 0; slot < 2; ++slot) {
        for (const QChar c : stored[slot]) {
            if (c.unicode() > 0xFF) {
                latin1[slot] = false;
                break;
            }
        }
        bytes[slot] = latin1[slot] ? stored[slot].size() : 2 * stored[slot].size();
    }
    // Both texts lie side by side in one block; what does not fit there is kept beside the row, the
    // longer text first.
    const QStringView whole[2] = {title, item};
    const auto keepBeside = [&](int slot) {
        p.textFlags |= quint8(4 << slot);
        extraOf(p)[size_t(slot == 0 ? Title : Item)] = whole[slot].toString();
        bytes[slot] = 0;
        stored[slot] = {};
    };
    if (m_blocks.size() >= 0xFFFF) {
        for (int slot = 0; slot < 2; ++slot) {
            if (!whole[slot].isEmpty())
                keepBeside(slot);
        }
    }
    while (bytes[0] + bytes[1] + 2 > kBlockBytes - 1)
        keepBeside(bytes[0] >= bytes[1] ? 0 : 1);
    if (!(p.textFlags & 8))
        p.frame = frame;
    if (stored[0].isEmpty() && stored[1].isEmpty())
        return;
    if (m_blocks.isEmpty() || m_blocks.last().size() + bytes[0] + bytes[1] + 2 > kBlockBytes) {
        QByteArray block;
        block.reserve(kBlockBytes);
        m_blocks.append(block);
    }
    QByteArray &block = m_blocks.last();
    if (!latin1[0] && !stored[0].isEmpty() && block.size() % 2 != 0)
        block.append('\0'); // UTF-16 text starts on an even byte
    p.textAt = quint32((m_blocks.size() - 1) * kBlockBytes + block.size());
    for (int slot = 0; slot < 2; ++slot) {
        const QStringView text = stored[slot];
        if (text.isEmpty())
            continue;
        if (!latin1[slot] && block.size() % 2 != 0)
            block.append('\0');
        p.textLength[slot] = quint16(text.size());
        if (latin1[slot]) {
            const qsizetype at = block.size();
            block.resize(at + bytes[slot]);
            char *o = block.data() + at;
            for (const QChar c : text)
                *o++ = char(c.unicode());
        } else {
            p.textFlags |= quint8(1 << slot);
            block.append(reinterpret_cast<const char *>(text.utf16()), bytes[slot]);
        }
    }
}

// Where a text of the row starts in the blocks: the title at the row's place, the address after it,
// on an even byte when it is UTF-16.
quint32 StatsRows::textStart(const Packed &p, int slot) const
{
    if (slot == 0)
        return p.textAt;
    const qsizetype titleBytes = (p.textFlags & 4) ? 0 : p.textLength[0] * ((p.textFlags & 1) ? 2 : 1);
    quint32 at = p.textAt + quint32(titleBytes);
    if ((p.textFlags & 2) && at % 2 != 0)
        ++at;
    return at;
}

QString StatsRows::text(const Packed &p, int slot) const
{
    const bool plain = (p.textFlags & ((1 | 4) << slot)) == 0 && (slot == 0 || p.frame == 0);
    if (plain) {
        // Latin-1 in the blocks, as most titles are.
        const qsizetype length = p.textLength[slot];
        if (length == 0)
            return {};
        const quint32 at = textStart(p, slot);
        return QString::fromLatin1(
            m_blocks.at(qsizetype(at / kBlockBytes)).constData() + at % kBlockBytes, length);
    }
    QString scratch;
    const QStringView view = textView(p, slot, scratch);
    return view.data() == scratch.constData() ? scratch : view.toString();
}

QStringView StatsRows::textView(const Packed &p, int slot, QString &scratch) const
{
    const int column = slot == 0 ? Title : Item;
    if (p.textFlags & (4 << slot))
        return p.extra == kNone ? QStringView() : QStringView(m_extra.at(p.extra).at(size_t(column)));
    const qsizetype length = p.textLength[slot];
    const Frame *frame = slot == 1 && p.frame != 0 ? &m_frames.at(p.frame) : nullptr;
    if (length == 0 && !frame)
        return {};
    const quint32 at = textStart(p, slot);
    const char *data
        = length == 0 ? nullptr : m_blocks.at(qsizetype(at / kBlockBytes)).constData() + at % kBlockBytes;
    const bool wide = p.textFlags & (1 << slot);
    if (wide && !frame)
        return QStringView(reinterpret_cast<const QChar *>(data), length);
    const qsizetype before = frame ? frame->prefix.size() : 0;
    const qsizetype after = frame ? frame->suffix.size() : 0;
    scratch.resize(before + length + after);
    QChar *o = scratch.data();
    if (frame)
        o = std::copy(frame->prefix.cbegin(), frame->prefix.cend(), o);
    if (wide) {
        const QChar *in = reinterpret_cast<const QChar *>(data);
        o = std::copy(in, in + length, o);
    } else {
        for (qsizetype i = 0; i < length; ++i)
            *o++ = QChar(char16_t(static_cast<unsigned char>(data[i])));
    }
    if (frame)
        std::copy(frame->suffix.cbegin(), frame->suffix.cend(), o);
    return scratch;
}

void StatsRows::storeNumber(Packed &p, int column, const QString &text)
{
    const int slot = numberSlot(column);
    quint32 value = 0;
    if (text.isEmpty()) {
        setWidth(p.widths, slot, kEmptyNumber);
        p.number[slot] = 0;
    } else if (plainDigits(text, value)) {
        setWidth(p.widths, slot, quint8(text.size()));
        p.number[slot] = value;
    } else {
        setWidth(p.widths, slot, kExtraNumber);
        p.number[slot] = 0;
        extraOf(p)[size_t(column)] = text;
    }
}

qint64 StatsRows::countOf(const Packed &p, int column) const
{
    const int slot = numberSlot(column);
    const quint8 w = widthOf(p.widths, slot);
    if (w != kEmptyNumber && w != kExtraNumber)
        return p.number[slot];
    return text::leadingCount(w == kEmptyNumber ? QString() : extraCell(p, column));
}

// A count per view in the "#0.00%" pattern, as the finishing pass writes it.
QString StatsRows::ratio(const Packed &p, int column) const
{
    const qint64 views = countOf(p, Views);
    if (views < 1)
        return QStringLiteral("0.00%");
    const qint64 n = countOf(p, countOfRatio(column));
    return n == 0 ? QStringLiteral("0.00%") : text::percentPattern(double(n), double(views));
}

quint8 StatsRows::ratioOf(const Packed &p, int slot) const
{
    switch (storedRatio(p.ratios, slot)) {
    case kRatioUnwritten:
        return m_finished ? kRatioMade : kRatioEmpty;
    case kRatioExtra:
        return kRatioExtra;
    default:
        return kRatioEmpty;
    }
}

void StatsRows::freezeRatios(Packed &p)
{
    for (const int column : kRatioColumns) {
        const int slot = ratioSlot(column);
        if (ratioOf(p, slot) != kRatioMade)
            continue;
        const QString made = ratio(p, column);
        extraOf(p)[size_t(column)] = made;
        setRatioState(p.ratios, slot, kRatioExtra);
    }
}

QString StatsRows::cell(qsizetype row, int column) const
{
    const Packed &p = m_packed.at(row);
    if (const int slot = numberSlot(column); slot >= 0) {
        const quint8 w = widthOf(p.widths, slot);
        if (w == kEmptyNumber)
            return {};
        if (w == kExtraNumber)
            return extraCell(p, column);
        return text::zeroPadded(p.number[slot], w);
    }
    if (const int slot = textSlot(column); slot >= 0)
        return text(p, slot);
    if (const int slot = ratioSlot(column); slot >= 0) {
        switch (ratioOf(p, slot)) {
        case kRatioMade:
            return ratio(p, column);
        case kRatioExtra:
            return extraCell(p, column);
        default:
            return {};
        }
    }
    // The availability.
    return p.saleable == kExtraSaleable ? extraCell(p, column) : m_saleables.at(p.saleable);
}

QStringView StatsRows::cellView(qsizetype row, int column, QString &scratch) const
{
    const Packed &p = m_packed.at(row);
    const auto extraView = [&]() -> QStringView {
        return p.extra == kNone ? QStringView() : QStringView(m_extra.at(p.extra).at(size_t(column)));
    };
    if (const int slot = numberSlot(column); slot >= 0) {
        const quint8 w = widthOf(p.widths, slot);
        if (w == kEmptyNumber)
            return {};
        if (w == kExtraNumber)
            return extraView();
        // The digits fill the width from the right, zeros before them: what they were read from.
        scratch.resize(w);
        QChar *o = scratch.data();
        quint32 v = p.number[slot];
        for (int i = w - 1; i >= 0; --i) {
            o[i] = QChar(char16_t(u'0' + v % 10));
            v /= 10;
        }
        return scratch;
    }
    if (const int slot = textSlot(column); slot >= 0)
        return textView(p, slot, scratch);
    if (const int slot = ratioSlot(column); slot >= 0) {
        switch (ratioOf(p, slot)) {
        case kRatioMade: {
            // Copied into the scratch's own room, which stays unshared for the next cell.
            const QString made = ratio(p, column);
            scratch.resize(made.size());
            std::copy(made.cbegin(), made.cend(), scratch.begin());
            return scratch;
        }
        case kRatioExtra:
            return extraView();
        default:
            return {};
        }
    }
    return p.saleable == kExtraSaleable ? extraView() : QStringView(m_saleables.at(p.saleable));
}

StatsRows::Row StatsRows::at(qsizetype row) const
{
    Row r;
    for (int c = 0; c < ColumnCount; ++c)
        r[size_t(c)] = cell(row, c);
    return r;
}

void StatsRows::setCell(qsizetype row, int column, const QString &text)
{
    Packed &p = m_packed[row];
    if (const int slot = numberSlot(column); slot >= 0) {
        if (column != Seq && column != Page)
            freezeRatios(p); // the ratios stay as they were made
        storeNumber(p, column, text);
    } else if (const int slot = textSlot(column); slot >= 0) {
        // The row's two texts lie side by side: writing one writes both.
        const QString other = this->text(p, 1 - slot);
        if (slot == 0)
            storeTexts(p, text, other);
        else
            storeTexts(p, other, text);
    } else if (const int slot = ratioSlot(column); slot >= 0) {
        if (text.isEmpty()) {
            // Before the finishing pass an empty ratio is one it makes; after it, one it made is gone.
            setRatioState(p.ratios, slot, m_finished ? kRatioEmpty : kRatioUnwritten);
        } else {
            extraOf(p)[size_t(column)] = text;
            setRatioState(p.ratios, slot, kRatioExtra);
        }
    } else if (text.isEmpty()) {
        p.saleable = 0;
    } else {
        const auto found = m_saleableIndex.constFind(text);
        if (found != m_saleableIndex.cend()) {
            p.saleable = *found;
        } else if (m_saleables.size() < qsizetype(kExtraSaleable)) {
            p.saleable = quint16(m_saleables.size());
            m_saleables.append(text);
            m_saleableIndex.insert(text, p.saleable);
        } else {
            p.saleable = kExtraSaleable;
            extraOf(p)[size_t(column)] = text;
        }
    }
}

void StatsRows::append(const Row &row)
{
    Packed &p = m_packed.emplace_back();
    p = Packed {};
    p.extra = kNone;
    storeTexts(p, row[Title], row[Item]);
    for (int c = 0; c < ColumnCount; ++c) {
        if (ratioSlot(c) >= 0 || textSlot(c) >= 0)
            continue;
        setCell(m_packed.size() - 1, c, row[size_t(c)]);
    }
    for (const int c : kRatioColumns)
        setCell(m_packed.size() - 1, c, row[size_t(c)]);
}

void StatsRows::removeAt(qsizetype row)
{
    m_packed.removeAt(row);
}

void StatsRows::clear()
{
    *this = StatsRows();
}

void StatsRows::detach()
{
    m_packed.detach();
    m_blocks.detach();
    for (QByteArray &b : m_blocks)
        b.detach();
    m_saleables.detach();
    m_saleableIndex.detach();
    m_frames.detach();
    m_frameIndex.detach();
    m_extra.detach();
}

void StatsRows::finish(bool includePrivate, bool (*isNotPublic)(QStringView saleable))
{
    // Whether each availability text is public, asked once per text rather than once per row.
    std::vector<signed char> notPublic(size_t(m_saleables.size()), -1);
    const auto hidden = [&](const Packed &p) {
        if (includePrivate)
            return false;
        if (p.saleable == kExtraSaleable)
            return isNotPublic(extraCell(p, Saleable));
        signed char &known = notPublic[p.saleable];
        if (known < 0)
            known = isNotPublic(m_saleables.at(p.saleable)) ? 1 : 0;
        return known != 0;
    };
    // The ratios nobody wrote are made from now on; a row changes only where one was written or where
    // the row goes. Rows that change nothing stay shared with any copy of them (the rows every work read).
    const qsizetype n = m_packed.size();
    qsizetype kept = 0;
    qsizetype firstChange = n;
    for (qsizetype i = 0; i < n; ++i) {
        const Packed &p = m_packed.at(i);
        const bool goes = hidden(p);
        if (firstChange == n && (goes || p.ratios != kRatioUnwritten))
            firstChange = i;
        kept += goes ? 0 : 1;
    }
    m_finished = true;
    if (firstChange == n)
        return;
    if (!m_packed.isDetached()) {
        // Shared: the kept rows go into a list of their own, of their own size.
        QList<Packed> out;
        out.reserve(kept);
        for (const Packed &p : std::as_const(m_packed)) {
            if (!hidden(p)) {
                out.append(p);
                out.last().ratios = kRatioUnwritten;
            }
        }
        m_packed = std::move(out);
        return;
    }
    // In place: the rows that stay move up over the ones that go.
    Packed *rows = m_packed.data();
    qsizetype to = firstChange;
    for (qsizetype i = firstChange; i < n; ++i) {
        if (hidden(rows[i]))
            continue;
        rows[i].ratios = kRatioUnwritten;
        if (to != i)
            rows[to] = rows[i];
        ++to;
    }
    m_packed.resize(to);
}

void StatsRows::squeeze()
{
    m_packed.squeeze();
    m_extra.squeeze();
}

bool StatsRows::operator==(const StatsRows &other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i) != other.at(i))
            return false;
    }
    return true;
}

std::optional<qint64> StatsRows::count(qsizetype row, int column) const
{
    if (column != Sales && column != Comments && column != Favourtings && column != Views)
        return std::nullopt;
    const Packed &p = m_packed.at(row);
    const int slot = numberSlot(column);
    const quint8 w = widthOf(p.widths, slot);
    if (w == kEmptyNumber || w == kExtraNumber)
        return std::nullopt;
    return qint64(p.number[slot]);
}

std::vector<double> StatsRows::numberKeys(int column) const
{
    const qsizetype n = m_packed.size();
    std::vector<double> keys(static_cast<size_t>(n));
    const int slot = numberSlot(column);
    for (qsizetype i = 0; i < n; ++i) {
        const Packed &p = m_packed.at(i);
        // Plain digits are their own value; any other text is read as the display shows it.
        const quint8 w = slot >= 0 ? widthOf(p.widths, slot) : kEmptyNumber;
        if (w != kEmptyNumber && w != kExtraNumber)
            keys[size_t(i)] = double(p.number[slot]);
        else
            keys[size_t(i)] = text::leadingNumber(cell(i, column));
    }
    return keys;
}
