// SPDX-License-Identifier: MIT
#pragma once

#include "samplemarket.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace samplemarket {

struct ProgramOptions
{
    Settings settings;
    quint16 port = 0; // 0: any free port
    bool log = false; // one line per answer on standard error
};

struct CommandLine
{
    std::optional<ProgramOptions> options; // empty when the arguments were wrong or help was asked for
    QString error; // what was wrong with them
    bool helpRequested = false;
    bool versionRequested = false;
    QString helpText;
};

// The program's arguments, the program name first.
CommandLine parseCommandLine(const QStringList &arguments);

} // namespace samplemarket
