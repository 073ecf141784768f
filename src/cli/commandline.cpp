// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "site/siteroot.h"

#include <QCommandLineParser>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString exportTargetProblem(const QString &path)
{
    if (path == u"-")
        return {};
    const QFileInfo target(path);
    if (target.isDir())
        return u"it is a folder; give the name of the CSV file to write in it"_s;
    // A FIFO or a device is written in place: only it must take the text.
    if (target.exists() && !target.isFile())
        return target.isWritable() ? QString() : u"it cannot be written; give another file"_s;
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return u"the folder %1 does not exist; make it first or give another file"_s.arg(folder.filePath());
    if (!folder.isDir())
        return u"%1 is not a folder; give another file"_s.arg(folder.filePath());
    // A file is replaced by a new one made beside it, so the folder must take new files.
    if (!folder.isWritable())
        return u"the folder %1 cannot be written; give a file in another folder"_s.arg(folder.filePath());
    return {};
}

QStringList withoutQtOptions(const QStringList &arguments)
{
    // What QGuiApplication and QApplication take on Linux, with a value or without.
    static const QStringList withValue
        = {u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s, u"plugin"_s, u"qwindowgeometry"_s,
            u"geometry"_s, u"qwindowicon"_s, u"icon"_s, u"qwindowtitle"_s, u"title"_s, u"session"_s,
            u"display"_s, u"name"_s, u"visual"_s, u"style"_s, u"stylesheet"_s, u"qmljsdebugger"_s};
    static const QStringList alone = {u"reverse"_s, u"widgetcount"_s, u"nograb"_s, u"dograb"_s, u"sync"_s};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (i == 0 || !arg.startsWith(u'-') || arg == u"--") {
            kept << arg;
            continue;
        }
        QString name = arg.mid(arg.startsWith(u"--") ? 2 : 1);
        const qsizetype eq = name.indexOf(u'=');
        const bool valueAttached = eq >= 0;
        if (valueAttached)
            name.truncate(eq);
        if (withValue.contains(name)) {
            if (!valueAttached)
                ++i; // its value
            continue;
        }
        if (alone.contains(name) && !valueAttached)
            continue;
        kept << arg;
    }
    return kept;
}

CommandLine parseCommandLine(const QStringList &allArguments)
{
    const QStringList arguments = withoutQtOptions(allArguments);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Reads the statistics of your works on the marketplace into one table.\n"
        "Without options it opens the window; with --scan it collects one category unattended."_s);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Show this help."_s);
    const QCommandLineOption version({u"v"_s, u"version"_s}, u"Show the version."_s);
    const QCommandLineOption siteRoot(
        u"site-root"_s, u"The marketplace's address (default %1)."_s.arg(defaultSiteRoot()), u"URL"_s);
    const QCommandLineOption demo(u"demo"_s, u"Open the window against a sample market on this computer."_s);
    const QCommandLineOption scan(u"scan"_s,
        u"Scan one category without the window: art, clothing, calendars or writing."_s, u"category"_s);
    const QCommandLineOption includePrivate(u"include-private"_s, u"With --scan: keep the private works."_s);
    const QCommandLineOption exportFile(u"export"_s, u"With --scan: the CSV file to write."_s, u"FILE"_s);
    const QCommandLineOption saveTexts(u"save-texts"_s,
        u"With --scan writing: save the title, description and text of every work "
        "into DIR, one file a work (--export is then optional)."_s,
        u"DIR"_s);
    const QCommandLineOption timeLimit(u"page-time-limit"_s,
        u"With --scan: the seconds a page may take to load before it counts as failed (default 60)."_s,
        u"SECONDS"_s);
    const QCommandLineOption historyFile(u"history"_s,
        u"The history file that keeps every finished scan (default %1)."_s.arg(
            u"~/.local/share/tallywick/history.sqlite"_s),
        u"FILE"_s);
    const QCommandLineOption noHistory(u"no-history"_s, u"Keep this run out of the history."_s);
    const QCommandLineOption changes(u"changes"_s,
        u"With --scan: write what changed since the previous saved scan of the "
        "category, as CSV."_s,
        u"FILE"_s);
    const QCommandLineOption importCsv(u"import-csv"_s,
        u"Take earlier CSV exports of the category (given after the options) into "
        "the history, one scan a file."_s,
        u"category"_s);
    parser.addOptions({help, version, siteRoot, demo, scan, includePrivate, exportFile, saveTexts,
        historyFile, noHistory, changes, importCsv, timeLimit});
    parser.addPositionalArgument(u"FILE"_s, u"With --import-csv: the exported CSV files."_s, u"[FILE...]"_s);

    CommandLine cl;
    cl.SiteRoot = defaultSiteRoot();
    cl.usage = parser.helpText().replace(u"<executable_name>"_s, u"tallywick"_s);
    auto fail = [&](const QString &why) {
        cl.mode = CommandLine::Mode::Error;
        cl.errorString = why;
        return cl;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(importCsv))
        return fail(u"unexpected argument \"%1\""_s.arg(parser.positionalArguments().first()));
    // Which of two would count is nobody's guess: the second --scan or --export is refused.
    const QStringList given = parser.optionNames();
    for (const QString &name : given) {
        if (given.count(name) > 1)
            return fail(u"--%1 is given more than once: give it once"_s.arg(name));
    }
    if (parser.isSet(help)) {
        cl.mode = CommandLine::Mode::Help;
        return cl;
    }
    if (parser.isSet(version)) {
        cl.mode = CommandLine::Mode::Version;
        return cl;
    }
    if (parser.isSet(noHistory)
        && (parser.isSet(historyFile) || parser.isSet(changes) || parser.isSet(importCsv)))
        return fail(
            u"--no-history keeps the history out of this run: leave out --history, --changes and --import-csv"_s);
    cl.noHistory = parser.isSet(noHistory);
    if (parser.isSet(historyFile)) {
        if (parser.value(historyFile).isEmpty())
            return fail(u"--history needs the history file"_s);
        cl.historyPath = parser.value(historyFile);
    }
    if (parser.isSet(importCsv)) {
        if (parser.isSet(scan) || parser.isSet(demo) || parser.isSet(exportFile) || parser.isSet(saveTexts)
            || parser.isSet(changes))
            return fail(
                u"--import-csv runs on its own: leave out --scan, --demo, --export, --save-texts and --changes"_s);
        const std::optional<Category> category = categoryFromPathWord(parser.value(importCsv).toLower());
        if (!category)
            return fail(u"--import-csv \"%1\": choose art, clothing, calendars or writing"_s.arg(
                parser.value(importCsv)));
        if (parser.positionalArguments().isEmpty())
            return fail(u"--import-csv needs the CSV files to import after the options"_s);
        cl.mode = CommandLine::Mode::Import;
        cl.importCategory = *category;
        cl.importFiles = parser.positionalArguments();
        return cl;
    }
    if (parser.isSet(siteRoot)) {
        QString why;
        const std::optional<QString> root = normalizedSiteRoot(parser.value(siteRoot), &why);
        if (!root)
            return fail(why);
        cl.SiteRoot = *root;
    }
    if (parser.isSet(demo)) {
        if (parser.isSet(siteRoot) || parser.isSet(scan))
            return fail(u"--demo runs on its own sample market: leave out --site-root and --scan"_s);
        cl.mode = CommandLine::Mode::Demo;
        return cl;
    }
    if (!parser.isSet(scan)) {
        if (parser.isSet(exportFile) || parser.isSet(includePrivate) || parser.isSet(saveTexts)
            || parser.isSet(changes))
            return fail(u"--export, --save-texts, --changes and --include-private belong to --scan"_s);
        cl.mode = CommandLine::Mode::Window;
        return cl;
    }
    const std::optional<Category> category = categoryFromPathWord(parser.value(scan).toLower());
    if (!category)
        return fail(u"--scan \"%1\": choose art, clothing, calendars or writing"_s.arg(parser.value(scan)));
    if (parser.isSet(saveTexts)) {
        if (*category != Category::Writing)
            return fail(u"--save-texts saves the texts of written works: use it with --scan writing"_s);
        if (parser.value(saveTexts).isEmpty())
            return fail(u"--save-texts needs the folder to save the texts in"_s);
        const QFileInfo folder(parser.value(saveTexts));
        if (folder.exists() && !folder.isDir())
            return fail(u"--save-texts \"%1\" is a file, not a folder"_s.arg(parser.value(saveTexts)));
        if (parser.isSet(exportFile) && parser.value(exportFile).isEmpty())
            return fail(u"--export needs the CSV file to write"_s);
    } else if (!parser.isSet(changes) && (!parser.isSet(exportFile) || parser.value(exportFile).isEmpty())) {
        return fail(u"--scan needs --export FILE: the CSV file to write"_s);
    }
    if (parser.isSet(exportFile)) {
        if (const QString why = exportTargetProblem(parser.value(exportFile)); !why.isEmpty())
            return fail(u"--export \"%1\": %2"_s.arg(parser.value(exportFile), why));
    }
    if (parser.isSet(timeLimit)) {
        bool ok = false;
        const int seconds = parser.value(timeLimit).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            return fail(
                u"--page-time-limit \"%1\": give the seconds, from 1 to 3600"_s.arg(parser.value(timeLimit)));
        cl.pageTimeLimitSeconds = seconds;
    }
    if (parser.isSet(changes) && parser.value(changes).isEmpty())
        return fail(u"--changes needs the CSV file to write"_s);
    if (parser.isSet(changes)) {
        if (const QString why = exportTargetProblem(parser.value(changes)); !why.isEmpty())
            return fail(u"--changes \"%1\": %2"_s.arg(parser.value(changes), why));
    }
    cl.mode = CommandLine::Mode::Batch;
    cl.scan = *category;
    cl.includePrivate = parser.isSet(includePrivate);
    cl.exportPath = parser.value(exportFile);
    cl.saveTextsFolder = parser.value(saveTexts);
    cl.changesPath = parser.value(changes);
    return cl;
}
