// SPDX-License-Identifier: MIT
#include "unescape.h"

namespace earnings {

namespace {

// Decodes character references in one pass from left to right. unescapeWorkText() jumps from one
// '&' to the next, copies the text between them and hands each '&' to decodeAt(), which tries the
// names in kNamed or reads a decimal or hexadecimal number. The returned length steers the loop:
// above 0 it is skipped as consumed, while 0 keeps the '&' as a plain character.
struct Named
{
    QStringView name; // between "&" and ";"
    char16_t ch;
};

constexpr Named kNamed[] = {
    {u"amp", u'&'},
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"quot", u'"'},
    {u"apos", u'\''},
};

int digitValue(char16_t c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (!hex)
        return -1;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The reference that begins at text[at] == '&': appends what it stands for and returns its length, or
// returns 0 when it is not one of those decoded.
qsizetype decodeAt(QStringView text, qsizetype at, QString &out)
{
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i < n && text[i] != u'#') {
        for (const Named &named : kNamed) {
            const qsizetype end = i + named.name.size();
            // The test of `end` comes first: it keeps both text[end] and sliced() inside the text.
            // Names match in lower case only, so "&AMP;" stays as written.
            if (end < n && text[end] == u';' && text.sliced(i, named.name.size()) == named.name) {
                out.append(QChar(named.ch));
                return end + 1 - at;
            }
        }
        return 0;
    }
    ++i; // past '#'
    const bool hex = i < n && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsFrom = i;
    char32_t value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i].unicode(), hex);
        if (d < 0)
            break;
        value = value * (hex ? 16 : 10) + char32_t(d);
        // Tested after each digit, so `value` stays small enough never to wrap round in 32 bits,
        // however many digits follow.
        if (value > 0x10FFFF)
            return 0; // past the last character: no reference, however it goes on
    }
    if (i == digitsFrom || i >= n || text[i] != u';')
        return 0;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    // Beyond 16 bits a character takes two units: 0x1F600 leaves v = 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (value > 0xFFFF) {
        const char32_t v = value - 0x10000;
        out.append(QChar(char16_t(0xD800 + (v >> 10))));
        out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
    } else {
        out.append(QChar(char16_t(value)));
    }
    return i + 1 - at;
}

} // namespace

QString unescapeWorkText(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (amp >= 0) {
        out.append(text.sliced(done, amp - done));
        const qsizetype len = decodeAt(text, amp, out);
        // Only the '&' itself is passed over, so a reference right behind it is still found:
        // "&&lt;" becomes "&<".
        if (len == 0) {
            out.append(u'&');
            done = amp + 1;
        } else {
            done = amp + len;
        }
        amp = text.indexOf(u'&', done);
    }
    out.append(text.sliced(done));
    return out;
}

} // namespace earnings
