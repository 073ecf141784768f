// SPDX-License-Identifier: MIT
#pragma once

// What changed between two days of the sample market, from its own account data: the ground truth the
// end-to-end tests compare the History tab and --changes with, work by work.

#include "samplemarket.h"

#include <QMap>
#include <QStringList>

// Address -> {title, address, sales, Δ sales, comments, Δ comments, favourites, Δ favourites, views, Δ views,
// state}, the counts as the changes table writes them ("+3", "-1", "0"); a new work's and a gone work's
// Δ are empty, as nothing is known of what they did between the days.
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
        const qint64 views = w.hasViewsLine ? w.views : 0;
        const auto was = earlier.constFind(it.key());
        if (was == earlier.cend()) {
            rows.insert(it.key(),
                {w.title, it.key(), QString::number(w.sales), QString(), QString::number(w.comments),
                    QString(), QString::number(w.favoritings), QString(), QString::number(views), QString(),
                    u"new"_s});
            continue;
        }
        const qint64 viewsBefore = was->hasViewsLine ? was->views : 0;
        rows.insert(it.key(),
            {w.title, it.key(), QString::number(w.sales), signedText(w.sales - was->sales),
                QString::number(w.comments), signedText(w.comments - was->comments),
                QString::number(w.favoritings), signedText(w.favoritings - was->favoritings),
                QString::number(views), signedText(views - viewsBefore), QString()});
    }
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
        if (later.contains(it.key()))
            continue;
        const samplemarket::Work &w = *it;
        rows.insert(it.key(),
            {w.title, it.key(), QString::number(w.sales), QString(), QString::number(w.comments), QString(),
                QString::number(w.favoritings), QString(), QString::number(w.hasViewsLine ? w.views : 0),
                QString(), u"gone"_s});
    }
    return rows;
}
