// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QFile;

// What became of opening a file the user names for reading (an export, a sales report).
struct RegularFileOpen
{
    enum class Outcome { Opened, CannotOpen, Folder, NotRegular };
    Outcome outcome = Outcome::CannotOpen;
    QString reason; // for CannotOpen: the system's words for why

    bool ok() const { return outcome == Outcome::Opened; }
};

// Opens `file` (by its fileName()) for reading without waiting on a pipe or a device: a FIFO opens at
// once this way and is then refused like anything else that is not a regular file.
RegularFileOpen openRegularFile(QFile &file);
