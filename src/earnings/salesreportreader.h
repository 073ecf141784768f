// SPDX-License-Identifier: MIT
#pragma once

#include "salesline.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QFile;
class QIODevice;

namespace earnings {

// A whole sales report, or why the file is not one. A refused file gives no lines at all.
struct SalesReport
{
    bool ok = false;
    QString currency; // the code the three price headers name
    QList<SalesLine> lines; // in the order of the file
    qsizetype errorLine = 0; // the 1-based line where the fault stands; 0 when the file itself is at fault
    QString errorString; // what is wrong there, in words a person can read; empty when ok

    // "line 3: the Order Date "31 Feb 24" is not a day of the calendar"; empty when ok.
    QString message() const;
};

// Reads a sales report line by line from a device open for reading, holding one record at a time:
// the header, exactly as the marketplace writes it with one currency code in its three price headers,
// then one line of thirteen fields per product sold. Fields are comma-separated; a field in double
// quotes may hold commas, doubled quotes and line breaks. UTF-8, an optional byte-order mark, CR LF or
// LF; empty lines are skipped. The first fault ends the reading with its line and reason. Never throws.
class SalesReportReader
{
public:
    // Longer records are refused: memory stays bounded whatever the file holds.
    static constexpr qsizetype kMaxRecordBytes = qsizetype(1) << 20;

    explicit SalesReportReader(QIODevice &device);

    // The next line of the report into `line`: true, or false at the end of the report or at a fault
    // (failed() tells which). The header is read and checked by the first call.
    bool readNext(SalesLine &line);

    bool failed() const { return m_state == State::Failed; }
    bool atEnd() const { return m_state == State::End; }
    qsizetype errorLine() const { return m_errorLine; }
    QString errorString() const { return m_errorString; }
    // Known once the header has been read.
    QString currency() const { return m_currency; }

private:
    enum class State { Header, Lines, End, Failed };

    bool readRecord();
    bool readPhysicalLine(QString &text, bool &atEndOfDevice);
    QString sharedText(int column, QStringView field);
    bool checkHeader();
    bool fillLine(SalesLine &line);
    bool fail(qsizetype line, const QString &what);

    QIODevice &m_device;
    State m_state = State::Header;
    QString m_currency;
    qsizetype m_lineNumber = 0; // physical lines read so far
    qsizetype m_recordLine = 0; // where the current record begins
    // The fields of the record read last: views of the lines it spans (held in m_lineTexts) or of
    // the texts of its quoted fields (m_quoted), valid until the next record is read.
    QList<QStringView> m_fields;
    QList<QString> m_lineTexts;
    QList<QString> m_quoted;
    qsizetype m_quotedUsed = 0;
    // The last few texts of each shared column, looked up before the sets.
    QList<QString> m_recent[5];
    // The texts met before, so that lines with the same title, product or country share one copy:
    // a large report takes a fraction of the memory, and its lines are compared in it faster.
    QHash<QString, QString> m_titles; // Work field as written -> unescaped
    QSet<QString> m_texts[5]; // product, the two countries, the state, the status
    qsizetype m_sharedBudget = qsizetype(8) << 20; // characters that may still be kept for sharing
    QByteArray m_chunk; // what was read from the device and not yet taken as lines
    qsizetype m_chunkPos = 0;
    QByteArray m_joined; // a line that spans two or more chunks
    QByteArrayView m_line; // the bytes of the line read last, without its line end
    qsizetype m_errorLine = 0;
    QString m_errorString;
};

// The whole report from `device` (open for reading).
SalesReport readSalesReport(QIODevice &device);

// The whole report in the file at `path`. Anything but a regular file (a folder, a FIFO, a device) is
// refused before anything is read from it, so a FIFO without a writer never holds the caller up.
SalesReport readSalesReportFile(const QString &path);

// Opens the report `file` names for reading, as readSalesReportFile() does; false with why not.
bool openSalesReportFile(QFile &file, QString *why);

} // namespace earnings
