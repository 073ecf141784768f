// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace samplemarket {

// The four areas of an account, in the order the account home lists them.
QStringList categories();

// The works an account gets when nothing else is asked for.
QMap<QString, int> defaultWorksPerCategory();

// Work ids are unique over the whole site: the first account's start at 1001, each further account's
// ten million higher, so no account's works run into the next one's.
constexpr qint64 kFirstWorkId = 1001;
constexpr qint64 kWorkIdsPerAccount = 10000000;
// The first work id of the account at `index` (0: the first account).
constexpr qint64 firstWorkId(int index)
{
    return kFirstWorkId + qint64(index) * kWorkIdsPerAccount;
}

struct Work
{
    qint64 id = 0; // unique over the whole account
    QString slug; // lower-case ASCII words joined by '-', from the title; never empty
    QString title; // plain text, unescaped
    QString category; // "art", "clothing", "calendars" or "writing"
    int page = 1; // the listing page it stands on, from 1
    QString availability; // text of the created_at item; empty for a private work and for any writing
    bool unpublished = false; // writing only: the title line carries the "(unpublished)" marker
    qint64 sales = 0, comments = 0, favoritings = 0, views = 0;
    bool hasViewsLine = true; // false: the row has no views item (and views is 0)
    bool commentsAsLink = true; // false: a plain "N comments" item, never for exactly one comment
    QString body; // edit page text; several lines for writing, empty otherwise
    QString description; // edit page text, may be empty
    // When its sales were made: (day of the account, sales that day), in day order, none of 0 sales; day 0
    // holds those made before the account's first day (the sales report dates them over the year before).
    // The counts add up to `sales`.
    QList<QPair<int, qint64>> soldOnDay;

    // Not public: an unpublished piece of writing, or another work without availability.
    bool isPrivate() const;
    QString editPath() const; // "/works/<id>-<slug>/edit"
    QString publicPath() const; // "/works/<id>-<slug>"
    QString thumbPath() const; // "/thumbs/<id>.png"
};

// One account of the site: what signs it in, and the seed its works are made from.
struct AccountSettings
{
    QString user;
    QString password;
    quint32 seed = 1;

    bool operator==(const AccountSettings &other) const
    {
        return user == other.user && password == other.password && seed == other.seed;
    }
};

// What the stats block above each listing page of a category says.
struct Totals
{
    qint64 total = 0, publicCount = 0, privateCount = 0, views = 0;
};

// A whole account, made up from a seed. Pure data: the same seed and counts give the same works.
class Account
{
public:
    // `day` 0 is the account as first made; each further day every public work gains views,
    // favourite marks and sales, one public work of each category is hidden and one new work is added
    // at the end of each category's list. The same seed, counts and day give the same account.
    // Its works' ids count up from `firstId` (see firstWorkId()).
    static Account generate(quint32 seed, const QMap<QString, int> &worksPerCategory, int worksPerPage = 25,
        int day = 0, qint64 firstId = kFirstWorkId);

    QList<Work> works(const QString &category) const; // in listing order; empty for an unknown category
    QList<Work> worksOnPage(const QString &category, int page) const;
    Totals totals(const QString &category) const;
    int pageCount(const QString &category) const; // at least 1, also for a category without works
    int worksPerPage() const { return m_worksPerPage; }
    std::optional<Work> work(qint64 id) const;

private:
    void advanceOneDay(quint32 seed, int day);
    void reindex();

    int m_worksPerPage = 25;
    qint64 m_firstId = kFirstWorkId;
    QHash<QString, QList<Work>> m_works;
    QHash<qint64, QPair<QString, qsizetype>> m_byId;
};

// The address word of a title: ASCII letters and digits, lower-cased, other runs turned into one '-';
// accents are dropped from their letters; a title with nothing left gives "work".
QString slugFromTitle(const QString &title);

} // namespace samplemarket
