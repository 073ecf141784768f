// SPDX-License-Identifier: MIT
#include "entities.h"

#include <algorithm>

namespace text {

namespace {

struct Named
{
    QStringView name;
    char16_t ch;
};

constexpr Named kNamed[] = {
    {u"amp", u'&'},
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"quot", u'"'},
    {u"apos", u'\''},
    {u"nbsp", u'\u00a0'},
};

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Reads the reference that starts at s[at] == '&'. On success appends its character(s) to `out` and
// returns the length of the reference; returns 0 when it is not one we decode.
qsizetype decodeOne(QStringView s, qsizetype at, QString &out)
{
    // A reference is short: the ";" is looked for near the "&" only, so a text full of stray "&"
    // still decodes in one pass.
    const qsizetype window = std::min<qsizetype>(33, s.size() - at - 1);
    const qsizetype rel = s.sliced(at + 1, window).indexOf(u';');
    if (rel < 0)
        return 0;
    const qsizetype semi = at + 1 + rel;
    const QStringView body = s.sliced(at + 1, semi - at - 1);
    if (body.isEmpty())
        return 0;
    if (body.front() != u'#') {
        for (const Named &n : kNamed) {
            if (body == n.name) {
                out.append(QChar(n.ch));
                return semi - at + 1;
            }
        }
        return 0;
    }
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    const QStringView digits = body.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    char32_t cp = 0;
    bool tooBig = false;
    for (QChar c : digits) {
        const int v = hex ? hexValue(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (v < 0)
            return 0;
        if (!tooBig) {
            cp = cp * (hex ? 16 : 10) + char32_t(v);
            tooBig = cp > 0x10FFFF;
        }
    }
    if (tooBig || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        out.append(QChar(char16_t(0xD800 + (v >> 10))));
        out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
    } else {
        out.append(QChar(char16_t(cp)));
    }
    return semi - at + 1;
}

} // namespace

QString decodeCharacterReferences(QStringView s)
{
    qsizetype amp = s.indexOf(u'&');
    if (amp < 0)
        return s.toString();
    QString out;
    out.reserve(s.size());
    qsizetype done = 0;
    while (amp >= 0) {
        out.append(s.sliced(done, amp - done));
        const qsizetype len = decodeOne(s, amp, out);
        if (len == 0) {
            out.append(u'&');
            done = amp + 1;
        } else {
            done = amp + len;
        }
        amp = s.indexOf(u'&', done);
    }
    out.append(s.sliced(done));
    return out;
}

} // namespace text
