// SPDX-License-Identifier: MIT
#pragma once

#include "outputs/csvrecords.h"
#include "outputs/textfile.h"

#include <QString>

class QIODevice;

namespace outputs {

// The loop every CSV export shares: the header record, then one record per row, gathered in CsvRecords
// and handed to the device through a textfile::LineSink a block at a time.
class RecordWriter
{
public:
    explicit RecordWriter(QIODevice &device)
        : m_sink(device)
    {
    }

    // The record under way: its fields go here, in column order.
    CsvRecords &record() { return m_records; }
    // Ends the record under way. False once the device has refused.
    bool endRecord()
    {
        m_records.endRecord();
        return m_records.writeIfFull(m_sink);
    }
    // Hands over the rest. False when the device refused any of it.
    bool finish() { return m_records.write(m_sink) && m_sink.finish(); }
    // Why the device refused, in its own words.
    QString errorString() const { return m_sink.errorString(); }

private:
    textfile::LineSink m_sink;
    CsvRecords m_records;
};

// Writes a CSV export to `device`: `header(CsvRecords &)` gives the header's fields,
// `row(CsvRecords &, qsizetype)` the fields of each of the `rowCount` rows. False when the device
// refused the text, with its reason in `errorString`; `errorString` is empty after a success.
template<typename Header, typename Row>
bool writeRecords(QIODevice &device, qsizetype rowCount, Header &&header, Row &&row, QString &errorString)
{
    errorString.clear();
    RecordWriter writer(device);
    header(writer.record());
    writer.record().endRecord();
    bool ok = true;
    for (qsizetype r = 0; ok && r < rowCount; ++r) {
        row(writer.record(), r);
        ok = writer.endRecord();
    }
    ok = ok && writer.finish();
    if (!ok)
        errorString = writer.errorString();
    return ok;
}

} // namespace outputs
