// SPDX-License-Identifier: MIT
#pragma once
// Honest inputs for the benchmarks and the fuzzers' seeds: listing pages as the sample market builds
// them (every line shape, non-ASCII titles, realistic counts), turned into the markup form the browser
// pane hands over, and a whole scan of them read through the core.

#include "account.h"
#include "browser/markupform.h"
#include "pages.h"
#include "scan/finishing.h"
#include "scan/listingreader.h"
#include "scan/statstable.h"

#include <QString>
#include <QStringList>

namespace benchpages {

inline const QString kSiteRoot = QStringLiteral("http://127.0.0.1:8080");

// The body of a page the market sends, as the pane serializes it and then hands it over.
inline QString paneMarkup(const QByteArray &document)
{
    const QString page = QString::fromUtf8(document);
    qsizetype from = page.indexOf(u"<body>");
    qsizetype to = page.lastIndexOf(u"</body>");
    if (from < 0 || to < from)
        return markupForm(page);
    return markupForm(QStringView(page).sliced(from, to + 7 - from));
}

// Every listing page of `category` in an account of `works` works there, in scan order.
inline QStringList listingPages(int works, const QString &category = QStringLiteral("art"), quint32 seed = 1)
{
    const samplemarket::Account account = samplemarket::Account::generate(seed, {{category, works}});
    QStringList pages;
    for (int p = 1; p <= account.pageCount(category); ++p)
        pages.append(paneMarkup(samplemarket::listingPage(account, category, p)));
    return pages;
}

// The pages of a scan of `works` works: a larger scan repeats the pages of a 10,000-work account (the
// market builds each page in time proportional to the whole account, so 100,000 would take minutes).
inline QStringList scanPages(int works)
{
    constexpr int kBlock = 10000;
    if (works <= kBlock)
        return listingPages(works);
    const QStringList block = listingPages(kBlock);
    QStringList pages;
    for (int done = 0; done < works; done += kBlock)
        pages += done + kBlock <= works ? block : listingPages(works - done);
    return pages;
}

// Reads the pages as one scan does, one after the other, into `table`.
inline void readScan(const QStringList &pages, StatsTable &table, bool writing = false)
{
    qsizetype workCount = 0;
    for (qsizetype p = 0; p < pages.size(); ++p)
        readListingPage(pages.at(p), {kSiteRoot, p + 1, writing}, workCount, table);
}

inline qsizetype totalChars(const QStringList &pages)
{
    qsizetype n = 0;
    for (const QString &p : pages)
        n += p.size();
    return n;
}

} // namespace benchpages
