// SPDX-License-Identifier: MIT
#pragma once

// Text operations of the page readers. Positions are 1-based character positions, as the readers'
// arithmetic is written in them; 0 means "not found". Every function is total: any input, any position,
// gives a defined result and never reads outside the text.

#include <QString>
#include <QStringView>

namespace text {

// Position of the first occurrence of `needle` in `hay` at or after `from` (1-based), or 0.
// A `from` below 1 searches from the start.
qsizetype find(QStringView hay, QStringView needle, qsizetype from = 1);

// As find(), but ASCII letters match regardless of case; `lowerNeedle` must be lower case.
// Only ASCII letters fold, so positions are those of the original text.
qsizetype findCi(QStringView hay, QStringView lowerNeedle, qsizetype from = 1);

// The first / last n characters; the whole text when it is shorter, empty for n <= 0.
QStringView first(QStringView s, qsizetype n);
QStringView last(QStringView s, qsizetype n);

// The characters from position `from` to the end (empty past the end; from < 1 counts as 1).
QStringView from(QStringView s, qsizetype from);

// The characters from position `start` to position `end`, both included, clamped to the text;
// empty when the end lies before the start.
QStringView range(QStringView s, qsizetype start, qsizetype end);

// The text after the last ">"; the whole text when there is none.
QStringView afterLastGt(QStringView s);

// The text between the first and the second double quote; empty when there are fewer than two.
QStringView betweenFirstTwoQuotes(QStringView s);

// ASCII case-insensitive equality, prefix and suffix tests against a lower-case marker.
// Inline: the page readers test every line against a dozen markers.
inline bool equalsCi(QStringView s, QStringView lowerMarker)
{
    if (s.size() != lowerMarker.size())
        return false;
    const char16_t *a = reinterpret_cast<const char16_t *>(s.utf16());
    const char16_t *m = reinterpret_cast<const char16_t *>(lowerMarker.utf16());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = a[i];
        if (((c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c) != m[i])
            return false;
    }
    return true;
}
inline bool startsWithCi(QStringView s, QStringView lowerMarker)
{
    return s.size() >= lowerMarker.size() && equalsCi(s.first(lowerMarker.size()), lowerMarker);
}
inline bool endsWithCi(QStringView s, QStringView lowerMarker)
{
    return s.size() >= lowerMarker.size() && equalsCi(s.last(lowerMarker.size()), lowerMarker);
}

// Removes leading and trailing space characters (U+0020) only.
QStringView trimSpaces(QStringView s);

// True when the text is empty or holds only spaces.
bool isBlank(QStringView s);

// The text with ASCII letters lower-cased; the length never changes.
QString asciiLower(QStringView s);

} // namespace text
