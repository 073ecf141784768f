// SPDX-License-Identifier: MIT
#include "sandboxswitches.h"

#include <QFile>

namespace sandboxswitches {

namespace {

// Each turns the pages' sandbox off, or moves pages' or GPU work into a process without one.
constexpr QByteArrayView kWeakening[] = {
    "no-sandbox",
    "disable-setuid-sandbox",
    "disable-namespace-sandbox",
    "disable-seccomp-filter-sandbox",
    "disable-gpu-sandbox",
    "no-zygote-sandbox",
    "no-zygote",
    "single-process",
    "in-process-gpu",
};

QByteArray settingOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace

bool weakensSandbox(QByteArrayView argument)
{
    // The engine takes "--name", "-name", each with an optional "=value".
    QByteArrayView name = argument.trimmed();
    if (name.startsWith("--"))
        name = name.sliced(2);
    else if (name.startsWith("-"))
        name = name.sliced(1);
    else
        return false;
    if (const qsizetype eq = name.indexOf('='); eq >= 0)
        name = name.first(eq);
    for (QByteArrayView w : kWeakening) {
        if (name == w)
            return true;
    }
    return false;
}

QByteArrayList chromiumFlags(const QByteArray &fromEnvironment, bool asRoot, bool offscreen)
{
    QByteArrayList flags;
    QByteArray current;
    // Any white space parts flags: whatever the engine reads as a switch is seen here as one too.
    for (const char c : fromEnvironment) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (!current.isEmpty())
                flags << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        flags << current;
    if (!asRoot)
        flags.removeIf([](const QByteArray &f) { return weakensSandbox(f); });
    if (offscreen && !flags.contains("--disable-gpu"))
        flags.append("--disable-gpu");
    return flags;
}

int dropWeakeningArguments(int argc, char **argv)
{
    if (!argv || argc <= 0)
        return argc;
    int kept = 1; // the program's name
    for (int i = 1; i < argc; ++i) {
        if (!weakensSandbox(argv[i]))
            argv[kept++] = argv[i];
    }
    if (kept < argc)
        argv[kept] = nullptr;
    return kept;
}

bool kernelOffersUserNamespaces(const QString &procRoot)
{
    // Debian's switch for normal users, the limit of every kernel, and Ubuntu's AppArmor restriction.
    if (settingOf(procRoot + QStringLiteral("/sys/kernel/unprivileged_userns_clone")) == "0")
        return false;
    if (settingOf(procRoot + QStringLiteral("/sys/user/max_user_namespaces")) == "0")
        return false;
    if (settingOf(procRoot + QStringLiteral("/sys/kernel/apparmor_restrict_unprivileged_userns")) == "1")
        return false;
    return true;
}

} // namespace sandboxswitches
