// SPDX-License-Identifier: MIT
#include "textops.h"

namespace text {

namespace {

// Searches and cuts text by 1-based positions on top of Qt's 0-based indexes. Incoming start
// positions go through clampStart(), and a hit is turned back by adding one. The cutting functions
// return views into the caller's text, which must outlive them; asciiLower() alone builds a new
// string.
inline char16_t asciiLowerChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

qsizetype clampStart(qsizetype from)
{
    return from < 1 ? 0 : from - 1;
}

} // namespace

qsizetype find(QStringView hay, QStringView needle, qsizetype from)
{
    const qsizetype start = clampStart(from);
    if (start > hay.size())
        return 0;
    const qsizetype i = hay.indexOf(needle, start, Qt::CaseSensitive);
    return i < 0 ? 0 : i + 1;
}

qsizetype findCi(QStringView hay, QStringView lowerNeedle, qsizetype from)
{
    const qsizetype n = lowerNeedle.size();
    const qsizetype start = clampStart(from);
    // An empty needle matches where the search starts, even just past the end: in "abc", from 4
    // gives 4 and from 5 gives 0.
    if (n == 0)
        return start <= hay.size() ? start + 1 : 0;
    const char16_t head = lowerNeedle.front().unicode();
    const char16_t *h = reinterpret_cast<const char16_t *>(hay.utf16());
    const char16_t *nd = reinterpret_cast<const char16_t *>(lowerNeedle.utf16());
    // The bound keeps h[i + k] inside the text, and a needle longer than the rest never enters the
    // loop.
    for (qsizetype i = start; i + n <= hay.size(); ++i) {
        if (asciiLowerChar(h[i]) != head)
            continue;
        qsizetype k = 1;
        while (k < n && asciiLowerChar(h[i + k]) == nd[k])
            ++k;
        if (k == n)
            return i + 1;
    }
    return 0;
}

QStringView first(QStringView s, qsizetype n)
{
    if (n <= 0)
        return {};
    return n >= s.size() ? s : s.first(n);
}

QStringView last(QStringView s, qsizetype n)
{
    if (n <= 0)
        return {};
    return n >= s.size() ? s : s.last(n);
}

QStringView from(QStringView s, qsizetype from)
{
    const qsizetype start = clampStart(from);
    return start >= s.size() ? QStringView() : s.sliced(start);
}

QStringView range(QStringView s, qsizetype start, qsizetype end)
{
    const qsizetype b = clampStart(start);
    // An inclusive 1-based end equals the exclusive 0-based one, so nothing is subtracted: 2 to 4
    // of "abcdef" gives b = 1, e = 4 and "bcd".
    const qsizetype e = end > s.size() ? s.size() : end; // one past the last index
    if (e <= b)
        return {};
    return s.sliced(b, e - b);
}

QStringView afterLastGt(QStringView s)
{
    const qsizetype i = s.lastIndexOf(u'>');
    return i < 0 ? s : s.sliced(i + 1);
}

QStringView betweenFirstTwoQuotes(QStringView s)
{
    const qsizetype a = s.indexOf(u'"');
    if (a < 0)
        return {};
    const qsizetype b = s.indexOf(u'"', a + 1);
    if (b < 0)
        return {};
    return s.sliced(a + 1, b - a - 1);
}

QStringView trimSpaces(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.sliced(b, e - b);
}

bool isBlank(QStringView s)
{
    return trimSpaces(s).isEmpty();
}

QString asciiLower(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        o[i] = asciiLowerChar(s[i].unicode());
    return out;
}

} // namespace text
