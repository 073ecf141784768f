// SPDX-License-Identifier: MIT
#include "listingreader.h"

#include "statstable.h"
#include "text/entities.h"
#include "text/numberformat.h"
#include "text/textops.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kStatsMarker = u"<div id=stats>";
constexpr QStringView kUnpublished = u" <span class=publication_state>(unpublished)";

// The totals markers in the order the stats block holds them, each with the label it fills.
struct TotalMarker
{
    QStringView marker;
    std::optional<QString> ListingTotals::*label;
};
const TotalMarker kTotals[] = {
    {u" total,", &ListingTotals::totalNumber},
    {u" public,", &ListingTotals::totalPublic},
    {u" private,", &ListingTotals::totalPrivate},
    {u" views", &ListingTotals::totalViews},
};

QString withoutLineFeeds(QStringView s)
{
    QString out;
    out.reserve(s.size());
    qsizetype done = 0;
    for (qsizetype lf = s.indexOf(u'\n'); lf >= 0; lf = s.indexOf(u'\n', done)) {
        out.append(s.sliced(done, lf - done));
        done = lf + 1;
    }
    out.append(s.sliced(done));
    return out;
}

// True when every line feed follows a carriage return, as in the markup form the pane hands over.
// Then the page without its line feeds is the page cut at each CR with one leading LF dropped from
// each line, and no marker (none holds a CR or LF) can match across a dropped LF: the reader works on
// views into the page instead of a copy.
bool lineFeedsOnlyAfterCr(QStringView s)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    if (n == 0)
        return true;
    // Without branches, so the compiler can take many characters at a time.
    unsigned bad = p[0] == u'\n';
    for (qsizetype i = 1; i < n; ++i)
        bad |= unsigned(p[i] == u'\n') & unsigned(p[i - 1] != u'\r');
    return bad == 0;
}

// A total as the page without line feeds reads it.
QString decodedWithoutLineFeeds(QStringView s)
{
    return s.contains(u'\n') ? text::decodeCharacterReferences(withoutLineFeeds(s))
                             : text::decodeCharacterReferences(s);
}

void readTotals(QStringView statsBlock, ListingTotals &totals)
{
    QStringView rest = statsBlock;
    for (const TotalMarker &t : kTotals) {
        const qsizetype at = text::find(rest, t.marker);
        if (at == 0)
            return; // this one and the ones after it stay as they were
        totals.*t.label = decodedWithoutLineFeeds(text::first(rest, at - 1));
        // The character after the marker (the space after the comma) is passed over too.
        rest = text::from(rest, at + t.marker.size() + 1);
    }
}

class LineReader
{
public:
    LineReader(const ListingContext &context, qsizetype &workCount, StatsTable &table)
        : m_context(context)
        , m_workCount(workCount)
        , m_table(table)
        , m_pageCell(text::zeroPadded(context.PageCount, 3))
    {
    }

    void read(QStringView line);
    const QString &nextLink() const { return m_nextLink; }
    // Hands the page's rows to the table, announced as one insertion.
    void finish() { m_table.appendRows(m_rows); }

private:
    void titleLine(QStringView line);
    void createdAtLine(QStringView line);
    void count(int column, QStringView countText);
    // Writes a cell of the last row: one of this page's, or, before this page's first title line,
    // the table's last row as the page before left it.
    void setLastCell(int column, QString text);

    const ListingContext &m_context;
    qsizetype &m_workCount;
    StatsTable &m_table;
    QList<StatsTable::Row> m_rows; // this page's rows, not yet in the table
    const QString m_pageCell; // the same for every row of the page: one shared text
    bool m_unpublished = false;
    QString m_nextLink;
};

void LineReader::read(QStringView line)
{
    using text::endsWithCi;
    using text::range;
    using text::startsWithCi;
    const qsizetype len = line.size();
    if (len == 0)
        return; // no test below matches an empty line
    // The order of the tests decides: " sales" before " sale", " comments</a>" before " comments".
    if (startsWithCi(line, u"<li class=title>"))
        titleLine(line);
    else if (startsWithCi(line, u"<li class=created_at>"))
        createdAtLine(line);
    else if (endsWithCi(line, u" sales"))
        count(StatsTable::Sales, range(line, 5, len - 6));
    else if (endsWithCi(line, u" sale"))
        count(StatsTable::Sales, range(line, 5, len - 5));
    else if (endsWithCi(line, u" comments</a>"))
        count(StatsTable::Comments, text::afterLastGt(text::first(line, len - 13)));
    else if (endsWithCi(line, u" comment</a>"))
        count(StatsTable::Comments, text::afterLastGt(text::first(line, len - 12)));
    else if (endsWithCi(line, u" comments")) {
        const QStringView after = text::afterLastGt(line);
        count(StatsTable::Comments, text::trimSpaces(text::first(after, after.size() - 8)));
    } else if (endsWithCi(line, u" favoritings"))
        count(StatsTable::Favourtings, range(line, 5, len - 12));
    else if (endsWithCi(line, u" views </li></ul></td>"))
        count(StatsTable::Views, range(line, 5, len - 22));
    else if (endsWithCi(line, u" view </li></ul></td>"))
        count(StatsTable::Views, range(line, 5, len - 21));
    else if (startsWithCi(line, u"<li class=next>"))
        m_nextLink = text::decodeCharacterReferences(text::betweenFirstTwoQuotes(text::from(line, 16)));
}

void LineReader::titleLine(QStringView line)
{
    ++m_workCount;
    m_unpublished = false;
    QStringView kept = line;
    if (const qsizetype u = text::findCi(line, kUnpublished)) {
        m_unpublished = true;
        kept = text::first(line, u - 1);
    }
    const QStringView title = text::afterLastGt(text::first(kept, kept.size() - 4));
    const qsizetype firstQuote = line.indexOf(u'"');
    const bool quoted = firstQuote >= 0 && line.indexOf(u'"', firstQuote + 1) >= 0;
    const QStringView path = text::betweenFirstTwoQuotes(line);

    StatsTable::Row &r = m_rows.emplace_back();
    r[StatsTable::Seq] = text::zeroPadded(m_workCount, 5);
    r[StatsTable::Title] = text::decodeCharacterReferences(title);
    r[StatsTable::Page] = m_pageCell;
    // Without a quoted address there is no address: the site root alone would name the wrong page.
    if (quoted) {
        r[StatsTable::Item] = path.contains(u'&') ? m_context.SiteRoot + text::decodeCharacterReferences(path)
                                                  : QString(m_context.SiteRoot % path);
    }
    for (int c : {StatsTable::Sales, StatsTable::Comments, StatsTable::Favourtings, StatsTable::Views})
        r[size_t(c)] = u"0000"_s;
}

void LineReader::setLastCell(int column, QString text)
{
    if (!m_rows.isEmpty())
        m_rows.last()[size_t(column)] = std::move(text);
    else if (m_table.rows() > 0)
        m_table.setCell(m_table.rows() - 1, column, text);
}

void LineReader::createdAtLine(QStringView line)
{
    if (m_rows.isEmpty() && m_table.rows() == 0)
        return;
    const QStringView after = text::from(line, 22);
    QString saleable;
    if (!text::isBlank(after))
        saleable = text::decodeCharacterReferences(after);
    else if (!m_context.writingSelected)
        saleable = u"Not available in any shape or size"_s;
    else
        saleable = m_unpublished ? u"Not Visible"_s : u"Visible"_s;
    setLastCell(StatsTable::Saleable, std::move(saleable));
}

void LineReader::count(int column, QStringView countText)
{
    if (m_rows.isEmpty() && m_table.rows() == 0)
        return;
    setLastCell(column, text::countPattern(countText));
}

} // namespace

bool isListingPage(QStringView markup)
{
    if (lineFeedsOnlyAfterCr(markup))
        return text::findCi(markup, kStatsMarker) != 0;
    return text::findCi(withoutLineFeeds(markup), kStatsMarker) != 0;
}

bool holdsPasswordField(QStringView markup)
{
    // The markup form leaves a simple value unquoted; a page served otherwise may still quote it.
    return text::findCi(markup, u"type=password") != 0 || text::findCi(markup, u"type=\"password\"") != 0;
}

QStringList bodyLines(QStringView markup)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype cr = markup.indexOf(u'\r'); cr >= 0; cr = markup.indexOf(u'\r', start)) {
        QStringView line = markup.sliced(start, cr - start);
        if (!line.isEmpty() && line.front() == u'\n')
            line = line.sliced(1);
        lines.append(line.toString());
        start = cr + 1;
    }
    QStringView rest = markup.sliced(start);
    if (!rest.isEmpty() && rest.front() == u'\n')
        rest = rest.sliced(1);
    if (!rest.isEmpty())
        lines.append(rest.toString());
    return lines;
}

ListingPage readListingPage(
    QStringView markup, const ListingContext &context, qsizetype &WorkCount, StatsTable &table)
{
    ListingPage page;
    // The page is read as if it had no line feeds. In the markup form (every LF after a CR) that is
    // the page itself with one LF dropped at the start of each line; any other text is copied once.
    QString copy;
    QStringView pageText = markup;
    if (!lineFeedsOnlyAfterCr(markup)) {
        copy = withoutLineFeeds(markup);
        pageText = copy;
    }

    const qsizetype p = text::findCi(pageText, kStatsMarker);
    if (p == 0 && copy.isNull() && markup.contains(u'\n')) {
        // Without the marker the reading starts at a fixed position, counted in the page without its
        // line feeds: only the copy has that position.
        copy = withoutLineFeeds(markup);
        pageText = copy;
    }
    page.hadStatsMarker = p != 0;
    const QStringView working = text::from(pageText, p + kStatsMarker.size());

    const qsizetype q = text::findCi(working, u"</div>");
    readTotals(q == 0 ? working : text::first(working, q - 1), page.totals);

    const qsizetype t = text::findCi(working, u"<tbody>");
    if (t == 0)
        return page;
    const QStringView body = text::from(working, t);

    LineReader reader(context, WorkCount, table);
    qsizetype start = 0;
    // Lines are classified in page order, as a whole page is read at once.
    for (qsizetype cr = body.indexOf(u'\r'); cr >= 0; cr = body.indexOf(u'\r', start)) {
        QStringView line = body.sliced(start, cr - start);
        if (!line.isEmpty() && line.front() == u'\n')
            line = line.sliced(1);
        page.lines.append(line.toString());
        reader.read(text::trimSpaces(line));
        start = cr + 1;
    }
    reader.finish();
    page.nextLink = reader.nextLink();
    return page;
}

bool listingArrivedWhole(QStringView markup, qsizetype worksReadBefore)
{
    if (!isListingPage(markup) || text::findCi(markup, u"</tbody>") == 0)
        return false;
    StatsTable scratch;
    qsizetype works = 0;
    const ListingPage page = readListingPage(markup, {}, works, scratch);
    if (!page.nextLink.isEmpty())
        return true;
    QString total = page.totals.totalNumber.value_or(QString());
    total.remove(u',');
    bool ok = false;
    const qint64 expected = total.trimmed().toLongLong(&ok);
    return ok && expected > 0 && worksReadBefore + scratch.rows() >= expected;
}
