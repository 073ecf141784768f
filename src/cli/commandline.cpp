// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "download/worktextindex.h"
#include "earnings/reportheader.h"
#include "outputs/fileidentity.h"
#include "outputs/keptfiles.h"
#include "shops/shopname.h"
#include "site/siteroot.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Turns the program's arguments into one CommandLine that holds a mode and its settings, or the
// mode Error and a line saying what to change. parseCommandLine() drops what is meant for Qt, lets
// QCommandLineParser read the rest and passes it to modeProblem(), which picks the helper for the
// mode asked for. Each helper named ...Problem returns an empty string when it finds nothing
// wrong. applyShop() is the second step and needs the parsed result: it settles the shop and its
// site, then checks the outputs again, because the history to protect may depend on the shop.
QString defaultHistoryPath()
{
    // GenericDataLocation is the user's data folder without an application name in it, so the path
    // stays the same whatever name the application object is given.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + u"/tallywick/history.sqlite"_s;
}

// The first rule that applies wins: --no-history gives an empty path, then --history, then the
// shop's own file. Before applyShop() has set the shop, the answer falls back to the default path,
// so a result taken during parsing can differ from one taken later.
QString historyPathOf(const CommandLine &commandLine)
{
    if (commandLine.noHistory)
        return {};
    if (!commandLine.historyPath.isEmpty())
        return commandLine.historyPath;
    return commandLine.shop ? commandLine.shop->historyPath() : defaultHistoryPath();
}

// The checks go from the target itself to the folder around it, and the first that fails gives the
// reason. "-" means standard output and has no folder to check. Nothing is created or opened here,
// so a run can be refused before any work is done.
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
    // absolutePath() resolves a bare name such as stats.csv against the current folder. An
    // existing plain file is not asked whether it is writable itself: one that is read-only passes
    // as long as its folder takes new files.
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

// With several categories the word goes before the extension: out/stats.csv has its last slash at
// 3 and its last dot at 9, so art gives out/stats-art.csv. With one category, an empty path or
// "-", the path comes back unchanged.
QString pathForCategory(const QString &path, Category category, bool severalCategories)
{
    if (!severalCategories || path.isEmpty() || path == u"-")
        return path;
    // The extension is what follows the name's last dot; a name that begins with its only dot has none.
    const qsizetype slash = path.lastIndexOf(u'/');
    // The search runs over the whole path, so the dot may belong to a folder. The comparison with
    // the slash catches that: in a.b/stats the dot is at 1 and the slash at 3, and the word goes
    // at the end. In out/.stats the dot at 4 equals slash + 1, which gives out/.stats-art. A path
    // without a dot gives -1 and ends the same way.
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString word = u'-' + pathWord(category);
    if (dot <= slash + 1)
        return path + word;
    return path.left(dot) + word + path.mid(dot);
}

// The folder need not exist yet. The check climbs to the nearest ancestor that does and asks
// whether new entries can be made there: for /data/a/b with only /data present, /data is the one
// tested.
QString textsFolderProblem(const QString &path)
{
    // The folder, or the nearest folder above it that is there: the one that must take new files.
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        // The path of the root is the root itself, so an unchanged result means there is nothing
        // higher to try. Without this stop the loop would not end if even the root were reported
        // as not there.
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            break;
        existing = up;
    }
    if (!QFileInfo(existing).isDir())
        return u"%1 is not a folder; give another folder"_s.arg(existing);
    // Making an entry in a folder takes both write and search permission, hence the two flags
    // together. access() also leaves the cause in errno, which the message passes on.
    if (::access(QFile::encodeName(existing).constData(), W_OK | X_OK) != 0) {
        // errno is copied at once because the calls that build the message may change it.
        const int cause = errno;
        return u"the folder %1 cannot be written (%2); give another folder"_s.arg(
            existing, qt_error_string(cause));
    }
    return {};
}

// Removes the options Qt handles itself, since QCommandLineParser would refuse them as unknown.
// {tallywick, -style, fusion, --scan, art} becomes {tallywick, --scan, art}. An option of this
// program must not take a name from either list below, or it would be dropped here and never reach
// the parser.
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
        // The first argument is the program's name, which QCommandLineParser::parse() expects to
        // find and skips. Plain words are kept as well: they are values of the program's own
        // options, or files.
        if (i == 0 || !arg.startsWith(u'-') || arg == u"--") {
            kept << arg;
            continue;
        }
        // Qt takes its options with one dash or two, so both forms are reduced to the bare name
        // before the lookup. An attached value is cut off for the same reason:
        // --platform=offscreen is looked up as platform.
        QString name = arg.mid(arg.startsWith(u"--") ? 2 : 1);
        const qsizetype eq = name.indexOf(u'=');
        const bool valueAttached = eq >= 0;
        if (valueAttached)
            name.truncate(eq);
        // A value that stands apart is skipped with its option, or it would be left behind as a
        // stray file argument. If the option comes last, the index just passes the end and the
        // loop stops.
        if (withValue.contains(name)) {
            if (!valueAttached)
                ++i; // its value
            continue;
        }
        // These options take no value, so a form such as --sync=1 is not treated as Qt's and stays
        // for the parser to judge.
        if (alone.contains(name) && !valueAttached)
            continue;
        kept << arg;
    }
    return kept;
}

namespace {

// The options, in the order the help shows them.
enum class Opt {
    // The number behind each enumerator is the index of its row in optionTable() and of its option
    // in Given. A new option must therefore go in at the same place in the enum and in the table;
    // a slip would make isSet() and value() answer for another option.
    Help,
    Version,
    SiteRoot,
    Shop,
    AddShop,
    ListShops,
    Demo,
    Scan,
    IncludePrivate,
    Export,
    SaveTexts,
    History,
    NoHistory,
    Changes,
    ImportCsv,
    ImportSales,
    Earnings,
    From,
    To,
    TimeLimit,
    DailyScan,
    At,
    Scheduled,
};

// One option as the parser, the help and the refusals see it. Keeping them in one row lets Given
// build the parser's options by a plain loop, and lets messages take the option's name from the
// table.
struct OptionRow
{
    Opt id;
    // Without dashes. Where there is a short form it comes first and the long one last, and
    // targetProblem() relies on that when it puts two dashes before the last name.
    QStringList names;
    QString description;
    QString valueName; // empty: the option takes no value
    QString emptyValue; // the refusal of an empty value, where one is refused
};

const QList<OptionRow> &optionTable()
{
    // A static inside the function is filled at the first call. That matters because constants
    // such as kAddShopAlone read the table through othersThan() while the program's globals are
    // still being set up, before main() runs.
    static const QList<OptionRow> table = {
        {Opt::Help, {u"h"_s, u"help"_s}, u"Show this help."_s, {}, {}},
        {Opt::Version, {u"v"_s, u"version"_s}, u"Show the version."_s, {}, {}},
        {Opt::SiteRoot, {u"site-root"_s}, u"The marketplace's address (default %1)."_s.arg(defaultSiteRoot()),
            u"URL"_s, {}},
        {Opt::Shop, {u"shop"_s},
            u"The shop to use: its sign-in, its history and its site (default: the shop used last)."_s,
            u"NAME"_s, u"--shop needs the name of a shop (--list-shops lists them)"_s},
        {Opt::AddShop, {u"add-shop"_s},
            u"Add a shop named NAME, on the site --site-root gives (default the marketplace's), and "
            "leave."_s,
            u"NAME"_s, {}},
        {Opt::ListShops, {u"list-shops"_s}, u"List the shops, one a line, and leave."_s, {}, {}},
        {Opt::Demo, {u"demo"_s}, u"Open the window against a sample market on this computer."_s, {}, {}},
        {Opt::Scan, {u"scan"_s},
            u"Scan one category without the window: art, clothing, calendars or writing; all scans the four, "
            "one after another."_s,
            u"category"_s, {}},
        {Opt::IncludePrivate, {u"include-private"_s}, u"With --scan: keep the private works."_s, {}, {}},
        {Opt::Export, {u"export"_s},
            u"With --scan: the CSV file to write (with --scan all one a category: stats.csv gives "
            "stats-art.csv, ...)."_s,
            u"FILE"_s, u"--export needs the CSV file to write"_s},
        {Opt::SaveTexts, {u"save-texts"_s},
            u"With --scan writing: save the title, description and text of every work into DIR, one file a "
            "work (--export is then optional)."_s,
            u"DIR"_s, u"--save-texts needs the folder to save the texts in"_s},
        {Opt::History, {u"history"_s},
            u"The history file that keeps every finished scan (default: the shop's own; the first shop's is "
            "%1)."_s.arg(u"~/.local/share/tallywick/history.sqlite"_s),
            u"FILE"_s, u"--history needs the history file"_s},
        {Opt::NoHistory, {u"no-history"_s}, u"Keep this run out of the history."_s, {}, {}},
        {Opt::Changes, {u"changes"_s},
            u"With --scan: write what changed since the previous saved scan of the category, as CSV."_s,
            u"FILE"_s, u"--changes needs the CSV file to write"_s},
        {Opt::ImportCsv, {u"import-csv"_s},
            u"Take earlier CSV exports of the category (given after the options) into the history, one "
            "scan a file."_s,
            u"category"_s, {}},
        {Opt::ImportSales, {u"import-sales"_s},
            u"Take the marketplace's sales reports (given after the options) into the history, in the "
            "order given."_s,
            {}, {}},
        {Opt::Earnings, {u"earnings"_s},
            u"Write what each work earned, from the sales reports in the history, as CSV (\"-\": standard "
            "output)."_s,
            u"FILE"_s, u"--earnings needs the CSV file to write"_s},
        {Opt::From, {u"from"_s},
            u"With --earnings: the first order date counted (default: from the first sale)."_s,
            u"YYYY-MM-DD"_s, {}},
        {Opt::To, {u"to"_s},
            u"With --earnings: the last order date counted (default: up to the last sale)."_s,
            u"YYYY-MM-DD"_s, {}},
        {Opt::TimeLimit, {u"page-time-limit"_s},
            u"With --scan: the seconds a page may take to load before it counts as failed (default 60)."_s,
            u"SECONDS"_s, {}},
        {Opt::DailyScan, {u"daily-scan"_s},
            u"Turn the daily scan of every category on (with --at, --include-private and --shop, once a "
            "shop it covers; default every shop) or off, or say how it stands: on, off or status."_s,
            u"on|off|status"_s, {}},
        {Opt::At, {u"at"_s}, u"With --daily-scan on: the time of day it runs (default 09:00)."_s, u"HH:MM"_s,
            {}},
        {Opt::Scheduled, {u"scheduled"_s},
            u"The daily scan itself: every category of every shop it covers, into each shop's history (the "
            "timer starts it)."_s,
            {}, {}},
    };
    return table;
}

const OptionRow &rowOf(Opt id)
{
    // The enum value is used directly as the index, so the lookup holds only while both orders
    // agree. The assertion checks that in debug builds alone.
    const OptionRow &row = optionTable().at(qsizetype(id));
    Q_ASSERT(row.id == id); // the table is in the order of the enum
    return row;
}

// Options that run on their own: with `option`, none of `others` may be given.
struct RunsAlone
{
    // Not every check reads this field. Some callers have already established the option by the
    // path that led to them, and test only `others`.
    Opt option;
    QList<Opt> others;
    // The whole refusal, the same whichever of `others` was given, so a change to that list
    // usually calls for a change to this text.
    QString why;
};

// Two rules for --no-history, because the advice differs: here the other options are to be left
// out, while with the sales options --no-history itself has to go, since they work on the history.
const RunsAlone kNoHistoryAlone {Opt::NoHistory, {Opt::History, Opt::Changes, Opt::ImportCsv},
    u"--no-history keeps the history out of this run: leave out --history, --changes and --import-csv"_s};
const RunsAlone kNoHistoryForSales {Opt::NoHistory, {Opt::ImportSales, Opt::Earnings},
    u"--no-history keeps the history out of this run, and --import-sales and --earnings need it: leave out "
    "--no-history"_s};
// Serves --earnings as well as --import-sales, although only one fits in `option`: salesProblem()
// runs for either and looks only at `others`. --shop, --history and the period options are not
// listed, so they may go along.
const RunsAlone kSalesAlone {Opt::ImportSales,
    {Opt::Scan, Opt::Demo, Opt::Export, Opt::SaveTexts, Opt::Changes, Opt::ImportCsv, Opt::IncludePrivate,
        Opt::TimeLimit, Opt::SiteRoot},
    u"--import-sales and --earnings run on their own: leave out --scan, --demo, --export, --save-texts, "
    "--changes, --import-csv, --include-private, --page-time-limit and --site-root"_s};
// The options that only the earnings CSV reads.
const RunsAlone kWithoutEarnings {
    Opt::Earnings, {Opt::From, Opt::To}, u"--from and --to belong to --earnings"_s};
const RunsAlone kImportAlone {Opt::ImportCsv,
    {Opt::Scan, Opt::Demo, Opt::Export, Opt::SaveTexts, Opt::Changes},
    u"--import-csv runs on its own: leave out --scan, --demo, --export, --save-texts and --changes"_s};
const RunsAlone kDemoAlone {Opt::Demo, {Opt::SiteRoot, Opt::Scan, Opt::Shop},
    u"--demo runs on its own sample market and its own shops: leave out --site-root, --scan and --shop"_s};
// The options that only a scan reads.
const RunsAlone kWithoutScan {Opt::Scan, {Opt::Export, Opt::IncludePrivate, Opt::SaveTexts, Opt::Changes},
    u"--export, --save-texts, --changes and --include-private belong to --scan"_s};

// The shops' own runs: they change or show the list of shops and leave.
QList<Opt> othersThan(const QList<Opt> &kept)
{
    // Built from the table rather than written out, so an option added later is refused by these
    // modes from the start, unless it is put into `kept`.
    QList<Opt> others;
    for (const OptionRow &row : optionTable()) {
        if (!kept.contains(row.id))
            others << row.id;
    }
    return others;
}
const RunsAlone kAddShopAlone {Opt::AddShop, othersThan({Opt::AddShop, Opt::SiteRoot}),
    u"--add-shop runs on its own: leave out every option but --site-root"_s};
const RunsAlone kListShopsAlone {Opt::ListShops, othersThan({Opt::ListShops}),
    u"--list-shops runs on its own: leave out the other options"_s};
const RunsAlone kDailyScanAlone {Opt::DailyScan,
    othersThan({Opt::DailyScan, Opt::At, Opt::IncludePrivate, Opt::Shop}),
    u"--daily-scan runs on its own: leave out every option but --at, --include-private and --shop"_s};
// Read the other way round from most rules here: these options are refused when --daily-scan is
// off or status. The same text answers --at given without --daily-scan at all.
const RunsAlone kDailyScanOnOnly {Opt::DailyScan, {Opt::At, Opt::IncludePrivate, Opt::Shop},
    u"--at, --include-private and --shop belong to --daily-scan on"_s};
const RunsAlone kScheduledAlone {Opt::Scheduled, othersThan({Opt::Scheduled}),
    u"--scheduled runs on its own, as the daily scan's timer starts it: leave out the other options"_s};

// The parsed arguments, asked by option.
class Given
{
public:
    // Builds the parser's options in table order, which is what lets the methods below find one by
    // its enum value. They are not in the parser yet: parseCommandLine() adds them through
    // options().
    Given()
    {
        for (const OptionRow &row : optionTable())
            m_options.append(QCommandLineOption(row.names, row.description, row.valueName));
    }

    QCommandLineParser &parser() { return m_parser; }
    const QCommandLineParser &parser() const { return m_parser; }
    const QList<QCommandLineOption> &options() const { return m_options; }

    bool isSet(Opt id) const { return m_parser.isSet(m_options.at(qsizetype(id))); }
    QString value(Opt id) const { return m_parser.value(m_options.at(qsizetype(id))); }
    // Every value given, in order, while value() gives only the last. Only --shop with
    // --daily-scan may be repeated, so the other options can be read with value().
    QStringList values(Opt id) const { return m_parser.values(m_options.at(qsizetype(id))); }
    // True as soon as one of the options is given, and false for an empty list. The rules pass
    // their `others` here.
    bool anySet(const QList<Opt> &ids) const
    {
        return std::any_of(ids.begin(), ids.end(), [this](Opt id) { return isSet(id); });
    }
    // The refusal of a given but empty value; empty when the value is there or none is refused.
    QString emptyValueProblem(Opt id) const
    {
        // The parser accepts --export= and --export "" as an option with an empty value, and
        // value() is also empty for an option not given. Only isSet() tells the two apart.
        return isSet(id) && value(id).isEmpty() ? rowOf(id).emptyValue : QString();
    }
    // Why the file given to `id` cannot be written; empty when it can or none is given.
    QString targetProblem(Opt id) const
    {
        if (!isSet(id))
            return {};
        const QString why = exportTargetProblem(value(id));
        // The three-string form of arg() fills all places in one pass, so a path that happens to
        // contain %3 is shown as typed and not filled in.
        return why.isEmpty() ? QString()
                             : u"--%1 \"%2\": %3"_s.arg(rowOf(id).names.constLast(), value(id), why);
    }

private:
    QCommandLineParser m_parser;
    QList<QCommandLineOption> m_options;
};

// The word is matched without regard to case, so Art and art are the same. An unknown word gives
// no category, and the caller words the refusal.
std::optional<Category> categoryOf(const QString &word)
{
    return categoryFromPathWord(word.toLower());
}

// The first thing wrong with the arguments that no mode allows; empty when there is none.
QString generalProblem(const Given &given)
{
    const QCommandLineParser &parser = given.parser();
    if (!parser.positionalArguments().isEmpty() && !given.isSet(Opt::ImportCsv)
        && !given.isSet(Opt::ImportSales))
        return u"unexpected argument \"%1\""_s.arg(parser.positionalArguments().first());
    // Which of two would count is nobody's guess: the second --scan or --export is refused. A daily
    // scan covers every shop named.
    const QStringList names = parser.optionNames();
    // optionNames() lists a name once for each time it was given, so a count above one means a
    // repeat. --shop is let through only beside --daily-scan, which reads all its values.
    for (const QString &name : names) {
        if (names.count(name) > 1 && !(name == u"shop" && given.isSet(Opt::DailyScan)))
            return u"--%1 is given more than once: give it once"_s.arg(name);
    }
    return {};
}

// `cl` is filled only after the category is known and at least one file is named. The files stay
// in the order given, and they are not opened here.
QString importProblem(const Given &given, CommandLine &cl)
{
    if (given.anySet(kImportAlone.others))
        return kImportAlone.why;
    const std::optional<Category> category = categoryOf(given.value(Opt::ImportCsv));
    if (!category)
        return u"--import-csv \"%1\": choose art, clothing, calendars or writing"_s.arg(
            given.value(Opt::ImportCsv));
    const QStringList files = given.parser().positionalArguments();
    if (files.isEmpty())
        return u"--import-csv needs the CSV files to import after the options"_s;
    // Nothing has to go through sameFileProblem() here, because this mode allows none of the
    // outputs that it compares.
    cl.mode = CommandLine::Mode::Import;
    cl.importCategory = *category;
    cl.importFiles = files;
    return {};
}

// An output that would replace the history (or the history of another shop), or another output of the
// same run.
QString sameFileProblem(const CommandLine &cl, const QStringList &otherHistories = {})
{
    // Pairs a path with the option that gave it, so each refusal can name both and the user sees
    // which argument to change.
    struct Output
    {
        QString option;
        QString path;
    };
    // "-" is left out for the table and the earnings, as standard output replaces no file. Only
    // outputs of the present mode have a path by now, since each mode fills in just its own
    // fields.
    QList<Output> written;
    if (!cl.exportPath.isEmpty() && cl.exportPath != u"-")
        written.append({u"--export"_s, cl.exportPath});
    if (!cl.changesPath.isEmpty())
        written.append({u"--changes"_s, cl.changesPath});
    if (!cl.earningsPath.isEmpty() && cl.earningsPath != u"-")
        written.append({u"--earnings"_s, cl.earningsPath});
    if (!cl.saveTextsFolder.isEmpty()) {
        // The texts' folder keeps the list of which work each file holds; losing it would let a
        // later run give a work's file to another.
        const QString index = WorkTextIndex::pathIn(cl.saveTextsFolder);
        // The history is added to a copy, only for the comparison with the texts' list. In
        // `written` it would count as an output and be compared with itself in the next check.
        QList<Output> others = written;
        if (!cl.noHistory)
            others.append({u"--history"_s, historyPathOf(cl)});
        for (const Output &output : std::as_const(others)) {
            if (isSameFile(output.path, index))
                return u"%1 \"%2\" would replace the list of the texts in %3: give another file"_s.arg(
                    output.option, output.path, cl.saveTextsFolder);
        }
    }
    // While parsing, this is the --history file or the default one; when applyShop() calls again,
    // it can be the shop's own. With --no-history the path would be empty, so there is nothing to
    // compare.
    if (!cl.noHistory) {
        const QString history = historyPathOf(cl);
        for (const Output &output : std::as_const(written)) {
            if (isHistoryFile(output.path, history))
                return u"%1 \"%2\" would replace the history %3: give another file, the history is kept as it is"_s
                    .arg(output.option, output.path, history);
        }
    }
    // Checked even with --no-history: keeping this run out of the history does not make another
    // shop's records free to be overwritten.
    for (const QString &history : otherHistories) {
        for (const Output &output : std::as_const(written)) {
            if (isHistoryFile(output.path, history))
                return u"%1 \"%2\" would replace the history of another shop, %3: give another file, that "
                       "history is kept as it is"_s.arg(output.option, output.path, history);
        }
    }
    // Every other file the tool keeps (a shop's history however the run is started, the list of shops,
    // the settings, a browser profile): the save step would refuse it after the scan, so it is said now.
    for (const Output &output : std::as_const(written)) {
        if (const std::optional<outputs::KeptFile> kept = outputs::keptFileAt(output.path))
            return u"%1 \"%2\": %3"_s.arg(
                output.option, output.path, outputs::keptFileRefusal(*kept, output.path));
    }
    for (qsizetype i = 0; i < written.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a file with itself.
        for (qsizetype j = i + 1; j < written.size(); ++j) {
            if (isSameFile(written[i].path, written[j].path))
                return u"%1 \"%2\" and %3 \"%4\" are the same file: give each its own file"_s.arg(
                    written[i].option, written[i].path, written[j].option, written[j].path);
        }
    }
    return {};
}

// A day given as YYYY-MM-DD, or none.
std::optional<QDate> dayOf(const QString &text)
{
    // The length is tested first, which makes the two at() calls valid. Together with the digit
    // check it fixes the form before QDate sees the text: 2024-1-31 is too short and stops here.
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i != 4 && i != 7 && (text.at(i) < u'0' || text.at(i) > u'9'))
            return std::nullopt;
    }
    // The form alone does not make a day: 2024-02-30 gets this far, and isValid() then turns it
    // down.
    const QDate day = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// Covers --import-sales, --earnings and both together. The files and the period are checked before
// the output path, and the path is then compared with the reports and last with the other files
// that must be kept.
QString salesProblem(const Given &given, CommandLine &cl)
{
    if (given.anySet(kSalesAlone.others))
        return kSalesAlone.why;
    // A period without --earnings would have no effect on an import, so it is refused rather than
    // ignored.
    if (!given.isSet(kWithoutEarnings.option) && given.anySet(kWithoutEarnings.others))
        return kWithoutEarnings.why;
    const QStringList files = given.parser().positionalArguments();
    if (given.isSet(Opt::ImportSales) && files.isEmpty())
        return u"--import-sales needs the sales report files to import after the options"_s;
    if (!given.isSet(Opt::ImportSales) && !files.isEmpty())
        return u"unexpected argument \"%1\""_s.arg(files.first());
    if (QString why = given.emptyValueProblem(Opt::Earnings); !why.isEmpty())
        return why;
    // An end that is not given stays an invalid date, which the comparison below takes as open.
    // The user's own text goes into the refusal, not the date made from it.
    for (const Opt end : {Opt::From, Opt::To}) {
        if (!given.isSet(end))
            continue;
        const std::optional<QDate> day = dayOf(given.value(end));
        if (!day)
            return u"--%1 \"%2\": give a day of the calendar as YYYY-MM-DD, like 2024-01-31"_s.arg(
                rowOf(end).names.constFirst(), given.value(end));
        (end == Opt::From ? cl.earningsFrom : cl.earningsTo) = *day;
    }
    // The same day at both ends is allowed and gives a period of one day. With one end open there
    // is nothing to compare.
    if (cl.earningsFrom.isValid() && cl.earningsTo.isValid() && cl.earningsFrom > cl.earningsTo)
        return u"--from %1 is after --to %2: give a period that ends on or after the day it begins"_s.arg(
            given.value(Opt::From), given.value(Opt::To));
    if (QString why = given.targetProblem(Opt::Earnings); !why.isEmpty())
        return why;
    // An empty value was refused above, so an empty string here means that --earnings was not
    // given and the run only imports.
    const QString earnings = given.value(Opt::Earnings);
    if (!earnings.isEmpty() && earnings != u"-") {
        // The report just taken in is the artist's own download: the earnings never replace it.
        for (const QString &file : files) {
            if (isSameFile(earnings, file))
                return u"--earnings \"%1\" is the sales report %2 to import: give another file"_s.arg(
                    earnings, file);
        }
        // One imported before, or downloaded to be: the artist's own copy of what the site said.
        if (earnings::isSalesReportFile(earnings))
            return u"--earnings \"%1\" is a sales report: give another file, the report is kept as it is"_s
                .arg(earnings);
    }
    cl.mode = CommandLine::Mode::Sales;
    cl.salesFiles = files;
    cl.earningsPath = earnings;
    return sameFileProblem(cl);
}

QString batchProblem(const Given &given, CommandLine &cl)
{
    const bool all = given.value(Opt::Scan).toLower() == u"all";
    // For `all`, Art merely fills the single-category field; the list in `scans` is what names the
    // four. The word all is tested first because it is no category and would otherwise be refused.
    const std::optional<Category> category = all ? Category::Art : categoryOf(given.value(Opt::Scan));
    if (!category)
        return u"--scan \"%1\": choose art, clothing, calendars, writing or all"_s.arg(
            given.value(Opt::Scan));
    if (given.isSet(Opt::SaveTexts)) {
        if (*category != Category::Writing || all)
            return u"--save-texts saves the texts of written works: use it with --scan writing"_s;
        if (QString why = given.emptyValueProblem(Opt::SaveTexts); !why.isEmpty())
            return why;
        // A folder that does not exist yet is fine. This first look gives a plainer message for a
        // file of that name, and textsFolderProblem() then looks at the permissions.
        const QFileInfo folder(given.value(Opt::SaveTexts));
        if (folder.exists() && !folder.isDir())
            return u"--save-texts \"%1\" is a file, not a folder"_s.arg(given.value(Opt::SaveTexts));
        if (const QString why = textsFolderProblem(given.value(Opt::SaveTexts)); !why.isEmpty())
            return u"--save-texts \"%1\": %2"_s.arg(given.value(Opt::SaveTexts), why);
        if (QString why = given.emptyValueProblem(Opt::Export); !why.isEmpty())
            return why;
    } else if (!given.isSet(Opt::Changes) && given.value(Opt::Export).isEmpty()) {
        // A scan must leave some result behind: the table, the changes or the texts. With
        // --save-texts or --changes the table may be missing.
        return u"--scan needs --export FILE: the CSV file to write"_s;
    }
    if (QString why = given.targetProblem(Opt::Export); !why.isEmpty())
        return why;
    // Several tables on one stream could not be told apart, and pathForCategory() leaves "-" as it
    // is, so it would not separate them.
    if (all && given.value(Opt::Export) == u"-")
        return u"--scan all writes one table a category: give --export a file name, not \"-\""_s;
    if (given.isSet(Opt::TimeLimit)) {
        bool ok = false;
        const int seconds = given.value(Opt::TimeLimit).toInt(&ok);
        // `ok` turns false for text that is no whole number and for one too large for an int, so
        // those are refused along with 0 and 3601. Without the option the field keeps its own
        // default.
        if (!ok || seconds < 1 || seconds > 3600)
            return u"--page-time-limit \"%1\": give the seconds, from 1 to 3600"_s.arg(
                given.value(Opt::TimeLimit));
        cl.pageTimeLimitSeconds = seconds;
    }
    if (QString why = given.emptyValueProblem(Opt::Changes); !why.isEmpty())
        return why;
    if (QString why = given.targetProblem(Opt::Changes); !why.isEmpty())
        return why;
    // The paths are stored before the last check because sameFileProblem() reads them from `cl`.
    // If it refuses, parseCommandLine() replaces the mode with Error.
    cl.mode = CommandLine::Mode::Batch;
    cl.scan = *category;
    cl.scans = all ? allCategories() : QList<Category> {*category};
    cl.includePrivate = given.isSet(Opt::IncludePrivate);
    cl.exportPath = given.value(Opt::Export);
    cl.saveTextsFolder = given.value(Opt::SaveTexts);
    cl.changesPath = given.value(Opt::Changes);
    return sameFileProblem(cl);
}

// --daily-scan on|off|status, and --scheduled: the daily scan's runs, on their own.
QString dailyScanProblem(const Given &given, CommandLine &cl)
{
    // --scheduled goes first, and its rule lists all other options, so a call with both
    // --scheduled and --daily-scan is refused here.
    if (given.isSet(Opt::Scheduled)) {
        if (given.anySet(kScheduledAlone.others))
            return kScheduledAlone.why;
        cl.mode = CommandLine::Mode::Scheduled;
        return {};
    }
    // With --scheduled dealt with above, only --at can have led here without --daily-scan.
    if (!given.isSet(Opt::DailyScan))
        return kDailyScanOnOnly.why;
    if (given.anySet(kDailyScanAlone.others))
        return kDailyScanAlone.why;
    const QString word = given.value(Opt::DailyScan).toLower();
    if (word == u"on")
        cl.dailySwitch = CommandLine::DailySwitch::On;
    else if (word == u"off")
        cl.dailySwitch = CommandLine::DailySwitch::Off;
    else if (word == u"status")
        cl.dailySwitch = CommandLine::DailySwitch::Status;
    else
        return u"--daily-scan \"%1\": choose on, off or status"_s.arg(given.value(Opt::DailyScan));
    if (cl.dailySwitch != CommandLine::DailySwitch::On && given.anySet(kDailyScanOnOnly.others))
        return kDailyScanOnOnly.why;
    if (given.isSet(Opt::At)) {
        const QString at = given.value(Opt::At);
        // The second try with a single H takes an hour of one digit, so 9:00 counts like 09:00. An
        // hour such as 25 fails both and is refused.
        cl.dailyAt = QTime::fromString(at, u"HH:mm"_s);
        if (!cl.dailyAt.isValid())
            cl.dailyAt = QTime::fromString(at, u"H:mm"_s);
        if (!cl.dailyAt.isValid())
            return u"--at \"%1\": give the time of day as HH:MM, like 09:00 or 18:30"_s.arg(at);
    }
    // One empty name refuses the whole command, so it cannot pass for a choice of every shop.
    // Without --shop the list stays empty. Whether the named shops exist is not looked up here.
    for (const QString &name : given.values(Opt::Shop)) {
        if (name.isEmpty())
            return rowOf(Opt::Shop).emptyValue;
        cl.dailyShops << name;
    }
    cl.includePrivate = given.isSet(Opt::IncludePrivate);
    cl.mode = CommandLine::Mode::DailyScan;
    return {};
}

// --add-shop and --list-shops, which run on their own.
QString shopListProblem(const Given &given, CommandLine &cl)
{
    if (given.isSet(Opt::ListShops)) {
        if (given.anySet(kListShopsAlone.others))
            return kListShopsAlone.why;
        cl.mode = CommandLine::Mode::ListShops;
        return {};
    }
    if (given.anySet(kAddShopAlone.others))
        return kAddShopAlone.why;
    const QString name = given.value(Opt::AddShop);
    // The name is judged as typed, while cleanName() below gives the form that is stored.
    if (const QString why = shops::nameProblem(name); !why.isEmpty())
        return u"--add-shop \"%1\": %2"_s.arg(name, why);
    // The site is brought to its normal form before it is stored, so later comparisons of site
    // roots work on like text. Without --site-root the default set by parseCommandLine() stays.
    if (given.isSet(Opt::SiteRoot)) {
        QString why;
        const std::optional<QString> root = normalizedSiteRoot(given.value(Opt::SiteRoot), &why);
        if (!root)
            return why;
        cl.SiteRoot = *root;
        cl.siteRootGiven = true;
    }
    cl.mode = CommandLine::Mode::AddShop;
    cl.shopName = shops::cleanName(name);
    return {};
}

// The mode the arguments ask for, filled into `cl`; the reason when they ask for nothing sound.
QString modeProblem(const Given &given, CommandLine &cl)
{
    // Repeated options and stray arguments are refused even beside --help. After that, --help and
    // --version win over any clash between the other options.
    if (QString why = generalProblem(given); !why.isEmpty())
        return why;
    if (given.isSet(Opt::Help)) {
        cl.mode = CommandLine::Mode::Help;
        return {};
    }
    if (given.isSet(Opt::Version)) {
        cl.mode = CommandLine::Mode::Version;
        return {};
    }
    // These two groups leave before the shop and history options are read below, because they have
    // their own rules for them: --daily-scan may name several shops, for instance.
    if (given.isSet(Opt::AddShop) || given.isSet(Opt::ListShops))
        return shopListProblem(given, cl);
    if (given.anySet({Opt::DailyScan, Opt::At, Opt::Scheduled}))
        return dailyScanProblem(given, cl);
    if (QString why = given.emptyValueProblem(Opt::Shop); !why.isEmpty())
        return why;
    cl.shopName = given.value(Opt::Shop);
    if (given.isSet(kNoHistoryAlone.option) && given.anySet(kNoHistoryAlone.others))
        return kNoHistoryAlone.why;
    if (given.isSet(kNoHistoryForSales.option) && given.anySet(kNoHistoryForSales.others))
        return kNoHistoryForSales.why;
    // The history settings must be in `cl` before salesProblem() and batchProblem() run, since
    // both end in sameFileProblem(), which asks historyPathOf() for the file to protect.
    cl.noHistory = given.isSet(Opt::NoHistory);
    if (QString why = given.emptyValueProblem(Opt::History); !why.isEmpty())
        return why;
    cl.historyPath = given.value(Opt::History);
    if (given.anySet({Opt::ImportSales, Opt::Earnings}))
        return salesProblem(given, cl);
    // The sales modes have left by now, so a period found here has no --earnings to belong to.
    if (given.anySet(kWithoutEarnings.others))
        return kWithoutEarnings.why;
    if (given.isSet(Opt::ImportCsv))
        return importProblem(given, cl);
    if (given.isSet(Opt::SiteRoot)) {
        QString why;
        const std::optional<QString> root = normalizedSiteRoot(given.value(Opt::SiteRoot), &why);
        if (!root)
            return why;
        cl.SiteRoot = *root;
        // Remembers that the user chose the site. applyShop() needs this to tell a clash with the
        // shop's site from the default, which it may replace silently.
        cl.siteRootGiven = true;
    }
    if (given.isSet(Opt::Demo)) {
        if (given.anySet(kDemoAlone.others))
            return kDemoAlone.why;
        cl.mode = CommandLine::Mode::Demo;
        return {};
    }
    // Without --scan the window opens, but options that only a scan reads are refused first, so
    // that a forgotten --scan is noticed.
    if (!given.isSet(kWithoutScan.option)) {
        if (given.anySet(kWithoutScan.others))
            return kWithoutScan.why;
        cl.mode = CommandLine::Mode::Window;
        return {};
    }
    return batchProblem(given, cl);
}

} // namespace

// Does not print or exit: a refusal comes back as the mode Error with its text. Fields filled
// before the refusal may still be set, so the mode must be looked at before anything else.
CommandLine parseCommandLine(const QStringList &allArguments)
{
    Given given;
    QCommandLineParser &parser = given.parser();
    parser.setApplicationDescription(
        u"Reads the statistics of your works on the marketplace into one table.\n"
        "Without options it opens the window; with --scan it collects one category unattended."_s);
    // The options and the file argument have to be added before helpText() and parse(), as both
    // work from what the parser has been told.
    parser.addOptions(given.options());
    parser.addPositionalArgument(u"FILE"_s,
        u"With --import-csv: the exported CSV files; with --import-sales: the sales reports."_s,
        u"[FILE...]"_s);

    CommandLine cl;
    cl.SiteRoot = defaultSiteRoot();
    // Qt puts <executable_name> into the usage line when no application object exists yet, so the
    // program's name is filled in here.
    cl.usage = parser.helpText().replace(u"<executable_name>"_s, u"tallywick"_s);
    // modeProblem() runs only when the parser could read the arguments. Otherwise its own text,
    // for an unknown option or a missing value, becomes the refusal.
    QString why = parser.parse(withoutQtOptions(allArguments)) ? modeProblem(given, cl) : parser.errorText();
    if (!why.isEmpty()) {
        cl.mode = CommandLine::Mode::Error;
        cl.errorString = why;
    }
    return cl;
}

// Call it after parseCommandLine(), with the shops as they stand. It changes `cl` in place and
// returns the refusal, but leaves the mode alone, so the caller has to look at the returned text.
QString applyShop(CommandLine &cl, const shops::ShopList &list)
{
    // No --shop means the shop used last. A name that is not found is refused with the list of
    // those there are, and no other shop is put in its place.
    const std::optional<shops::Shop> shop = cl.shopName.isEmpty() ? list.lastUsed() : list.find(cl.shopName);
    if (!shop) {
        QStringList names;
        for (const shops::Shop &s : list.shops())
            names << u'"' + s.name + u'"';
        return u"--shop \"%1\": there is no shop of that name; the shops are %2 (--add-shop NAME adds one)"_s
            .arg(cl.shopName, names.join(u", "_s));
    }
    // The first shop goes with whatever site the command line gives. Any other shop is tied to its
    // own: a different --site-root is refused, since records of two sites would mix, while the
    // default is simply replaced.
    if (!shop->isFirst()) {
        if (cl.siteRootGiven && cl.SiteRoot != shop->siteRoot) {
            return u"--site-root \"%1\": the shop \"%2\" is on %3, and its records are that site's; leave "
                   "out --site-root, or add a shop for %1 with --add-shop"_s.arg(
                       cl.SiteRoot, shop->name, shop->siteRoot);
        }
        cl.SiteRoot = shop->siteRoot;
    }
    // Must come before the check below, because historyPathOf() reads the shop from `cl`. Set
    // later, the check would protect the default history instead of this shop's.
    cl.shop = shop;
    // The shop's history is known only now: no output of the run may replace it either.
    if (cl.mode == CommandLine::Mode::Batch || cl.mode == CommandLine::Mode::Sales) {
        QStringList others;
        for (const shops::Shop &other : list.shops()) {
            // Shops are told apart by their folder. The chosen one is left out because its history
            // is already covered by historyPathOf(), and the refusal would otherwise call it
            // another shop's.
            if (other.folder != shop->folder)
                others.append(other.historyPath());
        }
        return sameFileProblem(cl, others);
    }
    return {};
}
