// SPDX-License-Identifier: MIT
#include "commandline.h"

#include <QCommandLineParser>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace samplemarket {

namespace {

// Turns the program's arguments into a CommandLine that holds either complete options or the
// reason there are none. parseCommandLine declares the options, handles help and version requests,
// then fills a local ProgramOptions through the helpers above it. Each helper checks its text,
// returns false with an error message when it is wrong, and so stops the parse at the first fault.
// The options are stored in the result as the last step, so an early return leaves them empty, and
// main relies on that to tell failure from success.
constexpr qint64 kMaxWorksPerCategory = 1000000;
// With both limits reached, four categories hold at most 4 * (1,000,000 + 3,650) = 4,014,600
// works, counting one added work per category and day. That stays below kWorkIdsPerAccount, so
// raising either limit has to keep the id ranges of neighbouring accounts apart.
constexpr qint64 kMaxDay = 3650;

// Reads a decimal number and accepts both bounds themselves. Spaces around it are dropped, so " 25
// " gives 25, while empty text, "25x" and a value too large for 64 bits clear `ok` and give
// nullopt.
std::optional<qint64> number(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

QString rangeError(const QString &option, const QString &text, qint64 low, qint64 high)
{
    // The user's text goes in last: chained arg() calls also replace markers inside text inserted
    // earlier, so a "%4" typed by the user would otherwise be filled in.
    return u"--%1: expected a number from %2 to %3, got \"%4\""_s.arg(option).arg(low).arg(high).arg(text);
}

QString categoryError(const QString &option, const QString &text)
{
    // One arg() call with several strings replaces all markers in a single pass, so a percent sign
    // in `text` stays as typed.
    return u"--%1: \"%2\" is not a category (%3)"_s.arg(option, text, categories().join(u", "_s));
}

// Reads one option into `target`; false with `error` set when its value is wrong.
bool readNumber(const QCommandLineParser &parser, const QString &option, qint64 low, qint64 high,
    QString &error, const std::function<void(qint64)> &target)
{
    // An option that was not given counts as success and leaves the target's default alone.
    if (!parser.isSet(option))
        return true;
    const QString text = parser.value(option);
    const std::optional<qint64> n = number(text, low, high);
    if (!n) {
        error = rangeError(option, text, low, high);
        return false;
    }
    // Runs only for a number within the bounds, so the narrowing casts in the callers' lambdas
    // lose nothing as long as the bounds fit the target type.
    target(*n);
    return true;
}

// Overlays the counts in `text` on those already in `works`: "art=60,writing=0" changes two
// entries and leaves the others. A category named twice keeps its last count. On failure the items
// before the wrong one have already been stored, so the caller must drop the map.
bool readWorksPerCategory(const QString &text, QMap<QString, int> &works, QString &error)
{
    for (const QString &item : text.split(u',')) {
        const QStringList pair = item.split(u'=');
        const QString category = pair.constFirst().trimmed();
        // split() yields at least one item even for empty text, so constFirst() has something to
        // return. An empty list or a trailing comma ends up here as an item without a category,
        // and "art=6=0" as three parts.
        if (pair.size() != 2 || category.isEmpty()) {
            error = u"--works-per-category: expected CATEGORY=COUNT items separated by commas, got \"%1\""_s
                        .arg(text);
            return false;
        }
        if (!categories().contains(category)) {
            error = categoryError(u"works-per-category"_s, category);
            return false;
        }
        const std::optional<qint64> n = number(pair.at(1), 0, kMaxWorksPerCategory);
        if (!n) {
            error = rangeError(u"works-per-category"_s, pair.at(1), 0, kMaxWorksPerCategory);
            return false;
        }
        works.insert(category, int(*n));
    }
    return true;
}

// "USER:PASSWORD:SEED" items separated by commas; every user name a different one.
bool readAccounts(const QString &text, QList<AccountSettings> &accounts, QString &error)
{
    for (const QString &item : text.split(u',')) {
        const QStringList parts = item.split(u':');
        // The password is tested and kept untrimmed, so spaces in it count, whereas those around
        // the user name do not. Neither can contain a colon or a comma, since both are separators:
        // "demo:a:b:1" has four parts and is refused.
        if (parts.size() != 3 || parts.at(0).trimmed().isEmpty() || parts.at(1).isEmpty()) {
            error = u"--accounts: expected USER:PASSWORD:SEED items separated by commas, got \"%1\""_s.arg(
                item);
            return false;
        }
        const std::optional<qint64> seed = number(parts.at(2), 0, 0xFFFFFFFFLL);
        if (!seed) {
            error = rangeError(u"accounts"_s, parts.at(2), 0, 0xFFFFFFFFLL);
            return false;
        }
        const QString user = parts.at(0).trimmed();
        // Compares with the accounts read so far, after trimming, so "demo" and " demo" clash;
        // names that differ in case do not.
        if (std::any_of(accounts.cbegin(), accounts.cend(),
                [&](const AccountSettings &a) { return a.user == user; })) {
            error = u"--accounts: the user name \"%1\" is given twice"_s.arg(user);
            return false;
        }
        accounts.append({user, parts.at(1), quint32(*seed)});
    }
    return true;
}

// "CATEGORY:PAGE" or "CATEGORY:PAGE:STATUS"; page 0 stands for every page.
bool readPageFault(const QString &option, const QString &text, bool withStatus, QString &category, int &page,
    int *status, QString &error)
{
    const QStringList parts = text.split(u':');
    // The outputs are written only once every part has passed, so a failed call leaves them
    // unchanged. `status` is touched only when `withStatus` is true, which lets the --close caller
    // pass nullptr.
    if (parts.size() != (withStatus ? 3 : 2)) {
        error = u"--%1: expected %2, got \"%3\""_s.arg(
            option, withStatus ? u"CATEGORY:PAGE:STATUS"_s : u"CATEGORY:PAGE"_s, text);
        return false;
    }
    // The category is compared untrimmed here, so "art:2" matches and " art:2" does not.
    if (!categories().contains(parts.at(0))) {
        error = categoryError(option, parts.at(0));
        return false;
    }
    const std::optional<qint64> p = number(parts.at(1), 0, 1000000);
    if (!p) {
        error = rangeError(option, parts.at(1), 0, 1000000);
        return false;
    }
    if (withStatus) {
        const std::optional<qint64> s = number(parts.at(2), 400, 599);
        if (!s) {
            error = rangeError(option, parts.at(2), 400, 599);
            return false;
        }
        *status = int(*s);
    }
    category = parts.at(0);
    page = int(*p);
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A local stand-in for the marketplace site: serves generated accounts on 127.0.0.1."_s);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    // An entry with a third string takes a value under that name; "open" and "log" have none and
    // are plain switches.
    parser.addOptions({
        {u"port"_s, u"Port to listen on; 0 picks a free one (default 0)."_s, u"N"_s},
        {u"seed"_s, u"Seed of the generated account (default 1)."_s, u"S"_s},
        {u"works-per-category"_s, u"Works per category, e.g. art=60,clothing=30,calendars=8,writing=40."_s,
            u"LIST"_s},
        {u"works-per-page"_s, u"Works per listing page (default 25)."_s, u"N"_s},
        {u"day"_s,
            u"Days the account has lived: views, favourites and sales grow, one work a day is added and one "
            "hidden per category (default 0)."_s,
            u"N"_s},
        {u"user"_s, u"User name that signs in (default demo)."_s, u"U"_s},
        {u"password"_s, u"Password that signs in (default demo)."_s, u"P"_s},
        {u"accounts"_s,
            u"Several accounts, each USER:PASSWORD:SEED, separated by commas, e.g. "
            "demo:demo:1,second:second:2; instead of --user, --password and --seed."_s,
            u"LIST"_s},
        {u"fail-status"_s, u"That listing page answers with STATUS (400-599); PAGE 0: every page."_s,
            u"CATEGORY:PAGE:STATUS"_s},
        {u"delay-ms"_s, u"Delay every answer by N milliseconds."_s, u"N"_s},
        {u"close"_s, u"That listing page closes the connection without an answer; PAGE 0: every page."_s,
            u"CATEGORY:PAGE"_s},
        {u"session-expires-after"_s, u"A session is good for N account pages; 0: for ever."_s, u"N"_s},
        {u"open"_s, u"Serve every page without a sign-in."_s},
        {u"log"_s, u"Write one line per answer to standard error."_s},
    });

    CommandLine result;
    // parse() reports a failure instead of ending the process, which leaves the exit code to the
    // caller. It comes before the help check, so an unknown option next to --help gives the error.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Built after all options are registered, because the text lists only those known to the
    // parser by then.
    result.helpText = parser.helpText();
    if (parser.isSet(helpOption)) {
        result.helpRequested = true;
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.versionRequested = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = u"Unexpected argument: "_s % parser.positionalArguments().constFirst();
        return result;
    }

    ProgramOptions o;
    // These references write straight into `o` and `result`, so a helper's message is already in
    // the result when the function returns early.
    Settings &s = o.settings;
    Faults &f = s.faults;
    QString &error = result.error;
    // The && chain stops at the first wrong value, so `error` describes that one and is not
    // overwritten by a later one.
    const bool numbersRead
        = readNumber(parser, u"port"_s, 0, 65535, error, [&](qint64 n) { o.port = quint16(n); })
        && readNumber(parser, u"seed"_s, 0, 0xFFFFFFFFLL, error, [&](qint64 n) { s.seed = quint32(n); })
        && readNumber(
            parser, u"works-per-page"_s, 1, 10000, error, [&](qint64 n) { s.worksPerPage = int(n); })
        && readNumber(parser, u"day"_s, 0, kMaxDay, error, [&](qint64 n) { s.day = int(n); })
        && readNumber(parser, u"delay-ms"_s, 0, 3600000, error, [&](qint64 n) { f.delayMs = int(n); })
        && readNumber(parser, u"session-expires-after"_s, 0, 1000000, error,
            [&](qint64 n) { f.sessionExpiresAfterPages = int(n); });
    if (!numbersRead)
        return result;
    if (parser.isSet(u"works-per-category"_s)
        && !readWorksPerCategory(parser.value(u"works-per-category"_s), s.worksPerCategory, error))
        return result;
    if (parser.isSet(u"fail-status"_s)
        && !readPageFault(u"fail-status"_s, parser.value(u"fail-status"_s), true, f.failCategory, f.failPage,
            &f.failStatus, error))
        return result;
    if (parser.isSet(u"close"_s)
        && !readPageFault(
            u"close"_s, parser.value(u"close"_s), false, f.closeCategory, f.closePage, nullptr, error))
        return result;
    // Both strings are handled alike through pointers to their fields. An absent option keeps the
    // default, but one given with an empty value, as in "--user=", is an error.
    for (const auto &[option, target] :
        {std::pair {u"user"_s, &s.user}, std::pair {u"password"_s, &s.password}}) {
        if (!parser.isSet(option))
            continue;
        if (parser.value(option).isEmpty()) {
            error = u"--%1 must not be empty"_s.arg(option);
            return result;
        }
        *target = parser.value(option);
    }
    if (parser.isSet(u"accounts"_s)) {
        // The single-account options are refused even if they repeat what the list says. They were
        // read earlier, so a malformed --seed is reported as a range error before this conflict
        // is.
        for (const QString &single : {u"user"_s, u"password"_s, u"seed"_s}) {
            if (parser.isSet(single)) {
                error = u"--accounts names every account's user, password and seed: leave out --%1"_s.arg(
                    single);
                return result;
            }
        }
        if (!readAccounts(parser.value(u"accounts"_s), s.accounts, error))
            return result;
        // A successful readAccounts() has appended at least one account, so the first one exists.
        // Copying it keeps the single-account fields in step with the head of the list.
        s.user = s.accounts.constFirst().user;
        s.password = s.accounts.constFirst().password;
        s.seed = s.accounts.constFirst().seed;
    }
    f.openMode = parser.isSet(u"open"_s);
    o.log = parser.isSet(u"log"_s);
    result.options = o;
    return result;
}

} // namespace samplemarket
