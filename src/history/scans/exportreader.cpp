// SPDX-License-Identifier: MIT
#include "exportreader.h"

#include "outputs/csvrecords.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QIODevice>
#include <QStringDecoder>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace history {

namespace {

enum class Form { Doubled, Older };

// How much of the file is read at once.
constexpr qint64 kChunk = 1 << 20;

// Splits text into records of quoted fields in one of the two forms. The text comes in pieces;
// only the record being read is held, with the two characters a decision may look ahead at.
class RecordParser
{
public:
    using RecordSink = std::function<bool(QStringList &&fields, qsizetype line)>;

    explicit RecordParser(Form form)
        : m_form(form)
    {
    }

    // Takes the next piece of text, `final` with the last one. False once the text has shown a
    // fault (errorLine(), errorString()) or the sink has asked to stop.
    bool feed(QStringView piece, bool final, const RecordSink &onRecord)
    {
        if (m_failed || m_stopped)
            return false;
        QString s = std::exchange(m_pending, {});
        s.append(piece);
        qsizetype i = 0;
        const qsizetype n = s.size();
        const auto lineEndAt = [&](qsizetype j) {
            return j >= n || s[j] == u'\n' || (s[j] == u'\r' && j + 1 < n && s[j + 1] == u'\n')
                || (s[j] == u'\r' && j + 1 == n);
        };
        const auto fail = [&](qsizetype line, const QString &what) {
            m_failed = true;
            m_errorLine = line;
            m_errorString = what;
            return false;
        };
        for (;;) {
            if (m_state == State::InField && i < n && s[i] != u'"') {
                // Plain text up to the next double quote needs no look-ahead.
                qsizetype j = s.indexOf(u'"', i);
                if (j < 0)
                    j = n;
                const QStringView text = QStringView(s).sliced(i, j - i);
                m_line += text.count(u'\n');
                m_field += text;
                i = j;
                continue;
            }
            // A decision may look at the two characters after this one: wait for them.
            if (!final && i + 2 >= n)
                break;
            const qsizetype fieldNumber = m_record.size() + 1;
            switch (m_state) {
            case State::RecordStart:
                if (i >= n)
                    return true;
                m_recordLine = m_line;
                m_state = State::FieldStart;
                break;
            case State::FieldStart:
                if (i >= n || s[i] != u'"') {
                    return fail(m_line,
                        lineEndAt(i) ? u"the line ends where field %1 should begin"_s.arg(fieldNumber)
                                     : u"field %1 does not begin with a double quote"_s.arg(fieldNumber));
                }
                m_fieldLine = m_line;
                m_field.clear();
                ++i;
                m_state = State::InField;
                break;
            case State::InField: {
                if (i >= n)
                    return fail(m_fieldLine, u"field %1 has no closing double quote"_s.arg(fieldNumber));
                // s[i] is a double quote.
                const qsizetype next = i + 1;
                if (next >= n || s[next] == u',' || lineEndAt(next)) {
                    i = next;
                    m_record.append(m_field);
                    m_field.clear();
                    m_state = State::AfterField;
                } else if (m_form == Form::Doubled) {
                    if (s[next] != u'"') {
                        return fail(m_line,
                            u"a double quote inside field %1 is neither doubled nor its end"_s.arg(
                                fieldNumber));
                    }
                    m_field += u'"';
                    i += 2;
                } else {
                    m_field += u'"';
                    ++i;
                }
                break;
            }
            case State::AfterField:
                if (i < n && s[i] == u',') {
                    ++i;
                    m_state = State::FieldStart;
                    break;
                }
                // The record ends here: CR LF, LF, a lone CR at the very end, or the end of the text.
                if (i < n && s[i] == u'\r')
                    ++i;
                if (i < n && s[i] == u'\n')
                    ++i;
                ++m_line;
                m_state = State::RecordStart;
                if (!onRecord(std::exchange(m_record, {}), m_recordLine)) {
                    m_stopped = true;
                    return false;
                }
                break;
            }
        }
        m_pending = s.mid(i);
        return true;
    }

    bool failed() const { return m_failed; }
    qsizetype errorLine() const { return m_errorLine; }
    QString errorString() const { return m_errorString; }

private:
    enum class State { RecordStart, FieldStart, InField, AfterField };

    Form m_form;
    State m_state = State::RecordStart;
    QString m_pending;
    QStringList m_record;
    QString m_field;
    qsizetype m_line = 1, m_fieldLine = 1, m_recordLine = 1;
    bool m_failed = false, m_stopped = false;
    qsizetype m_errorLine = 0;
    QString m_errorString;
};

// One form's reading: the parser, then the header and the rows of twelve cells.
class FormReader
{
public:
    FormReader(Form form, const ExportRowSink *onRow)
        : m_form(form)
        , m_parser(form)
        , m_onRow(onRow)
    {
    }

    bool feed(QStringView piece, bool final)
    {
        return m_parser.feed(piece, final,
            [this](QStringList &&fields, qsizetype line) { return take(std::move(fields), line); });
    }

    // The form's verdict once the whole text was fed: a fault of the quoting first, then of the
    // records (the first one), then an empty file.
    ExportCheck result() const
    {
        ExportCheck out;
        out.olderForm = m_form == Form::Older;
        out.rows = m_rows;
        if (m_parser.failed()) {
            out.errorLine = m_parser.errorLine();
            out.errorString = m_parser.errorString();
        } else if (m_recordFault) {
            out.errorLine = m_faultLine;
            out.errorString = m_faultString;
        } else if (!m_sawHeader) {
            out.errorLine = 1;
            out.errorString = u"the file is empty"_s;
        } else {
            out.ok = !m_stopped;
        }
        return out;
    }

private:
    bool take(QStringList &&fields, qsizetype line)
    {
        if (m_recordFault)
            return true; // read on for a fault of the quoting, which is told first
        if (!m_sawHeader) {
            m_sawHeader = true;
            bool isHeader = fields.size() == StatsTable::ColumnCount;
            for (int c = 0; isHeader && c < StatsTable::ColumnCount; ++c)
                isHeader = fields.at(c) == StatsTable::headerText(c);
            if (!isHeader)
                recordFault(1, u"this is not the header line of a stats table export"_s);
            return true;
        }
        if (fields.size() != StatsTable::ColumnCount) {
            recordFault(line,
                (fields.size() == 1 ? u"1 field"_s : u"%1 fields"_s.arg(fields.size()))
                    + u" where a stats table export has %1"_s.arg(StatsTable::ColumnCount));
            return true;
        }
        ++m_rows;
        if (!m_onRow)
            return true;
        StatsTable::Row row;
        for (int c = 0; c < StatsTable::ColumnCount; ++c)
            row[c] = unguardedField(std::move(fields[c]));
        if (!(*m_onRow)(std::move(row), line)) {
            m_stopped = true;
            return false;
        }
        return true;
    }

    void recordFault(qsizetype line, const QString &what)
    {
        m_recordFault = true;
        m_faultLine = line;
        m_faultString = what;
    }

    Form m_form;
    RecordParser m_parser;
    const ExportRowSink *m_onRow;
    bool m_sawHeader = false;
    bool m_recordFault = false;
    bool m_stopped = false;
    qsizetype m_faultLine = 0;
    QString m_faultString;
    qsizetype m_rows = 0;
};

// The text of a device, as whole lines of UTF-8: the line of the first invalid sequence or NUL
// character is found without holding more than a chunk.
class Utf8Lines
{
public:
    Utf8Lines(QIODevice *device, QCryptographicHash *hash)
        : m_device(device)
        , m_hash(hash)
    {
    }

    // The next piece of text, or none at the end (or at a fault: see the accessors).
    std::optional<QString> next()
    {
        for (;;) {
            if (m_atEnd || m_utf8Line > 0 || !m_readError.isEmpty())
                return std::nullopt;
            // One buffer for every read: a piece of the file is held once.
            m_buffer.resize(kChunk);
            const qint64 got = m_device->read(m_buffer.data(), kChunk);
            if (got <= 0) {
                // Nothing read before the end: the device failed.
                if (!m_device->atEnd()) {
                    m_readError = u"the file cannot be read: %1"_s.arg(m_device->errorString());
                    return std::nullopt;
                }
                m_atEnd = true;
                QByteArray rest = std::exchange(m_carry, {});
                return decode(stripMark(rest));
            }
            const QByteArrayView chunk(m_buffer.constData(), got);
            if (m_hash)
                m_hash->addData(chunk);
            // Whole lines only: a line feed byte never stands inside a UTF-8 sequence.
            const qsizetype lineFeedInChunk = chunk.lastIndexOf('\n');
            const qsizetype lastLineFeed = lineFeedInChunk < 0 ? -1 : m_carry.size() + lineFeedInChunk;
            m_carry += chunk;
            if (lastLineFeed < 0 || (m_first && m_carry.size() < 3))
                continue;
            QByteArray lines = m_carry.left(lastLineFeed + 1);
            m_carry.remove(0, lastLineFeed + 1);
            return decode(stripMark(lines));
        }
    }

    qsizetype utf8ErrorLine() const { return m_utf8Line; }
    qsizetype nulLine() const { return m_nulLine; }
    QString readError() const { return m_readError; }

private:
    // Spreadsheets that re-save an export put a byte-order mark before it.
    QByteArray &stripMark(QByteArray &bytes)
    {
        if (m_first && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        m_first = false;
        return bytes;
    }

    std::optional<QString> decode(const QByteArray &bytes)
    {
        QString text = m_decoder(bytes);
        if (m_decoder.hasError()) {
            // The first line that does not decode on its own.
            const QList<QByteArray> lines = bytes.split('\n');
            for (qsizetype l = 0; l < lines.size(); ++l) {
                QStringDecoder alone(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString decoded = alone(lines.at(l));
                if (alone.hasError()) {
                    m_utf8Line = m_lines + l + 1;
                    break;
                }
            }
            if (m_utf8Line == 0)
                m_utf8Line = m_lines + 1;
            return std::nullopt;
        }
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0 && m_nulLine == 0)
            m_nulLine = m_lines + QStringView(text).left(nul).count(u'\n') + 1;
        m_lines += bytes.count('\n');
        return text;
    }

    QIODevice *m_device;
    QCryptographicHash *m_hash;
    QStringDecoder m_decoder {QStringDecoder::Utf8};
    QByteArray m_buffer;
    QByteArray m_carry;
    bool m_first = true;
    bool m_atEnd = false;
    qsizetype m_lines = 0; // line feeds before the next piece
    qsizetype m_utf8Line = 0;
    qsizetype m_nulLine = 0;
    QString m_readError;
};

// The faults of the text itself come before those of the records: a byte that is not UTF-8
// anywhere, then a NUL character.
std::optional<ExportCheck> textFault(const Utf8Lines &lines)
{
    ExportCheck out;
    if (!lines.readError().isEmpty()) {
        out.errorString = lines.readError();
        return out;
    }
    if (lines.utf8ErrorLine() > 0) {
        out.errorLine = lines.utf8ErrorLine();
        out.errorString = u"the text is not UTF-8"_s;
        return out;
    }
    if (lines.nulLine() > 0) {
        out.errorLine = lines.nulLine();
        out.errorString = u"the file holds binary data"_s;
        return out;
    }
    return std::nullopt;
}

} // namespace

ExportCheck checkExport(QIODevice *device, QCryptographicHash *hash)
{
    Utf8Lines lines(device, hash);
    FormReader doubled(Form::Doubled, nullptr);
    FormReader older(Form::Older, nullptr);
    // Both forms read the same text side by side; the file is read to its end for its fingerprint
    // and for a fault of its text, even once both forms have failed.
    bool reading = true;
    while (const std::optional<QString> piece = lines.next()) {
        if (!reading || lines.nulLine() > 0) {
            reading = false;
            continue;
        }
        const bool a = doubled.feed(*piece, false);
        const bool b = older.feed(*piece, false);
        reading = a || b;
    }
    if (const std::optional<ExportCheck> fault = textFault(lines))
        return *fault;
    doubled.feed({}, true);
    older.feed({}, true);
    // The doubled form is tried first: it is what the tool writes now, and its reading is exact.
    ExportCheck fromDoubled = doubled.result();
    if (fromDoubled.ok)
        return fromDoubled;
    ExportCheck fromOlder = older.result();
    if (fromOlder.ok)
        return fromOlder;
    // Neither form reads the file: tell the fault of the form that read further into it.
    ExportCheck out = fromOlder.errorLine > fromDoubled.errorLine ? fromOlder : fromDoubled;
    out.olderForm = false;
    out.rows = 0;
    return out;
}

ExportCheck readExportRows(
    QIODevice *device, bool olderForm, const ExportRowSink &onRow, QCryptographicHash *hash)
{
    Utf8Lines lines(device, hash);
    FormReader form(olderForm ? Form::Older : Form::Doubled, &onRow);
    bool reading = true;
    while (const std::optional<QString> piece = lines.next()) {
        reading = lines.nulLine() == 0 && form.feed(*piece, false);
        if (!reading)
            break;
    }
    if (const std::optional<ExportCheck> fault = textFault(lines))
        return *fault;
    if (reading)
        form.feed({}, true);
    return form.result();
}

ExportContents readExport(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const ExportCheck check = checkExport(&buffer);
    ExportContents out;
    out.errorLine = check.errorLine;
    out.errorString = check.errorString;
    if (!check.ok)
        return out;
    buffer.seek(0);
    out.rows.reserve(check.rows);
    const ExportCheck read = readExportRows(&buffer, check.olderForm, [&](StatsTable::Row &&row, qsizetype) {
        out.rows.append(std::move(row));
        return true;
    });
    out.ok = read.ok;
    out.olderForm = check.olderForm;
    return out;
}

} // namespace history
