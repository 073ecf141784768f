// SPDX-License-Identifier: MIT
#include "markupform.h"

#include "text/textops.h"

namespace {

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isSimpleValue(QStringView value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool simple
            = isAsciiLetter(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
        if (!simple)
            return false;
    }
    return true;
}

// Elements whose text the browser writes out literally: a '<' in it is no tag.
bool isRawText(QStringView name)
{
    static constexpr QStringView kRawText[]
        = {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript", u"plaintext"};
    for (const QStringView raw : kRawText) {
        if (text::equalsCi(name, raw))
            return true;
    }
    return false;
}

QString crLfLineBreaks(QStringView s)
{
    QString out;
    out.reserve(s.size() + s.size() / 32 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != u'\r' && c != u'\n')
            continue;
        out += s.sliced(start, i - start);
        out += u"\r\n";
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    out += s.sliced(start);
    return out;
}

// One pass over the markup (line breaks already CR LF, which reads the same as whitespace).
class Tags
{
public:
    explicit Tags(QStringView s)
        : m_s(s)
    {
        m_out.reserve(s.size());
    }

    QString run()
    {
        const qsizetype n = m_s.size();
        while (m_at < n) {
            const qsizetype lt = m_s.indexOf(u'<', m_at);
            if (lt < 0) {
                copyTo(n);
                break;
            }
            copyTo(lt);
            const QChar next = lt + 1 < n ? m_s[lt + 1] : QChar();
            const QChar afterSlash = lt + 2 < n ? m_s[lt + 2] : QChar();
            if (m_s.sliced(lt).startsWith(u"<!--")) {
                const qsizetype end = m_s.indexOf(u"-->", lt + 4);
                copyTo(end < 0 ? n : end + 3);
            } else if (isAsciiLetter(next)) {
                tag(lt + 1, true);
            } else if (next == u'/' && isAsciiLetter(afterSlash)) {
                tag(lt + 2, false);
            } else if (next == u'!' || next == u'?' || next == u'/') {
                // What the parser takes for a bogus comment runs to the next '>'.
                const qsizetype end = m_s.indexOf(u'>', lt + 1);
                copyTo(end < 0 ? n : end + 1);
            } else {
                copyTo(lt + 1);
            }
        }
        return m_out;
    }

private:
    void copyTo(qsizetype end)
    {
        m_out += m_s.sliced(m_at, end - m_at);
        m_at = end;
    }

    // The tag whose name starts at `nameStart`; m_at is at its '<'.
    void tag(qsizetype nameStart, bool startTag)
    {
        const qsizetype n = m_s.size();
        qsizetype j = nameStart;
        while (j < n && !isSpace(m_s[j]) && m_s[j] != u'/' && m_s[j] != u'>')
            ++j;
        const QStringView name = m_s.sliced(nameStart, j - nameStart);
        copyTo(j);

        bool closed = false;
        while (m_at < n) {
            j = m_at;
            while (j < n && (isSpace(m_s[j]) || m_s[j] == u'/'))
                ++j;
            copyTo(j);
            if (j >= n)
                break;
            if (m_s[j] == u'>') {
                copyTo(j + 1);
                closed = true;
                break;
            }
            // An attribute name; its first character may even be '='.
            ++j;
            while (j < n && !isSpace(m_s[j]) && m_s[j] != u'/' && m_s[j] != u'>' && m_s[j] != u'=')
                ++j;
            copyTo(j);
            while (j < n && isSpace(m_s[j]))
                ++j;
            if (j >= n || m_s[j] != u'=')
                continue; // no value; the spaces are the next separator
            ++j;
            while (j < n && isSpace(m_s[j]))
                ++j;
            copyTo(j);
            if (j >= n)
                break;
            value();
        }

        if (closed && startTag && isRawText(name))
            rawText(name);
    }

    // An attribute value starting at m_at.
    void value()
    {
        const qsizetype n = m_s.size();
        const QChar quote = m_s[m_at];
        if (quote == u'>')
            return; // "a=>": no value, the tag ends
        if (quote != u'"' && quote != u'\'') {
            qsizetype j = m_at;
            while (j < n && !isSpace(m_s[j]) && m_s[j] != u'>')
                ++j;
            copyTo(j);
            return;
        }
        const qsizetype close = m_s.indexOf(quote, m_at + 1);
        if (close < 0) {
            copyTo(n);
            return;
        }
        const QStringView text = m_s.sliced(m_at + 1, close - m_at - 1);
        const qsizetype after = close + 1;
        // Without its quotes a value must still end where it ended: "a/" or "ab=c" would read otherwise.
        const bool endsAlone = after >= n || isSpace(m_s[after]) || m_s[after] == u'>';
        if (isSimpleValue(text) && endsAlone) {
            m_out += text;
            m_at = after;
        } else {
            copyTo(after);
        }
    }

    // The text of a raw-text element, up to its end tag (or the end of the markup).
    void rawText(QStringView name)
    {
        const qsizetype n = m_s.size();
        if (text::equalsCi(name, u"plaintext")) {
            copyTo(n);
            return;
        }
        const QString lower = text::asciiLower(name);
        qsizetype from = m_at;
        for (;;) {
            const qsizetype p = m_s.indexOf(u"</", from);
            if (p < 0) {
                copyTo(n);
                return;
            }
            const qsizetype nameEnd = p + 2 + name.size();
            if (nameEnd <= n && text::equalsCi(m_s.sliced(p + 2, name.size()), lower)) {
                if (nameEnd == n || isSpace(m_s[nameEnd]) || m_s[nameEnd] == u'/' || m_s[nameEnd] == u'>') {
                    copyTo(p);
                    return;
                }
            }
            from = p + 2;
        }
    }

    QStringView m_s;
    qsizetype m_at = 0;
    QString m_out;
};

} // namespace

QString markupForm(QStringView outerHtml)
{
    if (outerHtml.isEmpty())
        return {};
    const QString crLf = crLfLineBreaks(outerHtml);
    return Tags(crLf).run();
}
