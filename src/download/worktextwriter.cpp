// SPDX-License-Identifier: MIT
#include "worktextwriter.h"

#include "download/worktextreader.h"
#include "outputs/textfile.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

// Sends a work's title, description and body to a line sink in that order, with an empty line
// after each. The path overload calls this one inside textfile::save, so both give the same text.
bool WorkTextWriter::write(const WorkText &work, QIODevice *device)
{
    m_errorString.clear();
    if (!device) {
        m_errorString = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    const bool ok = sink.writeLine(work.title) && sink.writeLine({}) && sink.writeLine(work.description)
        && sink.writeLine({}) && sink.writeLine(work.body) && sink.writeLine({}) && sink.finish();
    if (!ok)
        m_errorString = sink.errorString();
    return ok;
}

bool WorkTextWriter::write(const WorkText &work, const QString &path)
{
    QString errorString;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillErrorString) {
            const bool written = write(work, &device);
            fillErrorString = m_errorString;
            return written;
        },
        errorString);
    // The inner call has already set m_errorString; the text from save() replaces it, since saving
    // involves more than that call.
    m_errorString = ok ? QString() : errorString;
    return ok;
}
