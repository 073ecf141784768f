// SPDX-License-Identifier: MIT
#include "worktextwriter.h"

#include "download/worktextreader.h"

// Puts a work's texts out as six lines, stopping at the first one the sink refuses; the path
// overload runs the device overload inside saveTo().
bool WorkTextWriter::write(const WorkText &work, QIODevice *device)
{
    return writeLines(device, [&](textfile::LineSink &sink) {
        return sink.writeLine(work.title) && sink.writeLine({}) && sink.writeLine(work.description)
            && sink.writeLine({}) && sink.writeLine(work.body) && sink.writeLine({});
    });
}

bool WorkTextWriter::write(const WorkText &work, const QString &path)
{
    return saveTo(path, [&](QIODevice *device) { return write(work, device); });
}
