// SPDX-License-Identifier: MIT
#include "filewriter.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace outputs {

// Runs one write and records its outcome for the accessors; a write to a path wraps a write to a
// device, and the outer result is stored last.
bool FileWriter::refuseNoDevice()
{
    m_errorString = u"No file to write to"_s;
    return false;
}

bool FileWriter::writeLines(QIODevice *device, const std::function<bool(textfile::LineSink &sink)> &fill)
{
    m_keptFile.reset();
    m_errorString.clear();
    if (!device)
        return refuseNoDevice();
    textfile::LineSink sink(*device);
    const bool ok = fill(sink) && sink.finish();
    if (!ok)
        m_errorString = sink.errorString();
    return ok;
}

bool FileWriter::saveTo(const QString &path, const std::function<bool(QIODevice *device)> &write)
{
    SaveResult result = saveFile(path, [&](QIODevice &device, QString &errorString) {
        const bool written = write(&device);
        errorString = m_errorString;
        return written;
    });
    m_errorString = result.errorString;
    // Set after the inner write, which resets it. A refused path never runs that write, so this
    // also replaces what an earlier save left.
    m_keptFile = std::move(result.keptFile);
    return result.ok();
}

} // namespace outputs
