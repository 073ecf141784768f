// SPDX-License-Identifier: MIT
#include "worklinker.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace earnings {

// Finds the work a sales line belongs to by comparing titles through two hash tables. The
// WorkLinker constructor enters each work's position under its trimmed and its folded title, and
// add() marks a title claimed by different addresses with kSeveral. link() asks the exact table
// first and the folded one only if the title is missing there; linkLines() remembers the answers.
// The positions handed out count in the list given to the constructor, so they hold only for that
// list in that order.
QString matchText(Match match)
{
    switch (match) {
    case Match::Work:
        return u"work"_s;
    case Match::SeveralWorks:
        return u"several works"_s;
    case Match::NoWork:
        break;
    }
    return u"no work"_s;
}

WorkLinker::WorkLinker(const QList<Work> &works)
{
    m_exact.reserve(works.size());
    m_folded.reserve(works.size());
    for (qsizetype w = 0; w < works.size(); ++w) {
        add(m_exact, works.at(w).title.trimmed(), w, works);
        add(m_folded, foldedForm(works.at(w).title), w, works);
    }
}

void WorkLinker::add(
    QHash<QString, qsizetype> &lookup, const QString &key, qsizetype work, const QList<Work> &works)
{
    const auto it = lookup.find(key);
    if (it == lookup.end()) {
        lookup.insert(key, work);
        return;
    }
    // kSeveral is tested first because it is no position that works.at() could take, and once set
    // it stays. Works 0 and 1 of one address keep position 0; a third of another address turns the
    // entry into kSeveral.
    if (it.value() != kSeveral && works.at(it.value()).address != works.at(work).address)
        it.value() = kSeveral;
}

Link WorkLinker::found(const QHash<QString, qsizetype> &lookup, const QString &key, bool &any)
{
    const auto it = lookup.constFind(key);
    any = it != lookup.constEnd();
    if (!any)
        return {};
    if (it.value() == kSeveral)
        return {Match::SeveralWorks, -1};
    return {Match::Work, it.value()};
}

Link WorkLinker::link(const QString &work) const
{
    bool any = false;
    const bool trimmed = work.isEmpty() || (!work.front().isSpace() && !work.back().isSpace());
    const Link exact = found(m_exact, trimmed ? work : work.trimmed(), any);
    // A title found here ends the search even when several works have it: folding can only merge
    // more titles, not tell these apart.
    if (any)
        return exact;
    const Link folded = found(m_folded, foldedForm(work), any);
    if (any)
        return folded;
    return {Match::NoWork, -1};
}

QString WorkLinker::foldedForm(QStringView text)
{
    // Most titles are ASCII: one pass, in which only ASCII white space and capitals can occur.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // The result is never longer than the text, since a run of white space writes at most one
        // space; truncate() cuts the unused rest.
        QString out(text.size(), Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        qsizetype n = 0;
        bool space = false;
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c == u' ' || (c >= u'\t' && c <= u'\r')) {
                // The space is only noted here and written before the next visible character.
                // Leading white space is dropped because n is still 0, trailing because nothing
                // follows: "  Red\t\tFox " becomes "red fox".
                space = n > 0;
                continue;
            }
            if (space) {
                o[n++] = u' ';
                space = false;
            }
            o[n++] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        out.truncate(n);
        return out;
    }
    const QString simple = text.toString().simplified();
    QString out;
    out.reserve(simple.size());
    const qsizetype n = simple.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = simple.at(i);
        // A character beyond 16 bits must be joined from its two halves before it can be folded. A
        // half without its partner takes the other branch.
        if (c.isHighSurrogate() && i + 1 < n && simple.at(i + 1).isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, simple.at(i + 1)));
            const auto units = QChar::fromUcs4(folded);
            out.append(QStringView(units));
            ++i;
        } else {
            out.append(c.toCaseFolded());
        }
    }
    return out;
}

QList<Link> linkLines(const QList<SalesLine> &lines, const QList<Work> &works)
{
    const WorkLinker linker(works);
    // Lines share their titles' text (the reader and the history give equal titles one copy): the
    // place of that copy finds a title met before without reading it again; the title's text is
    // looked up once per copy.
    QHash<const QChar *, Link> seenCopy;
    QHash<QString, Link> seen;
    QList<Link> out;
    out.reserve(lines.size());
    for (const SalesLine &line : lines) {
        const QChar *copy = line.work.isEmpty() ? nullptr : line.work.constData();
        if (copy) {
            const auto known = seenCopy.constFind(copy);
            if (known != seenCopy.constEnd()) {
                out.append(known.value());
                continue;
            }
        }
        auto it = seen.constFind(line.work);
        if (it == seen.constEnd())
            it = seen.insert(line.work, linker.link(line.work));
        // Equal titles held in separate copies meet in `seen`; each copy is then noted by its
        // place too. The places stay valid because `lines` keeps the texts alive throughout.
        if (copy)
            seenCopy.insert(copy, it.value());
        out.append(it.value());
    }
    return out;
}

} // namespace earnings
