// SPDX-License-Identifier: MIT
#pragma once

#include "salesline.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace earnings {

// A work of the history as the earnings see it: its latest reading in any category.
struct Work
{
    QString address; // the Item address without its query: the same work across scans
    QString title; // the title of its latest reading
    QString item; // the Item cell of that reading
    qint64 views = 0; // the views of that reading
};

// Where a sales line belongs.
enum class Match {
    Work, // exactly one work has the line's title
    SeveralWorks, // two or more do: the line goes to none of them
    NoWork, // none does (sold before the first scan, deleted, never scanned)
};

// "work", "several works", "no work": the Match column of the earnings CSV.
QString matchText(Match match);

struct Link
{
    Match match = Match::NoWork;
    qsizetype work = -1; // the position of the work in the list linked against, for Match::Work
};

// Links sales lines to works by title. A line's Work text (unescaped) trimmed is compared with every
// work's trimmed title; exactly one equal: that work; two or more: several works. None: the same again
// with both sides case-folded one character for one and every run of white space made one space.
// Still none: no work. Works that share an address are one work. The lookups are built once.
class WorkLinker
{
public:
    explicit WorkLinker(const QList<Work> &works);

    // `work`: the line's Work text unescaped (SalesLine::work).
    Link link(const QString &work) const;

    // The second comparison's form of a text: trimmed, white-space runs made one space, every
    // character simply case-folded.
    static QString foldedForm(QStringView text);

private:
    static constexpr qsizetype kSeveral = -2;
    static void add(
        QHash<QString, qsizetype> &lookup, const QString &key, qsizetype work, const QList<Work> &works);
    static Link found(const QHash<QString, qsizetype> &lookup, const QString &key, bool &any);

    QHash<QString, qsizetype> m_exact; // trimmed title -> work, or kSeveral
    QHash<QString, qsizetype> m_folded; // folded title -> work, or kSeveral
};

// The link of every line, in the order of the lines; a Work text met again is not looked up again.
QList<Link> linkLines(const QList<SalesLine> &lines, const QList<Work> &works);

} // namespace earnings
