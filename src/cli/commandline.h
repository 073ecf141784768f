// SPDX-License-Identifier: MIT
#pragma once

#include "site/category.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// What the program was asked to do on its command line.
struct CommandLine
{
    enum class Mode { Window, Demo, Batch, Import, Sales, Help, Version, Error };
    Mode mode = Mode::Window;
    QString SiteRoot; // scheme and host, no trailing "/"
    Category scan = Category::Art;
    bool includePrivate = false;
    QString exportPath; // empty: no CSV (only with saveTextsFolder)
    QString saveTextsFolder; // with a Writing scan: where the work texts go
    int pageTimeLimitSeconds = 60; // how long a page may take to load
    QString historyPath; // the history file; empty: the default one
    bool noHistory = false; // this run neither saves nor compares scans
    QString changesPath; // with --scan: the comparison with the previous scan, as CSV
    Category importCategory = Category::Art;
    QStringList importFiles; // Mode::Import: earlier exports to take into the history
    QStringList salesFiles; // Mode::Sales: sales reports to take into the history, in this order
    QString earningsPath; // Mode::Sales: the earnings CSV to write ("-": standard output); empty: none
    QDate earningsFrom, earningsTo; // the period of the earnings CSV, both ends included; null: open
    QString errorString; // Mode::Error: what is wrong, one line
    QString usage; // the help text
};

// The program's arguments without the options that Qt itself takes (-platform NAME, -style NAME,
// -geometry WxH+X+Y, -reverse, ...), which QApplication reads from the same command line.
QStringList withoutQtOptions(const QStringList &arguments);

// The history file of a run that keeps one, before the application has a name:
// ~/.local/share/tallywick/history.sqlite (XDG_DATA_HOME counts).
QString defaultHistoryPath();
// The history file this run reads and writes: --history, else the default; empty with --no-history.
QString historyPathOf(const CommandLine &commandLine);

// Why the CSV cannot be written at `path` ("-": standard output), found before any scan; empty when
// it can.
QString exportTargetProblem(const QString &path);

// Why the work texts cannot be saved in the folder `path` (made when it is not there), found before
// any scan; empty when they can.
QString textsFolderProblem(const QString &path);

// Parses the program's arguments (the first is the program's name); Qt's own options are passed over.
CommandLine parseCommandLine(const QStringList &arguments);
