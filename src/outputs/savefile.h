// SPDX-License-Identifier: MIT
#pragma once

#include "outputs/keptfiles.h"

#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// The one step that writes a file the user names: every export and text file goes through it.
namespace outputs {

// How a save ended.
struct SaveResult
{
    enum class Outcome {
        Saved,
        KeptFile, // refused before anything was touched: the path is a file the tool keeps
        Failed, // the file could not be written; an existing one is left as it was
    };

    Outcome outcome = Outcome::Failed;
    // Why it was not saved, in words a person can read; empty when it was.
    QString errorString;
    // For Outcome::KeptFile: the kept file the path is.
    std::optional<KeptFile> keptFile;

    bool ok() const { return outcome == Outcome::Saved; }
    bool refusedKeptFile() const { return outcome == Outcome::KeptFile; }
};

// What writes the content: false with a reason in `errorString` when the device refused it.
using Fill = std::function<bool(QIODevice &device, QString &errorString)>;

// Writes the file at `path` through `fill`. A path that is a kept file (keptFileAt()) is refused before
// it is touched. A FIFO or a device is written in place; anything else goes through a QSaveFile, which
// replaces a file of that name only once every byte has been written.
SaveResult saveFile(const QString &path, const Fill &fill);

} // namespace outputs
