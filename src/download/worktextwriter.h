// SPDX-License-Identifier: MIT
#pragma once

#include "outputs/filewriter.h"

#include <QString>

class QIODevice;
struct WorkText;

// Writes a work text file: the title, an empty line, the description, an empty line, the body and an
// empty line. The texts go in as they are, line breaks included. UTF-8, CR LF after every line.
class WorkTextWriter : public outputs::FileWriter
{
public:
    // `device` must be open for writing. False when it refused the text; errorString() says why.
    bool write(const WorkText &work, QIODevice *device);
    // Creates or replaces the file at `path`; a failed write leaves no partial file and leaves an
    // existing file of that name as it was. A kept file is refused (refusedKeptFile()).
    bool write(const WorkText &work, const QString &path);
};
