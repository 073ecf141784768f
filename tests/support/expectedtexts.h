// SPDX-License-Identifier: MIT
#pragma once

// The work text files a download must write for the works of a table, made from the sample market's
// own data: file name and bytes, in the order the run writes them.

#include "download/worktextfile.h"
#include "samplemarket.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

inline QByteArray expectedWorkText(const samplemarket::Work &w)
{
    using namespace Qt::StringLiterals;
    auto lines = [](QString text) { return text.replace(u"\n"_s, u"\r\n"_s); };
    return (
        lines(w.title) + u"\r\n\r\n"_s + lines(w.description) + u"\r\n\r\n"_s + lines(w.body) + u"\r\n\r\n"_s)
        .toUtf8();
}

// `items` are the "Item" cells in list order; `skip` holds the ids of works that are not saved.
inline QList<QPair<QString, QByteArray>> expectedWorkTexts(
    const samplemarket::Account &account, const QStringList &items, const QSet<qint64> &skip = {})
{
    using namespace Qt::StringLiterals;
    QList<QPair<QString, QByteArray>> files;
    QSet<QString> taken;
    for (const QString &item : items) {
        const qsizetype works = item.indexOf(u"/works/"_s);
        const qint64 id = works < 0 ? 0 : item.sliced(works + 7).section(u'-', 0, 0).toLongLong();
        const std::optional<samplemarket::Work> w = account.work(id);
        if (!w || skip.contains(id))
            continue;
        const QString name = workTextFileName(w->title, taken);
        taken.insert(name);
        files.append({name, expectedWorkText(*w)});
    }
    return files;
}
