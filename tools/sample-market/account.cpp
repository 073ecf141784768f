// SPDX-License-Identifier: MIT
#include "account.h"

#include "splitmix.h"

using namespace Qt::StringLiterals;

namespace samplemarket {

namespace {

// Builds a repeatable make-believe account from a seed and ages it day by day. Account::generate
// fills each category with random works, lays fixed test titles and counts over some of them,
// derives ids, slugs and pages from the result, then runs advanceOneDay for day 1 up to the
// requested day. The getters read two members that must agree: m_works holds the lists by
// category, and m_byId maps an id to a category and a position in its list. Random numbers come
// from sequential streams, so adding, dropping or reordering a draw changes what the same seed
// yields after that point.
constexpr qsizetype kMaxSlugLength = 60;

const char16_t *const kAdjectives[]
    = {u"Quiet", u"Golden", u"Rusty", u"Velvet", u"Midnight", u"Crimson", u"Lonely", u"Electric", u"Paper",
        u"Silver", u"Wild", u"Gentle", u"Broken", u"Hidden", u"Northern", u"Salty"};
const char16_t *const kNouns[] = {u"Harbour", u"Fox", u"Lanterns", u"Garden", u"Tide", u"Orchard", u"Kite",
    u"Meadow", u"Owl", u"Lighthouse", u"River", u"Teapot", u"Skyline", u"Forest", u"Comet", u"Bicycle"};

// Titles that put the reader to the test: markup characters, punctuation, letters beyond ASCII, a very
// long one, one without any ASCII letter (its address word falls back), a literal character reference,
// and the same title twice.
const char16_t *const kTestTitles[] = {
    u"Tom & Jerry's \"Day\" Out",
    u"Untitled",
    u"Caf\u00e9 \u00dcn\u00efcode",
    u"Question: What Now?",
    u"Untitled",
    u"Star * Light / Star * Bright",
    u"Back\\Slash Blues",
    u"Less <than> Three",
    u"The Very Long Journey of the Little Paper Boat Down the River, Past the Old Mill, Under the Seven "
    u"Stone Bridges, Through the Sleeping Town and the Noisy Market, Beyond the Lighthouse on the Cliff, "
    u"Across the Grey and Restless Sea, All the Way to the Harbour Where the Fishermen Mend Their Nets and "
    u"Tell "
    u"Stories of Storms Long Past",
    u"\u590f\u306e\u591c",
    u"Fish &amp; Chips",
};

// Counts that a reader must get right: singular words, zero, comma grouping, five digits.
enum class Shape { Singular, Zero, Large, Boundary, Private, NoViewsLine, Thousand };
const Shape kShapes[] = {Shape::Singular, Shape::Zero, Shape::Large, Shape::Boundary, Shape::Private,
    Shape::NoViewsLine, Shape::Thousand};

// N is deduced from the array, so the word lists can grow without a change here, but a longer pool
// gives other words for the same seed.
template<typename T, std::size_t N> QString pick(SplitMix64 &rng, T (&pool)[N])
{
    return QString::fromUtf16(pool[rng.between(0, N - 1)]);
}

QString randomTitle(SplitMix64 &rng, const QString &category)
{
    // Both words are drawn before any branch, in separate statements, so the adjective takes the
    // first number and the noun the second even where a title uses only one of them.
    const QString adjective = pick(rng, kAdjectives);
    const QString noun = pick(rng, kNouns);
    if (category == u"calendars")
        return noun % u" Calendar " % QString::number(rng.between(2009, 2013));
    if (category == u"writing") {
        switch (rng.between(0, 2)) {
        case 0:
            return u"Ode to a "_s % adjective % u' ' % noun;
        case 1:
            return u"Letter from the "_s % noun;
        default:
            return adjective % u" Verses";
        }
    }
    switch (rng.between(0, 3)) {
    case 0:
        return adjective % u' ' % noun;
    case 1:
        return u"The "_s % adjective % u' ' % noun;
    case 2:
        return noun % u" at Dusk";
    default:
        return u"Sunset over the "_s % noun;
    }
}

QString randomDescription(SplitMix64 &rng)
{
    // One value in six gives an empty description and two give text with markup characters, quotes
    // or an accent; the remaining three share the default.
    switch (rng.between(0, 5)) {
    case 0:
        return {};
    case 1:
        return u"Made with love & care <3"_s;
    case 2:
        return u"A \"na\u00efve\" sketch, drawn on the train."_s;
    default:
        return u"A "_s % pick(rng, kAdjectives).toLower() % u" study of a " % pick(rng, kNouns).toLower()
            % u'.';
    }
}

QString randomBody(SplitMix64 &rng)
{
    QStringList lines;
    const qint64 stanzas = rng.between(2, 3);
    for (qint64 s = 0; s < stanzas; ++s) {
        // The empty entry becomes a blank line between stanzas once joined, so a body has from 5
        // lines (2 + 1 + 2) to 14 (three stanzas of 4 and two blanks).
        if (s > 0)
            lines.append(QString());
        const qint64 count = rng.between(2, 4);
        for (qint64 l = 0; l < count; ++l) {
            switch (rng.between(0, 7)) {
            case 0:
                lines.append(u"Tea & toast, and a \"quiet\" morning"_s);
                break;
            case 1:
                lines.append(u"Is 3 < 4? Yes, and 5 > 4."_s);
                break;
            case 2:
                lines.append(u"Caf\u00e9 cr\u00e8me, s'il vous pla\u00eet"_s);
                break;
            default:
                lines.append(u"The "_s % pick(rng, kNouns).toLower() % u" is "
                    % pick(rng, kAdjectives).toLower() % u", the " % pick(rng, kNouns).toLower() % u" is "
                    % pick(rng, kAdjectives).toLower());
            }
        }
    }
    return lines.join(u'\n');
}

QString availabilityText(qint64 products)
{
    return u"Available on "_s % QString::number(products) % (products == 1 ? u" product" : u" products");
}

// The category must be set beforehand, as it decides the title, the body and which privacy field
// is filled.
void randomWork(SplitMix64 &rng, Work &w)
{
    const bool writing = w.category == u"writing";
    w.title = randomTitle(rng, w.category);
    w.views = rng.between(0, 2500);
    // Views are drawn first because they cap sales and favoritings: 2500 views allow up to 64
    // sales and 253 favoritings, and 0 views still allow 2 and 3.
    w.sales = rng.between(0, w.views / 40 + 2);
    w.comments = rng.between(0, 15);
    w.favoritings = rng.between(0, w.views / 10 + 3);
    w.commentsAsLink = rng.chance(70);
    w.hasViewsLine = rng.chance(93);
    if (writing)
        w.unpublished = rng.chance(20);
    else if (!rng.chance(12))
        w.availability = availabilityText(rng.between(1, 42));
    w.description = randomDescription(rng);
    if (writing)
        w.body = randomBody(rng);
}

// Overwrites only the fields a case is about and leaves the rest as randomWork drew them, so it
// has to run after that.
void applyShape(Shape shape, Work &w)
{
    const bool writing = w.category == u"writing";
    switch (shape) {
    case Shape::Singular:
        w.sales = w.comments = w.favoritings = w.views = 1;
        w.hasViewsLine = true;
        w.unpublished = false;
        if (!writing)
            w.availability = availabilityText(1);
        break;
    case Shape::Zero:
        w.sales = w.comments = w.favoritings = w.views = 0;
        w.commentsAsLink = false;
        break;
    case Shape::Large:
        w.sales = 9999;
        w.comments = 0;
        w.commentsAsLink = true;
        w.favoritings = 10000;
        w.views = 40000;
        w.hasViewsLine = true;
        break;
    // Large and Boundary swap 9999 and 10000 between sales and favoritings, so both fields are
    // seen on either side of the step to five digits.
    case Shape::Boundary:
        w.sales = 10000;
        w.comments = 9999;
        w.commentsAsLink = false;
        w.favoritings = 9999;
        w.views = 10000;
        w.hasViewsLine = true;
        break;
    case Shape::Private:
        w.availability.clear();
        // Writing is hidden by this flag and the other categories by the cleared availability, so
        // one case serves both.
        w.unpublished = writing;
        break;
    case Shape::NoViewsLine:
        // Views are left alone here; generate sets them to 0 later for a work without the line.
        w.hasViewsLine = false;
        break;
    case Shape::Thousand:
        w.sales = 999;
        w.comments = 1000;
        w.commentsAsLink = true;
        w.favoritings = 1000;
        w.views = 1000;
        w.hasViewsLine = true;
        break;
    }
}

// Where the k-th of `special` test cases goes among n works: spread over all pages.
qsizetype spreadIndex(qsizetype k, qsizetype n, qsizetype special)
{
    // With 60 works and 11 cases, k = 1 goes to index 5 and k = 10 to 54. When n >= special the
    // step is at least one, so no two cases share an index. With fewer works k is used as it is,
    // and callers keep k below n.
    return n >= special ? k * n / special : k;
}

} // namespace

// The order matters: generate hands out ids in it, and the position of a name seeds its random
// streams. Inserting a name in the middle changes the works of those after it.
QStringList categories()
{
    return {u"art"_s, u"clothing"_s, u"calendars"_s, u"writing"_s};
}

QMap<QString, int> defaultWorksPerCategory()
{
    return {{u"art"_s, 60}, {u"clothing"_s, 30}, {u"calendars"_s, 8}, {u"writing"_s, 40}};
}

// Each category looks at one field and ignores the other, so code that hides or shows a work must
// set the field that belongs to its category.
bool Work::isPrivate() const
{
    return category == u"writing" ? unpublished : availability.isEmpty();
}

QString Work::editPath() const
{
    return publicPath() % u"/edit";
}

// The id keeps addresses apart when slugs are equal, as with the two works titled "Untitled".
QString Work::publicPath() const
{
    return u"/works/"_s % QString::number(id) % u'-' % slug;
}

QString Work::thumbPath() const
{
    return u"/thumbs/"_s % QString::number(id) % u".png";
}

QString slugFromTitle(const QString &title)
{
    // Decomposition splits an accented letter into its base letter and a mark, so the base
    // survives the ASCII test below: "Café Ünïcode" becomes "cafe-unicode".
    const QString folded = title.normalized(QString::NormalizationForm_KD);
    QString slug;
    bool gap = false;
    for (const QChar c : folded) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (letter) {
            // A gap is only remembered, and its hyphen is written when the next letter or digit
            // arrives. That rules out leading, trailing and doubled hyphens: "Tom & Jerry's "Day"
            // Out" gives "tom-jerrys-day-out".
            if (gap && !slug.isEmpty())
                slug.append(u'-');
            gap = false;
            slug.append(c.toLower());
        } else if (c.category() == QChar::Mark_NonSpacing || u == u'\'' || u == u'\u2019') {
            // Accents left by the decomposition and apostrophes belong to their word.
        } else {
            gap = true;
        }
    }
    // The size check also makes the look at index 60 valid. A hyphen there means the first 60
    // characters end on a whole word. The very long test title has the last letter of "river"
    // there, so it is cut at the hyphen at index 55 and ends in "down-the".
    if (slug.size() > kMaxSlugLength) {
        // Cut at the end of a word when there is one to cut at.
        const qsizetype wordEnd
            = slug.at(kMaxSlugLength) == u'-' ? kMaxSlugLength : slug.lastIndexOf(u'-', kMaxSlugLength - 1);
        // lastIndexOf gives -1 when the first 60 characters hold no hyphen; such a single long
        // word is cut at 60.
        slug.truncate(wordEnd > 0 ? wordEnd : kMaxSlugLength);
    }
    return slug.isEmpty() ? u"work"_s : slug;
}

// The order of the passes is fixed: random works, test titles, shapes, then derived fields. A day
// of 0 or less leaves the account as first made.
Account Account::generate(
    quint32 seed, const QMap<QString, int> &worksPerCategory, int worksPerPage, int day, qint64 firstId)
{
    Account account;
    // Page numbers and page counts divide by this, so it must not be 0.
    account.m_worksPerPage = qMax(1, worksPerPage);
    account.m_firstId = firstId;
    qint64 nextId = firstId;
    const QStringList names = categories();
    for (qsizetype c = 0; c < names.size(); ++c) {
        const QString &category = names.at(c);
        // Each category draws from a stream of its own, so its works do not change with the others' counts.
        SplitMix64 rng((quint64(seed) << 8) ^ quint64(c + 1) * 0xD1B54A32D192ED03ULL);
        // A category absent from the map counts as 0, and a negative count is raised to 0.
        const qsizetype n = qMax(0, worksPerCategory.value(category));
        QList<Work> works(n);
        for (qsizetype i = 0; i < n; ++i) {
            Work &w = works[i];
            w.category = category;
            randomWork(rng, w);
        }
        const qsizetype titleCount = std::size(kTestTitles);
        // Titles are replaced after all draws, so they do not disturb the stream. A category with
        // fewer than 11 works gets only the first ones: 8 calendars take the first 8 titles.
        for (qsizetype k = 0; k < qMin(n, titleCount); ++k)
            works[spreadIndex(k, n, titleCount)].title = QString::fromUtf16(kTestTitles[k]);
        const qsizetype shapeCount = std::size(kShapes);
        // The shift by one keeps the first shape off the first test title when there are two works
        // or more. The modulo wraps the end: with 7 works, k = 6 lands on index 0.
        for (qsizetype k = 0; k < qMin(n, shapeCount); ++k)
            applyShape(kShapes[k], works[(spreadIndex(k, n, shapeCount) + 1) % n]);
        // Runs last because the slug needs the final title and the corrections below need the
        // final counts. Ids run on across categories, so they are unique in the account.
        for (qsizetype i = 0; i < n; ++i) {
            Work &w = works[i];
            w.id = nextId++;
            w.slug = slugFromTitle(w.title);
            w.page = int(i / account.m_worksPerPage) + 1;
            if (!w.hasViewsLine)
                w.views = 0;
            // Keeps the rule that a single comment is marked as a link, whatever was drawn;
            // advanceOneDay repeats it wherever a count can become 1.
            if (w.comments == 1)
                w.commentsAsLink = true;
            // Sales from the start are booked on day 0. Later sales are added to both fields, so
            // the entries of soldOnDay add up to sales.
            if (w.sales > 0)
                w.soldOnDay.append({0, w.sales});
            account.m_byId.insert(w.id, {category, i});
        }
        account.m_works.insert(category, works);
    }
    for (int d = 1; d <= day; ++d)
        account.advanceOneDay(seed, d);
    return account;
}

// In each category that has works, public ones gain activity, one of them turns private and a new
// public one is appended. The number of public works thus stays level, unless there were none,
// when it rises to one.
void Account::advanceOneDay(quint32 seed, int day)
{
    // Finds the first free id by scanning all works, so ids stay unique over successive days;
    // m_firstId is the floor when there are none.
    qint64 nextId = m_firstId;
    for (const QList<Work> &works : std::as_const(m_works)) {
        for (const Work &w : works)
            nextId = qMax(nextId, w.id + 1);
    }
    const QStringList names = categories();
    for (qsizetype c = 0; c < names.size(); ++c) {
        const QString &category = names.at(c);
        // A stream per category and day, apart from the streams that made the works.
        SplitMix64 rng((quint64(seed) << 24) ^ (quint64(day) << 4) ^ quint64(c + 1) * 0x9FB21C651E98DF25ULL);
        QList<Work> &works = m_works[category];
        if (works.isEmpty())
            continue; // a category without works stays without
        QList<qsizetype> publicWorks;
        for (qsizetype i = 0; i < works.size(); ++i) {
            Work &w = works[i];
            if (w.isPrivate())
                continue; // nobody sees a private work
            publicWorks.append(i);
            if (w.hasViewsLine)
                w.views += rng.between(0, 60);
            w.favoritings += rng.between(0, 4);
            const qint64 sold = rng.chance(30) ? rng.between(1, 3) : 0;
            w.sales += sold;
            if (sold > 0)
                w.soldOnDay.append({day, sold});
            w.comments += rng.chance(15) ? 1 : 0;
            if (w.comments == 1)
                w.commentsAsLink = true;
        }
        // The choice is made after the day's activity, so the work hidden today keeps what it
        // gained today. Nothing here makes a private work public again.
        if (!publicWorks.isEmpty()) {
            Work &hidden = works[publicWorks.at(rng.between(0, publicWorks.size() - 1))];
            if (category == u"writing")
                hidden.unpublished = true;
            else
                hidden.availability.clear();
        }
        Work added;
        added.category = category;
        randomWork(rng, added);
        // randomWork may have made the new work private; this and the availability fallback
        // override that without changing the draws.
        added.unpublished = false;
        if (category != u"writing" && added.availability.isEmpty())
            added.availability = availabilityText(1);
        added.id = nextId++;
        added.slug = slugFromTitle(added.title);
        if (!added.hasViewsLine)
            added.views = 0;
        if (added.comments == 1)
            added.commentsAsLink = true;
        if (added.sales > 0)
            added.soldOnDay.append({day, added.sales});
        // Appending can move the list's storage and invalidate references into it, so it comes
        // after the last use of hidden. Adding at the end also keeps the existing positions.
        works.append(added);
    }
    // Until this runs, the new works have no page number and cannot be found by id.
    reindex();
}

// Must follow any change to the lists, since pages and lookups both depend on positions.
void Account::reindex()
{
    m_byId.clear();
    for (auto it = m_works.begin(); it != m_works.end(); ++it) {
        QList<Work> &works = it.value();
        for (qsizetype i = 0; i < works.size(); ++i) {
            works[i].page = int(i / m_worksPerPage) + 1;
            m_byId.insert(works[i].id, {it.key(), i});
        }
    }
}

QList<Work> Account::works(const QString &category) const
{
    return m_works.value(category);
}

QList<Work> Account::worksOnPage(const QString &category, int page) const
{
    const QList<Work> all = m_works.value(category);
    // Widened before multiplying so that a large page number cannot overflow int. With 20 per
    // page, page 3 starts at 40, and of 45 works it holds the last 5.
    const qsizetype from = qsizetype(page - 1) * m_worksPerPage;
    if (page < 1 || from >= all.size())
        return {};
    return all.mid(from, m_worksPerPage);
}

Totals Account::totals(const QString &category) const
{
    Totals t;
    for (const Work &w : m_works.value(category)) {
        ++t.total;
        // The conditional yields the chosen counter itself, so the increment reaches it and the
        // two counts add up to the total. Views of private works are included in the sum below.
        ++(w.isPrivate() ? t.privateCount : t.publicCount);
        t.views += w.views;
    }
    return t;
}

int Account::pageCount(const QString &category) const
{
    const qsizetype n = m_works.value(category).size();
    // Rounds up: 45 works at 20 per page give 64 / 20 = 3, and 40 give 59 / 20 = 2. An empty
    // category still has one page, for which worksOnPage returns an empty list.
    return qMax(1, int((n + m_worksPerPage - 1) / m_worksPerPage));
}

std::optional<Work> Account::work(qint64 id) const
{
    const auto it = m_byId.constFind(id);
    if (it == m_byId.cend())
        return std::nullopt;
    // at() needs a valid position, which holds as long as m_byId was rebuilt after the last change
    // to the lists. The caller gets a copy.
    return m_works.value(it->first).at(it->second);
}

} // namespace samplemarket
