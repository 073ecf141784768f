// SPDX-License-Identifier: MIT
#include "salesreport.h"

#include "pages.h"
#include "splitmix.h"

#include <QMap>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace samplemarket {

namespace {

// Generates sale lines from an account, a seed and a day, and turns such lines into a CSV report,
// sums per work or an HTML page. salesLines has addLines cover each work and day with a generator
// of its own; makeLine fills a line and finishLine must follow it to set status and ship date. No
// state is kept between calls, so the same lines come back only while the numbers are drawn in the
// same order. The report, the sums and the page filter through inPeriod; the report alone keeps
// cancelled lines.
struct Product
{
    const char16_t *name;
    qint64 retailCents; // for one
};

const Product kProducts[] = {{u"Classic T-Shirt", 2499}, {u"Sticker", 329}, {u"Art Print", 1999},
    {u"Poster", 1850}, {u"Greeting Card", 450}, {u"Throw Pillow", 3325}, {u"Tote Bag", 2200},
    {u"Classic Mug", 1595}, {u"Hardcover Journal", 2110}};
const Product kCalendar = {u"Wall Calendar", 2450};

struct Destination
{
    // Either all three states are given or none: makeLine indexes 0 to 2 and takes a null pointer
    // to mean the country has no states.
    const char16_t *country;
    const char16_t *states[3]; // empty: the report says "none" or "Select a region..."
};

const Destination kDestinations[] = {{u"United States", {u"California", u"New York", u"Texas"}},
    {u"Australia", {u"New South Wales", u"Victoria", u"Queensland"}}, {u"United Kingdom", {}},
    {u"Germany", {}}, {u"Canada", {u"Ontario", u"Quebec", u"British Columbia"}}, {u"France", {}}};
const char16_t *const kFulfilment[] = {u"United States", u"Australia", u"United Kingdom"};
const char16_t *const kCancelledFulfilment
    = u"This order was cancelled, see the Help Centre for more on cancelled orders";

// Works sold before they were deleted: the listing shows none of them.
const char16_t *const kGoneTitles[]
    = {u"The Old Lighthouse (retired)", u"\"Maid of the Tide\" - Harbour Study", u"Caf\u00e9 du Port, 2019"};

// Indexed by month minus one. A fixed table keeps the report's month names English whatever the
// locale.
const char *const kMonths[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Base of the order numbers. makeLine adds eight for each day since 400 days before the first day,
// plus 0 to 7, so the first day has 2000003200 to 2000003207 and two days never share a number.
// The earliest sales, 365 days before the first day, still lie above the base.
constexpr qint64 kFirstOrder = 2000000000;

template<typename T, std::size_t N> const T &pick(SplitMix64 &rng, const T (&pool)[N])
{
    return pool[rng.between(0, N - 1)];
}

// The site's own escapes in a report: & < > " and ', and, now and then, letters beyond ASCII as
// numeric references.
QString escapedWorkText(const QString &title, bool numeric)
{
    QString out;
    for (const QChar c : title) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        case u'\'':
            out += u"&#39;"_s;
            break;
        default:
            // With `numeric`, é (U+00E9) becomes &#233;. Surrogates are copied as they are: each
            // is half of a character, and a reference to a half would name no character.
            if (numeric && c.unicode() > 0x7F && !c.isSurrogate())
                out += u"&#"_s % QString::number(c.unicode()) % u';';
            else
                out += c;
        }
    }
    return out;
}

// The Work field of one line. A title holding '&' is always escaped, so a literal reference in it
// ("Fish &amp; Chips") reads back as written; the others are escaped or raw, one line or the next.
QString workTextFor(const QString &title, SplitMix64 &rng)
{
    // Quotes do not count as markup here, so a title with only quotes may go out raw and leave the
    // quoting to csvField.
    const bool markup = title.contains(u'&') || title.contains(u'<') || title.contains(u'>');
    QString text = markup || rng.chance(50) ? escapedWorkText(title, rng.chance(50)) : title;
    if (rng.chance(5))
        text += u' '; // the site's reports sometimes keep a trailing space
    return text;
}

// What every line of one salesLines call shares: `firstDay` is day 0, `today` the day reached,
// from which finishLine takes a line's age.
struct Context
{
    QDate firstDay;
    QDate today;
    quint32 seed = 0;
};

void finishLine(SaleLine &line, SplitMix64 &rng, const Context &c, bool cancelled)
{
    const qint64 age = line.orderDate.daysTo(c.today);
    // Drawn before the branches, even where it goes unused, so that a line growing older does not
    // shift the numbers drawn for the lines after it.
    const qint64 shipAfter = rng.between(1, 2);
    // The ship date stays null here, and the sentence replaces the country makeLine had picked. It
    // holds a comma, so the report quotes it.
    if (cancelled) {
        line.status = u"cancelled"_s;
        line.fulfilmentCountry = QString::fromUtf16(kCancelledFulfilment);
    } else if (age < 2) {
        line.status = u"pending"_s;
    } else {
        // Ages 2 to 30 are "to be paid", 31 and up "paid". Shipping takes at most two days and the
        // age is at least two, so no ship date lies after today.
        line.status = age <= 30 ? u"to be paid"_s : u"paid"_s;
        line.shipDate = line.orderDate.addDays(shipAfter);
    }
}

// Returns the line without status and ship date. Adding, removing or moving a draw in here changes
// all that follows from the same generator.
SaleLine makeLine(SplitMix64 &rng, const Context &c, qint64 workId, const QString &title,
    const QString &category, QDate date, qint64 quantity)
{
    SaleLine line;
    line.workId = workId;
    line.title = title;
    line.workText = workTextFor(title, rng);
    line.orderDate = date;
    // Orders of a day share their numbers now and then: an order with several works or products.
    line.orderNumber = kFirstOrder + c.firstDay.addDays(-400).daysTo(date) * 8 + rng.between(0, 7);
    const Product &product = category == u"calendars" ? kCalendar : pick(rng, kProducts);
    line.product = QString::fromUtf16(product.name);
    line.fulfilmentCountry = QString::fromUtf16(pick(rng, kFulfilment));
    const Destination &to = pick(rng, kDestinations);
    line.destinationCountry = QString::fromUtf16(to.country);
    // The index is drawn for countries without states too; their three pointers are null.
    const char16_t *state = to.states[rng.between(0, 2)];
    line.destinationState
        = state ? QString::fromUtf16(state) : (rng.chance(50) ? u"none"_s : u"Select a region..."_s);
    line.quantity = quantity;
    line.retailCents = product.retailCents * quantity;
    // Integer division drops the fraction, and the margin is the remainder, so the two parts add
    // up to the retail price exactly. One Sticker at 70 percent: 329 * 70 / 100 = 230, margin 99.
    line.manufacturingCents = line.retailCents * rng.between(70, 85) / 100;
    line.marginCents = line.retailCents - line.manufacturingCents;
    return line;
}

// The lines of `sold` sales of one work made on one day (day 0: over the year before the first day).
void addLines(QList<SaleLine> &out, const Context &c, qint64 workId, const QString &title,
    const QString &category, int day, qint64 sold, quint64 stream)
{
    // Seed, work and day each go into the generator's start, so a later day's sales add lines
    // without altering earlier ones. The casts come before the shifts, which would otherwise lose
    // bits of the seed.
    SplitMix64 rng((quint64(c.seed) << 32) ^ (stream * 0xA24BAED4963EE407ULL) ^ (quint64(day) << 1));
    // 300 sold allow up to 10 on a line; anything below 120 allows 3.
    const qint64 most = qMax<qint64>(3, sold / 30); // a few hundred lines at most, however many were sold
    qint64 left = sold;
    while (left > 0) {
        // Capped by what is left, so the quantities add up to `sold` exactly, and at least 1, so
        // the loop ends. Five sold may go as 1, 3 and then 1.
        const qint64 quantity = qMin(left, rng.chance(70) ? 1 : rng.between(2, most));
        left -= quantity;
        const QDate date = day == 0 ? c.firstDay.addDays(-rng.between(1, 365)) : c.firstDay.addDays(day);
        SaleLine line = makeLine(rng, c, workId, title, category, date, quantity);
        finishLine(line, rng, c, false);
        out.append(line);
        // The extra line draws its own product and order number but leaves `left` alone, so the
        // counted quantities still match `sold`.
        if (rng.chance(6)) {
            // A buyer who changed their mind: the line is there, the sale is not counted.
            SaleLine cancelled = makeLine(rng, c, workId, title, category, date, 1);
            finishLine(cancelled, rng, c, true);
            out.append(cancelled);
        }
    }
}

// 1 December 2026 gives " 1 Dec 26": the day is padded with a space, the year with a zero.
QString reportDate(QDate date)
{
    if (!date.isValid())
        return u"N/A"_s;
    return QString::number(date.day()).rightJustified(2, u' ') % u' '
        % QLatin1String(kMonths[date.month() - 1]) % u' '
        % QString::number(date.year() % 100).rightJustified(2, u'0');
}

// For amounts of zero or more: 2499 gives "24.99" and 5 gives "0.05".
QString money(qint64 cents)
{
    return QString::number(cents / 100) % u'.' % QString::number(cents % 100).rightJustified(2, u'0');
}

// A raw title with quotes, "Maid of the Tide" - Harbour Study, becomes """Maid of the Tide"" -
// Harbour Study". Text without comma, quote or line break stays bare.
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' % QString(text).replace(u'"', u"\"\""_s) % u'"';
}

// Both ends are included, and a null end does not limit.
bool inPeriod(QDate date, QDate from, QDate to)
{
    return (!from.isValid() || date >= from) && (!to.isValid() || date <= to);
}

QString isoOr(QDate date, const QString &otherwise)
{
    return date.isValid() ? date.toString(Qt::ISODate) : otherwise;
}

} // namespace

QDate defaultFirstDay()
{
    return QDate(2026, 12, 1);
}

QString reportCurrency()
{
    return u"USD"_s;
}

QList<SaleLine> salesLines(const Account &account, quint32 seed, QDate firstDay, int day)
{
    const Context c {firstDay, firstDay.addDays(day), seed};
    QList<SaleLine> lines;
    for (const QString &category : categories()) {
        for (const Work &w : account.works(category)) {
            for (const auto &[soldOn, sold] : w.soldOnDay)
                addLines(lines, c, w.id, w.title, category, soldOn, sold, quint64(w.id));
        }
    }
    // Serves as both stream number and size: the three titles sell 5, 8 and 11, all on day 0 and
    // with work id 0.
    quint64 gone = 1;
    for (const char16_t *title : kGoneTitles) {
        addLines(lines, c, 0, QString::fromUtf16(title), u"art"_s, 0, qint64(3 * gone + 2), gone);
        ++gone;
    }
    // Newest first, as the site lists them; the order of a day's lines does not depend on later days.
    std::stable_sort(lines.begin(), lines.end(), [](const SaleLine &a, const SaleLine &b) {
        // Within a day order numbers rise; lines with equal numbers keep the order they were made
        // in, because the sort is stable.
        if (a.orderDate != b.orderDate)
            return a.orderDate > b.orderDate;
        return a.orderNumber < b.orderNumber;
    });
    return lines;
}

QByteArray salesReportCsv(const QList<SaleLine> &lines, QDate from, QDate to)
{
    const QString currency = reportCurrency();
    QString out = u"Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                  "Destination State,Status,Quantity,Retail Price ("_s
        % currency % u"),Manufacturing Price (" % currency % u"),Artist Margin (" % currency % u")\r\n";
    for (const SaleLine &l : lines) {
        if (!inPeriod(l.orderDate, from, to))
            continue;
        // Only the text fields go through csvField; dates, numbers, amounts and statuses hold
        // nothing that needs quoting.
        const QStringList fields = {reportDate(l.orderDate), reportDate(l.shipDate), csvField(l.workText),
            QString::number(l.orderNumber), csvField(l.product), csvField(l.fulfilmentCountry),
            csvField(l.destinationCountry), csvField(l.destinationState), l.status,
            QString::number(l.quantity), money(l.retailCents), money(l.manufacturingCents),
            money(l.marginCents)};
        out += fields.join(u',') % u"\r\n";
    }
    return out.toUtf8();
}

QList<WorkEarnings> expectedEarnings(const QList<SaleLine> &lines, QDate from, QDate to)
{
    // A work by its id; a work no longer shown by its title.
    QMap<std::pair<qint64, QString>, WorkEarnings> sums;
    for (const SaleLine &l : lines) {
        if (l.isCancelled() || !inPeriod(l.orderDate, from, to))
            continue;
        // Works no longer shown all have id 0, so their key is the largest id plus the title: they
        // sort after the others and stay apart. For the rest the title in the key is empty and the
        // id alone decides.
        const bool gone = l.workId == 0;
        WorkEarnings &e
            = sums[{gone ? std::numeric_limits<qint64>::max() : l.workId, gone ? l.title : QString()}];
        e.workId = l.workId;
        e.title = l.title;
        e.currency = reportCurrency();
        e.units += l.quantity;
        e.earningsCents += l.marginCents;
        e.retailCents += l.retailCents;
        // Does not count on the lines being sorted newest first.
        if (!e.lastSold.isValid() || l.orderDate > e.lastSold)
            e.lastSold = l.orderDate;
    }
    // A QMap gives its values in key order, which is the order promised to callers.
    return sums.values();
}

QString salesReportFileName(QDate from, QDate to)
{
    return u"sales-"_s % isoOr(from, u"start"_s) % u"-to-" % isoOr(to, u"end"_s) % u".csv";
}

QByteArray salesPage(const QList<SaleLine> &lines, QDate from, QDate to)
{
    qint64 units = 0, counted = 0;
    for (const SaleLine &l : lines) {
        if (!inPeriod(l.orderDate, from, to) || l.isCancelled())
            continue;
        ++counted;
        units += l.quantity;
    }
    // Only ends that are set are named, so the download covers the period shown:
    // "?from=2026-12-01", "?to=2026-12-31", both joined by '&', or no query at all.
    QString query;
    if (from.isValid())
        query += u"from="_s % from.toString(Qt::ISODate);
    if (to.isValid())
        query += (query.isEmpty() ? u""_s : u"&"_s) % u"to=" % to.toString(Qt::ISODate);
    const QString link = u"/sales/report.csv"_s % (query.isEmpty() ? QString() : u'?' % query);
    const QString content = u"<h1>Sales</h1>\n"_s % u"<form id=\"period\" action=\"/sales\" method=\"get\">\n"
        % u"<p><label for=\"from\">From</label> <input id=\"from\" name=\"from\" type=\"date\" value=\""
        % isoOr(from, QString()) % u"\">\n"
        % u"<label for=\"to\">To</label> <input id=\"to\" name=\"to\" type=\"date\" value=\""
        % isoOr(to, QString()) % u"\">\n<button type=\"submit\">Show</button></p>\n</form>\n"
        % u"<p class=\"summary\">" % groupedCount(units) % (units == 1 ? u" sale" : u" sales") % u" on "
        % groupedCount(counted) % (counted == 1 ? u" line" : u" lines") % u"</p>\n"
        % u"<p><a id=\"download\" class=\"download\" href=\"" % escapeAttribute(link)
        % u"\">Download CSV</a></p>\n";
    const QString page = u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"_s
        % u"<title>Sales | Sample Market</title>\n</head>\n<body>\n<div id=\"wrapper\">\n" % content
        % u"</div>\n</body></html>";
    return page.toUtf8();
}

} // namespace samplemarket
