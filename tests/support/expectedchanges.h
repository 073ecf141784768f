// SPDX-License-Identifier: MIT
#pragma once

// What changed between two days of the sample market, from its own account data: the ground truth the
// end-to-end tests compare the History tab and --changes with, work by work.

#include "samplemarket.h"

#include <QMap>
#include <QStringList>

// Address -> {title, sales, Δ sales, comments, Δ comments, favourites, Δ favourites, views, Δ views, state},
// the counts as the changes table writes them ("+3", "-1", "0"; empty Δ for a gone work).
inline QMap<QString, QStringList> expectedChanges(const samplemarket::Account &before,
    const samplemarket::Account &after, const QString &category, const QString &siteRoot)
{
    using namespace Qt::StringLiterals;
    auto signedText = [](qint64 n) { return n > 0 ? u"+"_s + QString::number(n) : QString::number(n); };
    auto publicWorks = [&](const samplemarket::Account &a) {
        QMap<QString, samplemarket::Work> works;
        for (const samplemarket::Work &w : a.works(category)) {
            if (!w.isPrivate())
                works.insert(siteRoot + w.editPath(), w);
        }
        return works;
    };
    const QMap<QString, samplemarket::Work> earlier = publicWorks(before);
    const QMap<QString, samplemarket::Work> later = publicWorks(after);
    QMap<QString, QStringList> rows;
    for (auto it = later.cbegin(); it != later.cend(); ++it) {
        const samplemarket::Work &w = *it;
        const auto was = earlier.constFind(it.key());
        const bool isNew = was == earlier.cend();
        const qint64 views = w.hasViewsLine ? w.views : 0;
        const qint64 viewsBefore = isNew ? 0 : (was->hasViewsLine ? was->views : 0);
        rows.insert(it.key(),
            {w.title, QString::number(w.sales), signedText(w.sales - (isNew ? 0 : was->sales)),
                QString::number(w.comments), signedText(w.comments - (isNew ? 0 : was->comments)),
                QString::number(w.favoritings), signedText(w.favoritings - (isNew ? 0 : was->favoritings)),
                QString::number(views), signedText(views - viewsBefore), isNew ? u"new"_s : QString()});
    }
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
        if (later.contains(it.key()))
            continue;
        const samplemarket::Work &w = *it;
        rows.insert(it.key(),
            {w.title, QString::number(w.sales), QString(), QString::number(w.comments), QString(),
                QString::number(w.favoritings), QString(), QString::number(w.hasViewsLine ? w.views : 0),
                QString(), u"gone"_s});
    }
    return rows;
}
