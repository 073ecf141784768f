// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace textfile {
class LineSink;
}

// Records of comma-separated values as every export of the tool writes them: each field enclosed in
// double quotes, a double quote inside it written twice, commas and line breaks inside a field as they
// are; UTF-8, CR LF after every record. The records gather as bytes in one block, without a QString in
// between, and go to the sink a block at a time.
//
// A field a spreadsheet would run as a formula (it begins with "=", "+", "-", "@", a tab or a carriage
// return and is not a number such as "-3" or "+7.5%") is written with one "'" before it, the usual guard;
// one that begins with "'" and then such a character gets one "'" more, so that unguardedField() gives
// every text back as it was.
class CsvRecords
{
public:
    CsvRecords();

    // The next field of the record under way.
    void field(QStringView text);
    void endRecord();

    // Hands the block to the sink once it holds enough to be worth a write. False once the sink has
    // refused; its errorString() says why.
    bool writeIfFull(textfile::LineSink &sink);
    // Hands over whatever the block still holds.
    bool write(textfile::LineSink &sink);

    // Whether `text` is written with a "'" before it.
    static bool needsGuard(QStringView text);

private:
    void reserve(qsizetype more);

    QByteArray m_bytes;
    qsizetype m_used = 0;
    bool m_recordStart = true;
};

// A field as read back from an export: one "'" taken off a field that begins with "'" and then a
// character a spreadsheet would take for a formula, as CsvRecords put it there.
QString unguardedField(QString field);
