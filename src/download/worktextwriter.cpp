#include "worktextwriter.h"

#include "download/worktextreader.h"
#include "outputs/textfile.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

bool WorkTextWriter::write(const WorkText &work, QIODevice *device)
{
    m_error.clear();
    if (!device) {
        m_error = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    const bool ok = sink.writeLine(work.title) && sink.writeLine({}) && sink.writeLine(work.description)
        && sink.writeLine({}) && sink.writeLine(work.body) && sink.writeLine({}) && sink.finish();
    if (!ok)
        m_error = sink.errorString();
    return ok;
}

bool WorkTextWriter::write(const WorkText &work, const QString &path)
{
    QString error;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillError) {
            const bool written = write(work, &device);
            fillError = m_error;
            return written;
        },
        error);
    m_error = ok ? QString() : error;
    return ok;
}
