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
    std::optional<QString> ListingPage::*label;
};
const TotalMarker kTotals[] = {
    {u" total,", &ListingPage::totalNumber},
    {u" public,", &ListingPage::totalPublic},
    {u" private,", &ListingPage::totalPrivate},
    {u" views", &ListingPage::totalViews},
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

void readTotals(QStringView statsBlock, ListingPage &page)
{
    QStringView rest = statsBlock;
    for (const TotalMarker &t : kTotals) {
        const qsizetype at = text::find(rest, t.marker);
        if (at == 0)
            return; // this one and the ones after it stay as they were
        page.*t.label = text::decodeCharacterReferences(text::first(rest, at - 1));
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
    {
    }

    void read(QStringView line);
    const QString &nextLink() const { return m_nextLink; }

private:
    void titleLine(QStringView line);
    void createdAtLine(QStringView line);
    void count(int column, QStringView countText);
    qsizetype lastRow() const { return m_table.rows() - 1; }

    const ListingContext &m_context;
    qsizetype &m_workCount;
    StatsTable &m_table;
    bool m_unpublished = false;
    QString m_nextLink;
};

void LineReader::read(QStringView line)
{
    using text::endsWithCi;
    using text::range;
    using text::startsWithCi;
    const qsizetype len = line.size();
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
    const bool quoted = line.count(u'"') >= 2;
    const QStringView path = text::betweenFirstTwoQuotes(line);

    const qsizetype row = m_table.appendRow(text::zeroPadded(m_workCount, 5));
    m_table.setCell(row, StatsTable::Title, text::decodeCharacterReferences(title));
    m_table.setCell(row, StatsTable::Page, text::zeroPadded(m_context.PageCount, 3));
    // Without a quoted address there is no address: the site root alone would name the wrong page.
    m_table.setCell(row, StatsTable::Item,
        quoted ? m_context.SiteRoot + text::decodeCharacterReferences(path) : QString());
    for (int c : {StatsTable::Sales, StatsTable::Comments, StatsTable::Favourtings, StatsTable::Views})
        m_table.setCell(row, c, u"0000"_s);
}

void LineReader::createdAtLine(QStringView line)
{
    if (m_table.rows() == 0)
        return;
    const QStringView after = text::from(line, 22);
    QString saleable;
    if (!text::isBlank(after))
        saleable = text::decodeCharacterReferences(after);
    else if (!m_context.writingSelected)
        saleable = u"Not available in any shape or size"_s;
    else
        saleable = m_unpublished ? u"Not Visible"_s : u"Visible"_s;
    m_table.setCell(lastRow(), StatsTable::Saleable, saleable);
}

void LineReader::count(int column, QStringView countText)
{
    if (m_table.rows() == 0)
        return;
    m_table.setCell(lastRow(), column, text::countPattern(countText));
}

} // namespace

bool isListingPage(QStringView markup)
{
    return text::findCi(markup, kStatsMarker) != 0;
}

bool holdsPasswordField(QStringView markup)
{
    // The markup form leaves a simple value unquoted; a page served otherwise may still quote it.
    return text::findCi(markup, u"type=password") != 0 || text::findCi(markup, u"type=\"password\"") != 0;
}

ListingPage readListingPage(
    QStringView markup, const ListingContext &context, qsizetype &WorkCount, StatsTable &table)
{
    ListingPage page;
    const QString pageText = withoutLineFeeds(markup);

    const qsizetype p = text::findCi(pageText, kStatsMarker);
    page.hadStatsMarker = p != 0;
    const QStringView working = text::from(pageText, p + kStatsMarker.size());

    const qsizetype q = text::findCi(working, u"</div>");
    readTotals(q == 0 ? working : text::first(working, q - 1), page);

    const qsizetype t = text::findCi(working, u"<tbody>");
    if (t == 0)
        return page;
    const QStringView body = text::from(working, t);

    LineReader reader(context, WorkCount, table);
    qsizetype start = 0;
    for (qsizetype cr = body.indexOf(u'\r'); cr >= 0; cr = body.indexOf(u'\r', start)) {
        const QStringView line = body.sliced(start, cr - start);
        page.lines.append(line.toString());
        start = cr + 1;
    }
    // Lines are classified after all are cut, in page order, as a whole page is read at once.
    for (const QString &line : std::as_const(page.lines))
        reader.read(text::trimSpaces(line));
    page.nextLink = reader.nextLink();
    return page;
}
