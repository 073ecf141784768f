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

private:
    void reserve(qsizetype more);

    QByteArray m_bytes;
    qsizetype m_used = 0;
    bool m_recordStart = true;
};
