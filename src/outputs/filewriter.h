// SPDX-License-Identifier: MIT
#pragma once

#include "outputs/recordwriter.h"
#include "outputs/savefile.h"

#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace outputs {

// What every writer of a file shares: a write to a device, a write to a path through the one save step
// (saveFile()), and the reason of the last failure.
class FileWriter
{
public:
    // Why the last write failed, in words a person can read; empty after a success.
    QString errorString() const { return m_errorString; }
    // True when the last write was to a path the tool keeps (keptFileAt()), refused before anything
    // was touched; keptFile() says which. False after any other failure or a success.
    bool refusedKeptFile() const { return m_keptFile.has_value(); }
    const std::optional<KeptFile> &keptFile() const { return m_keptFile; }

protected:
    // A CSV export to `device`, as writeRecords() writes it.
    template<typename Header, typename Row>
    bool writeCsv(QIODevice *device, qsizetype rowCount, Header &&header, Row &&row)
    {
        m_keptFile.reset();
        if (!device)
            return refuseNoDevice();
        return writeRecords(*device, rowCount, header, row, m_errorString);
    }
    // Lines of text to `device`: `fill` writes them to the sink and says whether it took them.
    bool writeLines(QIODevice *device, const std::function<bool(textfile::LineSink &sink)> &fill);
    // The file at `path`, its content written by `write` to the device the save step gives.
    bool saveTo(const QString &path, const std::function<bool(QIODevice *device)> &write);

private:
    bool refuseNoDevice();

    QString m_errorString;
    std::optional<KeptFile> m_keptFile;
};

} // namespace outputs
