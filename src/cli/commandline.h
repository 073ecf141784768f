// SPDX-License-Identifier: MIT
#pragma once

#include "shops/shoplist.h"
#include "site/category.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// What the program was asked to do on its command line.
struct CommandLine
{
    enum class Mode {
        Window,
        Demo,
        Batch,
        Import,
        Sales,
        AddShop,
        ListShops,
        DailyScan,
        Scheduled,
        Help,
        Version,
        Error
    };
    // Mode::DailyScan: what --daily-scan asks for.
    enum class DailySwitch { On, Off, Status };
    Mode mode = Mode::Window;
    QString SiteRoot; // scheme and host, no trailing "/"
    bool siteRootGiven = false; // --site-root was given
    // --shop: the shop this run uses; empty: the last shop used. Mode::AddShop: the new shop's name.
    QString shopName;
    std::optional<shops::Shop> shop; // the shop this run uses, once applyShop() has found it
    // Mode::Batch: every category the run scans, one after another (--scan all: the four); empty: `scan`.
    QList<Category> scans;
    Category scan = Category::Art; // the first category scanned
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
    DailySwitch dailySwitch = DailySwitch::Status;
    QTime dailyAt; // --at with --daily-scan on; invalid: the time set before (at first 09:00)
    QStringList dailyShops; // --shop with --daily-scan on, in the order given; empty: every shop
    QString errorString; // Mode::Error: what is wrong, one line
    QString usage; // the help text
};

// The program's arguments without the options that Qt itself takes (-platform NAME, -style NAME,
// -geometry WxH+X+Y, -reverse, ...), which QApplication reads from the same command line.
QStringList withoutQtOptions(const QStringList &arguments);

// The history file of a run that keeps one, before the application has a name:
// ~/.local/share/tallywick/history.sqlite (XDG_DATA_HOME counts).
QString defaultHistoryPath();
// The history file this run reads and writes: --history, else the shop's, else the default; empty with
// --no-history.
QString historyPathOf(const CommandLine &commandLine);

// Why the CSV cannot be written at `path` ("-": standard output), found before any scan; empty when
// it can.
QString exportTargetProblem(const QString &path);

// The file a run of several categories writes for `category`: the category's word before the
// extension ("stats.csv" gives "stats-art.csv"); `path` itself for a run of one category.
QString pathForCategory(const QString &path, Category category, bool severalCategories);

// Why the work texts cannot be saved in the folder `path` (made when it is not there), found before
// any scan; empty when they can.
QString textsFolderProblem(const QString &path);

// Parses the program's arguments (the first is the program's name); Qt's own options are passed over.
CommandLine parseCommandLine(const QStringList &arguments);

// Finds the shop the run uses in `list` (--shop, else the last one used) and gives the run what is the
// shop's: its history (unless --history names another) and its site (the first shop is on the site
// --site-root gives, as before there were shops; any other keeps to its own). Returns the usage error,
// which names the shops there are, when there is no such shop, the site given is not the shop's, or an
// output of the run would replace the shop's history; empty when the run can go on.
QString applyShop(CommandLine &commandLine, const shops::ShopList &list);
