// SPDX-License-Identifier: MIT
#include "exportreader.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace history {

namespace {

enum class Form { Doubled, Older };

struct Parse
{
    QList<QStringList> records;
    QList<qsizetype> recordLines; // the line each record begins on
    bool ok = false;
    qsizetype errorLine = 0;
    QString errorString;
};

bool isLineEnd(const QString &s, qsizetype i)
{
    return i >= s.size() || s[i] == u'\n' || (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
        || (s[i] == u'\r' && i + 1 == s.size());
}

// Splits the text into records of quoted fields in one of the two forms.
Parse parse(const QString &s, Form form)
{
    Parse out;
    qsizetype i = 0;
    qsizetype line = 1;
    const auto fail = [&](qsizetype at, const QString &what) {
        out.errorLine = at;
        out.errorString = what;
        return out;
    };
    while (i < s.size()) {
        QStringList record;
        const qsizetype recordLine = line;
        for (;;) {
            if (i >= s.size() || s[i] != u'"') {
                return fail(line,
                    isLineEnd(s, i)
                        ? u"the line ends where field %1 should begin"_s.arg(record.size() + 1)
                        : u"field %1 does not begin with a double quote"_s.arg(record.size() + 1));
            }
            const qsizetype fieldLine = line;
            ++i;
            QString field;
            for (;;) {
                if (i >= s.size())
                    return fail(fieldLine, u"field %1 has no closing double quote"_s.arg(record.size() + 1));
                const QChar c = s[i];
                if (c == u'"') {
                    const qsizetype next = i + 1;
                    if (next >= s.size() || s[next] == u',' || isLineEnd(s, next)) {
                        i = next;
                        break;
                    }
                    if (form == Form::Doubled) {
                        if (s[next] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        return fail(line,
                            u"a double quote inside field %1 is neither doubled nor its end"_s.arg(
                                record.size() + 1));
                    }
                    field += c;
                    ++i;
                    continue;
                }
                if (c == u'\n')
                    ++line;
                field += c;
                ++i;
            }
            record.append(field);
            if (i < s.size() && s[i] == u',') {
                ++i;
                continue;
            }
            // The record ends here: CR LF, LF, a lone CR at the very end, or the end of the text.
            if (i < s.size() && s[i] == u'\r')
                ++i;
            if (i < s.size() && s[i] == u'\n')
                ++i;
            ++line;
            break;
        }
        out.records.append(record);
        out.recordLines.append(recordLine);
    }
    out.ok = true;
    return out;
}

ExportContents fromRecords(const Parse &p)
{
    ExportContents out;
    const auto fail = [&](qsizetype line, const QString &what) {
        out.rows.clear();
        out.errorLine = line;
        out.errorString = what;
        return out;
    };
    if (p.records.isEmpty())
        return fail(1, u"the file is empty"_s);
    const QStringList &header = p.records.constFirst();
    for (int c = 0; c < StatsTable::ColumnCount; ++c) {
        if (header.size() != StatsTable::ColumnCount || header.at(c) != StatsTable::headerText(c))
            return fail(1, u"this is not the header line of a stats table export"_s);
    }
    out.rows.reserve(p.records.size() - 1);
    for (qsizetype r = 1; r < p.records.size(); ++r) {
        const QStringList &fields = p.records.at(r);
        if (fields.size() != StatsTable::ColumnCount) {
            return fail(p.recordLines.at(r),
                u"%1 fields where a stats table export has %2"_s.arg(fields.size())
                    .arg(StatsTable::ColumnCount));
        }
        StatsTable::Row row;
        for (int c = 0; c < StatsTable::ColumnCount; ++c)
            row[c] = fields.at(c);
        out.rows.append(std::move(row));
    }
    out.ok = true;
    return out;
}

} // namespace

ExportContents readExport(const QByteArray &bytes)
{
    QByteArray body = bytes;
    // Spreadsheets that re-save an export put a byte-order mark before it.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    if (decoder.hasError()) {
        ExportContents out;
        // A line feed byte never stands inside a UTF-8 sequence: the lines can be checked one by one.
        const QList<QByteArray> lines = body.split('\n');
        for (qsizetype l = 0; l < lines.size(); ++l) {
            // Valid UTF-8 comes back unchanged; anything else was replaced on the way.
            if (QString::fromUtf8(lines.at(l)).toUtf8() != lines.at(l)) {
                out.errorLine = l + 1;
                break;
            }
        }
        out.errorString = u"the text is not UTF-8"_s;
        return out;
    }
    if (text.contains(QChar(0))) {
        ExportContents out;
        out.errorLine = text.left(text.indexOf(QChar(0))).count(u'\n') + 1;
        out.errorString = u"the file holds binary data"_s;
        return out;
    }

    // The doubled form is tried first: it is what the tool writes now, and its reading is exact.
    const Parse doubled = parse(text, Form::Doubled);
    ExportContents fromDoubled = doubled.ok ? fromRecords(doubled) : ExportContents {};
    if (fromDoubled.ok)
        return fromDoubled;
    const Parse older = parse(text, Form::Older);
    ExportContents fromOlder = older.ok ? fromRecords(older) : ExportContents {};
    if (fromOlder.ok) {
        fromOlder.olderForm = true;
        return fromOlder;
    }
    // Neither form reads the file: tell the fault of the form that read further into it.
    ExportContents out;
    const qsizetype doubledLine = doubled.ok ? fromDoubled.errorLine : doubled.errorLine;
    const qsizetype olderLine = older.ok ? fromOlder.errorLine : older.errorLine;
    if (olderLine > doubledLine) {
        out.errorLine = olderLine;
        out.errorString = older.ok ? fromOlder.errorString : older.errorString;
    } else {
        out.errorLine = doubledLine;
        out.errorString = doubled.ok ? fromDoubled.errorString : doubled.errorString;
    }
    return out;
}

} // namespace history
