// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdio>

// What the command line's runs say on the terminal.
namespace console {

// Writes `text` as it is; false when it did not all reach `to` (a full disk, a reader gone): errno says
// why.
bool print(std::FILE *to, const QString &text);
// One line of the run's report on standard error.
void printLine(const QString &line);
// What --help and --version print is their whole answer: one that did not arrive is a failure, said on
// standard error. Returns the exit status.
int printAnswer(const QString &text);

} // namespace console
