// SPDX-License-Identifier: MIT
#include "salesreportreader.h"

#include "outputs/regularfile.h"

#include "unescape.h"

#include <QFile>
#include <QIODevice>

using namespace Qt::StringLiterals;

namespace earnings {

namespace {

// Turns the bytes of a CSV sales report into SalesLine values, one record for each successful
// readNext() call, and stops for good at the first fault. Bytes go from the device into m_chunk;
// readPhysicalLine() cuts and checks a line of text, readRecord() splits a record into views in
// m_fields, and fillLine() parses those by column. The first readNext() call runs checkHeader(),
// which fixes the currency of the lines that follow. The views point into m_lineTexts and
// m_quoted, so a record must be used up before the next readRecord(). Column follows the order of
// the fields in the file, its three prices last and together.
enum Column {
    OrderDate,
    ShipDate,
    WorkColumn,
    OrderNumber,
    Product,
    FulfilmentCountry,
    DestinationCountry,
    DestinationState,
    Status,
    Quantity,
    RetailPrice,
    ManufacturingPrice,
    ArtistMargin,
    ColumnCount
};

// The headers as the marketplace writes them; the three prices end in " (CODE)".
constexpr QStringView kHeaders[ColumnCount] = {
    u"Order Date",
    u"Ship Date",
    u"Work",
    u"Order #",
    u"Product",
    u"Fulfilment Country",
    u"Destination Country",
    u"Destination State",
    u"Status",
    u"Quantity",
    u"Retail Price",
    u"Manufacturing Price",
    u"Artist Margin",
};

// The position gives the month: "oct" at index 9 is month 10. parseDate() compares exactly three
// letters, so no entry may be longer or shorter.
constexpr QStringView kMonths[12]
    = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};

// A text met before is handed out as the copy kept; a new one is kept while `budget` (characters)
// allows, so the memory the kept texts take stays bounded whatever the file holds.
QString shared(QSet<QString> &texts, const QString &text, qsizetype &budget)
{
    const auto it = texts.constFind(text);
    if (it != texts.constEnd())
        return *it;
    // A text too long for what is left is handed back unkept and the budget stays as it was. With
    // 10 characters left, a text of 12 passes through, and one of 4 is then kept and leaves 6.
    if (budget >= text.size()) {
        budget -= text.size();
        texts.insert(text);
    }
    return text;
}

// A field's text as a message quotes it: short enough for one line.
QString shown(QStringView field)
{
    // A field of 40 characters is quoted whole; one of 41 shows its first 40 and "...".
    constexpr qsizetype kShown = 40;
    if (field.size() <= kShown)
        return u'"' + field.toString() + u'"';
    return u'"' + field.first(kShown).toString() + u"...\""_s;
}

// Takes off the plain space alone: a tab stays, and makes the number and date parsers refuse the
// field. The result is a view of the same text and must not outlive it.
QStringView trimSpaces(QStringView s)
{
    while (!s.isEmpty() && s.front() == u' ')
        s = s.sliced(1);
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    return s;
}

// ASCII digits only. QChar::isDigit() would also take the digits of other scripts, for which the
// callers' subtraction of '0' gives a wrong value.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The currency code of a price header: the three capital letters in " (USD)" after `name`, or empty
// when the header is not `name` followed by such a code in brackets.
QString currencyOf(QStringView header, QStringView name)
{
    // The 6 is the length of " (USD)". Once this test has passed, the tail has exactly six
    // characters, so the indexes up to 5 below are within it.
    if (header.size() != name.size() + 6 || !header.startsWith(name))
        return {};
    const QStringView tail = header.sliced(name.size());
    if (tail[0] != u' ' || tail[1] != u'(' || tail[5] != u')')
        return {};
    for (qsizetype i = 2; i < 5; ++i) {
        if (tail[i] < u'A' || tail[i] > u'Z')
            return {};
    }
    return tail.sliced(2, 3).toString();
}

// TooLarge is kept apart from Malformed so that fillLine() can tell the user that a well-formed
// number does not fit.
enum class Parsed { Ok, Malformed, TooLarge };

// Digits with an optional leading minus: a whole number that fits.
Parsed parseWhole(QStringView s, bool allowSign, qint64 &value)
{
    s = trimSpaces(s);
    bool negative = false;
    if (allowSign && !s.isEmpty() && s.front() == u'-') {
        negative = true;
        s = s.sliced(1);
    }
    if (s.isEmpty())
        return Parsed::Malformed;
    qint64 v = 0;
    bool tooLarge = false;
    // The loop runs on after an overflow, because a later character may still show that the text
    // is no number: twenty nines are TooLarge, twenty nines and an "x" are Malformed.
    for (QChar c : s) {
        if (!isDigit(c))
            return Parsed::Malformed;
        const int d = c.unicode() - u'0';
        if (!tooLarge
            && (__builtin_mul_overflow(v, qint64(10), &v) || __builtin_add_overflow(v, qint64(d), &v)))
            tooLarge = true;
    }
    if (tooLarge)
        return Parsed::TooLarge;
    // `value` is written on success alone. The digits are summed as a positive number, so the
    // lowest qint64, whose magnitude is one more than the highest, counts as TooLarge.
    value = negative ? -v : v;
    return Parsed::Ok;
}

// "12.16", "-3.00": an amount with exactly two decimals, in cents.
Parsed parseCents(QStringView s, Cents &value)
{
    s = trimSpaces(s);
    // Four characters are the least, as in "1.00"; ".50" has no units and is refused. The size is
    // tested first, which keeps the indexes from the end in range.
    if (s.size() < 4 || s[s.size() - 3] != u'.' || !isDigit(s[s.size() - 2]) || !isDigit(s.back()))
        return Parsed::Malformed;
    const QStringView units = s.first(s.size() - 3);
    if (units == u"-")
        return Parsed::Malformed;
    qint64 whole = 0;
    const Parsed p = parseWhole(units, true, whole);
    if (p != Parsed::Ok)
        return p;
    const qint64 fraction = (s[s.size() - 2].unicode() - u'0') * 10 + (s.back().unicode() - u'0');
    qint64 cents = 0;
    // The sign is read from the text, since `whole` loses it for "-0.50", where it is 0. The
    // fraction must go the same way as the units: "-3.25" gives -300 and -25, so -325.
    const bool negative = units.startsWith(u'-');
    if (__builtin_mul_overflow(whole, qint64(100), &cents)
        || __builtin_add_overflow(cents, negative ? -fraction : fraction, &cents))
        return Parsed::TooLarge;
    value = cents;
    return Parsed::Ok;
}

// The year a report's two digits name: the reports write "23" for 2023. The century is fixed, not
// guessed from today, so a report reads the same in every year: 00-69 are 2000-2069, 70-99 1970-1999.
constexpr int kFirstYearOfTwoDigits = 1970;

int yearOfTwoDigits(int twoDigits)
{
    // For 23, 1923 is before 1970 and becomes 2023; 75 stays 1975. The last year reached is 2069,
    // from 69.
    const int year = 1900 + twoDigits;
    return year < kFirstYearOfTwoDigits ? year + 100 : year;
}

// "1 field", "13 fields".
QString fieldCount(qsizetype n)
{
    return n == 1 ? u"1 field"_s : u"%1 fields"_s.arg(n);
}

// A first line that begins with a UTF-16 byte-order mark: text saved as UTF-16 (as some spreadsheets
// offer for CSV).
bool hasUtf16Mark(QByteArrayView line)
{
    // FF FE marks little-endian text and FE FF big-endian. Neither byte occurs in valid UTF-8, so
    // a UTF-8 report cannot match.
    return line.startsWith("\xFF\xFE") || line.startsWith("\xFE\xFF");
}

// A line with a NUL at every other byte, and text between: UTF-16 without its mark, not binary data.
bool looksLikeUtf16(QByteArrayView line)
{
    if (line.size() < 4)
        return false;
    // The NULs stand at odd places in little-endian text and at even ones in big-endian, so both
    // are tried. The bytes 'O' 0 'r' 0 match with parity 1; a run of NULs alone matches neither,
    // as it has no other text.
    for (qsizetype parity = 0; parity < 2; ++parity) {
        bool allNul = true;
        bool otherText = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (i % 2 == parity)
                allNul = allNul && line[i] == '\0';
            else
                otherText = otherText || line[i] != '\0';
        }
        if (allNul && otherText)
            return true;
    }
    return false;
}

// " 3 Aug 19", "27 Oct 23": the day (padded with a space), the month's English abbreviation, the
// year in two digits (yearOfTwoDigits()). Malformed for any other shape; a null date for a shape that
// names no day.
bool parseDate(QStringView s, QDate &date)
{
    s = trimSpaces(s);
    qsizetype i = 0;
    int day = 0;
    // Up to three digits are taken so that "123 Oct 23" ends with i at 3 and is refused below.
    while (i < s.size() && i < 3 && isDigit(s[i]))
        day = day * 10 + (s[i++].unicode() - u'0');
    if (i == 0 || i > 2 || i >= s.size() || s[i] != u' ')
        return false;
    while (i < s.size() && s[i] == u' ')
        ++i;
    if (s.size() - i < 3)
        return false;
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (s.sliced(i, 3).compare(kMonths[m], Qt::CaseInsensitive) == 0) {
            month = m + 1;
            break;
        }
    }
    if (month == 0)
        return false;
    i += 3;
    // The space is required right after the three letters, so "27 October 23" is refused although
    // its month begins with "Oct".
    if (i >= s.size() || s[i] != u' ')
        return false;
    while (i < s.size() && s[i] == u' ')
        ++i;
    if (s.size() - i != 2 || !isDigit(s[i]) || !isDigit(s[i + 1]))
        return false;
    const int year = yearOfTwoDigits((s[i].unicode() - u'0') * 10 + (s[i + 1].unicode() - u'0'));
    // QDate is invalid for a day that does not exist, yet the result is still true: "31 Feb 24"
    // has the right shape. Callers must test isValid() as well, which lets them give a different
    // message for each case.
    date = QDate(year, month, day);
    return true;
}

} // namespace

QString SalesReport::message() const
{
    if (ok)
        return {};
    // The line number goes in first and the reason last, so a "%1" quoted from the file inside the
    // reason is not taken for a place to fill.
    return errorLine > 0 ? u"line %1: %2"_s.arg(errorLine).arg(errorString) : errorString;
}

SalesReportReader::SalesReportReader(QIODevice &device)
    : m_device(device)
{
}

// Returns false so that a caller can record the fault and leave in one statement. The Failed state
// makes later readNext() calls return at once, so the first fault stands.
bool SalesReportReader::fail(qsizetype line, const QString &what)
{
    m_state = State::Failed;
    m_errorLine = line;
    m_errorString = what;
    m_fields.clear();
    return false;
}

// Leaves the next line's text in `text` and its bytes in m_line. True with atEndOfDevice set means
// nothing was left; false means fail() was called. m_line is a view of m_chunk or m_joined, which
// the next call may overwrite, so it must be used before that.
bool SalesReportReader::readPhysicalLine(QString &text, bool &atEndOfDevice)
{
    // The device is read in large pieces and the lines are cut out of them: a line costs no call of
    // its own, and no line is held longer than the limit of a record.
    constexpr qsizetype kChunkBytes = qsizetype(64) * 1024;
    atEndOfDevice = false;
    m_joined.clear();
    bool joined = false;
    for (;;) {
        if (m_chunkPos >= m_chunk.size()) {
            m_chunk.resize(kChunkBytes);
            const qint64 n = m_device.read(m_chunk.data(), kChunkBytes);
            // A failed read gives -1, which must not become a size; the chunk is then simply
            // empty.
            m_chunk.resize(n > 0 ? n : 0);
            m_chunkPos = 0;
            if (n < 0) {
                // m_lineNumber counts finished lines, so the line being read when the fault comes
                // is one further.
                return fail(
                    m_lineNumber + 1, u"the file could not be read on (%1)"_s.arg(m_device.errorString()));
            }
            if (n == 0) {
                if (!joined) {
                    atEndOfDevice = true;
                    return true;
                }
                m_line = m_joined; // the last line, without a line end
                break;
            }
        }
        const QByteArrayView rest = QByteArrayView(m_chunk).sliced(m_chunkPos);
        const qsizetype lf = rest.indexOf('\n');
        // The usual case: the whole line lies in this chunk and is viewed there without a copy. A
        // line cut by the chunk's end is gathered in m_joined instead, before the chunk is
        // refilled.
        if (lf >= 0 && !joined) {
            m_line = rest.first(lf);
            m_chunkPos += lf + 1;
            break;
        }
        m_joined += lf >= 0 ? rest.first(lf) : rest;
        joined = true;
        m_chunkPos += lf >= 0 ? lf + 1 : rest.size();
        // Tested after each piece, so m_joined grows past the limit by at most one chunk before
        // the line is refused.
        if (m_joined.size() > kMaxRecordBytes)
            return fail(m_lineNumber + 1, u"the line is longer than 1 MiB: this is not a sales report"_s);
        if (lf >= 0) {
            m_line = m_joined;
            break;
        }
    }
    ++m_lineNumber;
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    // The mark must go before the header is compared, or the first column would not equal "Order
    // Date". Further down the file the same bytes are left alone.
    if (m_lineNumber == 1 && m_line.startsWith("\xEF\xBB\xBF"))
        m_line = m_line.sliced(3);
    const auto savedAsUtf16 = [this] {
        return fail(m_lineNumber,
            u"the file is saved as UTF-16: save it as UTF-8 (in a spreadsheet, as \"CSV UTF-8\") and "
            "import it again"_s);
    };
    if (m_lineNumber == 1 && hasUtf16Mark(m_line))
        return savedAsUtf16();
    text = QString::fromUtf8(m_line);
    // U+FFFD may stand in the file itself or come from a bad byte, so it only raises a suspicion
    // here. Writing the text back as UTF-8 settles it: a genuine EF BF BD gives the same bytes,
    // while a lone E9 comes back as EF BF BD and differs.
    bool replaced = false;
    for (QChar c : std::as_const(text)) {
        if (c.unicode() == 0) {
            if (looksLikeUtf16(m_line))
                return savedAsUtf16();
            return fail(m_lineNumber, u"the line holds binary data: this is not a sales report"_s);
        }
        replaced = replaced || c.unicode() == 0xFFFD;
    }
    // Valid UTF-8 comes back unchanged; anything else was replaced on the way.
    if (replaced && text.toUtf8() != m_line)
        return fail(m_lineNumber, u"the text is not UTF-8: this is not a sales report"_s);
    return true;
}

// The next record's fields into m_fields; false at the end of the file or at a fault.
bool SalesReportReader::readRecord()
{
    m_fields.clear();
    m_recordLine = 0;
    // The strings in m_quoted stay and are filled again from the first, so later records need few
    // new allocations. This is also why the views of the record before are no longer valid.
    m_quotedUsed = 0;
    // The lines of the record before this one are no longer looked at.
    m_lineTexts.resize(1);
    QString *field = nullptr; // the quoted field being read
    bool inQuotes = false;
    qsizetype recordBytes = 0;
    // The pointer returned holds until the next call, whose append may move the strings. One
    // quoted field is finished before another begins, so `field` is not used after such a move.
    const auto quotedField = [this]() -> QString * {
        if (m_quotedUsed == m_quoted.size())
            m_quoted.append(QString());
        QString *f = &m_quoted[m_quotedUsed++];
        f->truncate(0);
        return f;
    };
    for (;;) {
        bool end = false;
        // A line the record goes on into gets a text of its own: the fields before stay views of
        // the line they are in.
        if (m_recordLine != 0)
            m_lineTexts.append(QString());
        QString &text = m_lineTexts.last();
        if (!readPhysicalLine(text, end))
            return false;
        if (end) {
            if (inQuotes) {
                // The open field is not yet in m_fields, hence the 1 added. The line named is the
                // one the record begins on, not the end of the file where the lack shows.
                return fail(m_recordLine,
                    u"field %1 begins with a double quote that is never closed"_s.arg(m_fields.size() + 1));
            }
            return false;
        }
        if (m_recordLine == 0) {
            // Skipped only before a record has begun. Inside a quoted field an empty line is part
            // of the text and adds a line break.
            if (text.isEmpty())
                continue; // an empty line between records holds nothing
            m_recordLine = m_lineNumber;
        }
        // The 1 stands for the line end. The sum runs over the record's lines, so a quote left
        // open cannot gather many short lines without limit.
        recordBytes += m_line.size() + 1;
        if (recordBytes > kMaxRecordBytes)
            return fail(m_recordLine, u"the line is longer than 1 MiB: this is not a sales report"_s);

        const QStringView t(text);
        const qsizetype n = t.size();
        qsizetype i = 0;
        // One turn takes a field or a piece of a quoted one. For a,"b ""c""",d the first turn adds
        // a; the quoted text grows at each doubled quote to b "c" and is added at the single
        // quote; d has no comma after it and ends the record.
        for (;;) {
            if (inQuotes) {
                const qsizetype q = t.indexOf(u'"', i);
                if (q < 0) {
                    // The quoted field goes on on the next line.
                    *field += t.sliced(i);
                    *field += u'\n';
                    break;
                }
                *field += t.sliced(i, q - i);
                // Two quotes stand for one in the text, and both are stepped over so that the
                // second is not taken for the closing one.
                if (q + 1 < n && t[q + 1] == u'"') {
                    *field += u'"';
                    i = q + 2;
                    continue;
                }
                inQuotes = false;
                i = q + 1;
                m_fields.append(*field);
                if (i == n)
                    return true;
                if (t[i] != u',') {
                    // Here the field has already been added, so the size is its number. The line
                    // is the one the quote stands on, which may come after the record's first.
                    return fail(m_lineNumber,
                        u"a double quote inside field %1 is neither doubled nor the end of the field"_s.arg(
                            m_fields.size()));
                }
                ++i;
                continue;
            }
            // At the start of a field.
            if (i < n && t[i] == u'"') {
                inQuotes = true;
                field = quotedField();
                ++i;
                continue;
            }
            // Quotes further inside an unquoted field are plain text, as only the field's first
            // character is tested for one.
            const qsizetype comma = t.indexOf(u',', i);
            if (comma < 0) {
                // After a trailing comma i equals n, and this adds an empty last field: "a," has
                // two fields.
                m_fields.append(t.sliced(i));
                return true;
            }
            m_fields.append(t.sliced(i, comma - i));
            i = comma + 1;
        }
    }
}

bool SalesReportReader::checkHeader()
{
    if (!readRecord()) {
        if (failed())
            return false;
        // readRecord() also returns false at the end of the device, without a fault of its own, so
        // the empty file is made a fault here.
        return fail(
            1, u"the file is empty; a sales report begins with the line \"Order Date,Ship Date,Work,...\""_s);
    }
    // The count comes first, since the loop below reads m_fields by column.
    if (m_fields.size() != ColumnCount) {
        return fail(m_recordLine,
            u"this is not the header line of a sales report: it has %1 where a sales report has "
            "%2, beginning \"Order Date,Ship Date,Work\""_s.arg(fieldCount(m_fields.size()))
                .arg(int(ColumnCount)));
    }
    QString codes[3];
    for (int c = 0; c < ColumnCount; ++c) {
        const QStringView got = m_fields.at(c);
        // Holds because the prices are the last columns. The same offset from RetailPrice numbers
        // the codes 0 to 2.
        const bool isPrice = c >= RetailPrice;
        if (isPrice)
            codes[c - RetailPrice] = currencyOf(got, kHeaders[c]);
        if (isPrice ? codes[c - RetailPrice].isEmpty() : got != kHeaders[c]) {
            const QString expected = isPrice ? kHeaders[c].toString() + u" (USD)"_s : kHeaders[c].toString();
            // The two texts go in with one arg() call, so a "%3" inside the quoted header is not
            // replaced by the expected one.
            return fail(m_recordLine,
                u"this is not the header line of a sales report: column %1 is %2 where a sales report has "
                "\"%3\""_s.arg(c + 1)
                    .arg(shown(got), expected));
        }
    }
    if (codes[0] != codes[1] || codes[0] != codes[2]) {
        return fail(m_recordLine,
            u"the price columns name different currencies (%1, %2, %3); a sales report names one"_s.arg(
                codes[0], codes[1], codes[2]));
    }
    // Set last, so a currency that is not empty means the whole header passed;
    // hasSalesReportHeader() relies on this.
    m_currency = codes[0];
    return true;
}

bool SalesReportReader::fillLine(SalesLine &line)
{
    // Faults in a field are reported at the line its record begins on, even when a quoted field
    // before it spans lines.
    const qsizetype at = m_recordLine;
    if (m_fields.size() != ColumnCount) {
        return fail(
            at, u"%1 where a sales report has %2"_s.arg(fieldCount(m_fields.size())).arg(int(ColumnCount)));
    }
    const auto header = [this](int c) {
        return c >= RetailPrice ? kHeaders[c].toString() + u" ("_s + m_currency + u')'
                                : kHeaders[c].toString();
    };
    // Clears what the record before left, so a Ship Date of "N/A" leaves a null date. After a
    // fault `line` is only partly filled and must not be used.
    line = SalesLine();
    line.lineNumber = at;
    line.currency = m_currency;

    if (!parseDate(m_fields.at(OrderDate), line.orderDate)) {
        return fail(at,
            u"the Order Date %1 is not a date such as \"27 Oct 23\""_s.arg(shown(m_fields.at(OrderDate))));
    }
    if (!line.orderDate.isValid()) {
        return fail(
            at, u"the Order Date %1 is not a day of the calendar"_s.arg(shown(m_fields.at(OrderDate))));
    }
    const QStringView ship = trimSpaces(m_fields.at(ShipDate));
    if (ship != u"N/A") {
        if (!parseDate(ship, line.shipDate)) {
            return fail(at,
                u"the Ship Date %1 is neither \"N/A\" nor a date such as \"27 Oct 23\""_s.arg(
                    shown(m_fields.at(ShipDate))));
        }
        if (!line.shipDate.isValid()) {
            return fail(
                at, u"the Ship Date %1 is not a day of the calendar"_s.arg(shown(m_fields.at(ShipDate))));
        }
    }
    // No sign is allowed here, so "-5" is Malformed; the quantity below may be negative.
    switch (parseWhole(m_fields.at(OrderNumber), false, line.orderNumber)) {
    case Parsed::Ok:
        break;
    case Parsed::Malformed:
        return fail(at, u"the Order # %1 is not a number"_s.arg(shown(m_fields.at(OrderNumber))));
    case Parsed::TooLarge:
        return fail(
            at, u"the Order # %1 is too large to be an order number"_s.arg(shown(m_fields.at(OrderNumber))));
    }
    switch (parseWhole(m_fields.at(Quantity), true, line.quantity)) {
    case Parsed::Ok:
        break;
    case Parsed::Malformed:
        return fail(at, u"the Quantity %1 is not a whole number"_s.arg(shown(m_fields.at(Quantity))));
    case Parsed::TooLarge:
        return fail(at, u"the Quantity %1 is too large to be counted"_s.arg(shown(m_fields.at(Quantity))));
    }
    // The order must match the price columns, as c - RetailPrice picks the target.
    Cents *prices[3] = {&line.retailPrice, &line.manufacturingPrice, &line.artistMargin};
    for (int c = RetailPrice; c <= ArtistMargin; ++c) {
        switch (parseCents(m_fields.at(c), *prices[c - RetailPrice])) {
        case Parsed::Ok:
            break;
        case Parsed::Malformed:
            return fail(at,
                u"the %1 %2 is not an amount with two decimals such as \"12.16\""_s.arg(
                    header(c), shown(m_fields.at(c))));
        case Parsed::TooLarge:
            return fail(at, u"the %1 %2 is too large to be counted"_s.arg(header(c), shown(m_fields.at(c))));
        }
    }
    const QString workText = m_fields.at(WorkColumn).toString();
    // Looked up by the field as written, so a title kept before needs no second unescaping and its
    // lines share both texts.
    const auto title = m_titles.constFind(workText);
    if (title != m_titles.constEnd()) {
        line.workText = title.key();
        line.work = title.value();
    } else {
        line.workText = workText;
        line.work = unescapeWorkText(workText);
        // When unescaping changed nothing, both members are made to share one buffer, which the
        // size below then counts once. A field of 7 characters that decodes to 3 costs 10; one
        // left as it is costs 7.
        if (line.work == workText)
            line.work = workText;
        const qsizetype size
            = line.workText.size() + (line.work.isSharedWith(line.workText) ? 0 : line.work.size());
        // A title that no longer fits is used for this line but not kept, and is unescaped again
        // when it next comes.
        if (m_sharedBudget >= size) {
            m_sharedBudget -= size;
            m_titles.insert(line.workText, line.work);
        }
    }
    // The numbers 0 to 4 pick this column's entries in m_recent and m_texts, so each column needs
    // its own.
    line.product = sharedText(0, m_fields.at(Product));
    line.fulfilmentCountry = sharedText(1, m_fields.at(FulfilmentCountry));
    line.destinationCountry = sharedText(2, m_fields.at(DestinationCountry));
    line.destinationState = sharedText(3, m_fields.at(DestinationState));
    line.status = sharedText(4, m_fields.at(Status));
    return true;
}

// Gives the kept copy of a field's text: first from the column's recent list, then from its set
// through shared(), which draws on the same budget as the titles.
QString SalesReportReader::sharedText(int column, QStringView field)
{
    // A column's few texts come again line after line: they are compared where they stand, without
    // a text made for the look-up.
    QList<QString> &recent = m_recent[column];
    for (const QString &text : std::as_const(recent)) {
        if (text.size() == field.size() && QStringView(text) == field)
            return text;
    }
    QString text = shared(m_texts[column], field.toString(), m_sharedBudget);
    constexpr qsizetype kRecent = 8;
    // The list holds at most eight texts, newest first, and a hit does not move its text forward.
    // One dropped here is still found in the set if the budget let it in.
    if (recent.size() == kRecent)
        recent.removeLast();
    recent.prepend(text);
    return text;
}

// Moves from Header to Lines, then to End or Failed, and gives false in both of those. The first
// call reads the header and goes straight on to the first sales line.
bool SalesReportReader::readNext(SalesLine &line)
{
    if (m_state == State::Header) {
        if (!checkHeader())
            return false;
        m_state = State::Lines;
    }
    if (m_state != State::Lines)
        return false;
    // False may be the end or a fault; End is set only when fail() has not already set Failed,
    // which would otherwise be lost.
    if (!readRecord()) {
        if (!failed())
            m_state = State::End;
        return false;
    }
    return fillLine(line);
}

SalesReport readSalesReport(QIODevice &device)
{
    SalesReport report;
    SalesReportReader reader(device);
    SalesLine line;
    while (reader.readNext(line))
        report.lines.append(std::move(line));
    if (reader.failed()) {
        report.lines.clear();
        report.errorLine = reader.errorLine();
        report.errorString = reader.errorString();
        return report;
    }
    report.currency = reader.currency();
    report.ok = true;
    return report;
}

// `why` must not be null: it is written on each refusal, and left untouched when the file opens.
bool openSalesReportFile(QFile &file, QString *why)
{
    const RegularFileOpen opened = openRegularFile(file);
    switch (opened.outcome) {
    case RegularFileOpen::Outcome::Opened:
        return true;
    case RegularFileOpen::Outcome::CannotOpen:
        *why = u"the file cannot be opened (%1)"_s.arg(opened.reason);
        break;
    case RegularFileOpen::Outcome::Folder:
        *why = u"it is a folder; give the name of a sales report file in it"_s;
        break;
    case RegularFileOpen::Outcome::NotRegular:
        *why
            = u"it is not a regular file (a FIFO, a device or a socket); save the report as a file and import that"_s;
        break;
    }
    return false;
}

SalesReport readSalesReportFile(const QString &path)
{
    SalesReport report;
    QFile file(path);
    // The report returned here has ok false and errorLine 0, so message() gives the reason without
    // a line number.
    if (!openSalesReportFile(file, &report.errorString))
        return report;
    return readSalesReport(file);
}

} // namespace earnings
