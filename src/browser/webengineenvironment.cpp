// SPDX-License-Identifier: MIT
#include "webengineenvironment.h"

#include "sandboxswitches.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QWebEngineProfile>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The platform the QApplication is going to use: the last "-platform" argument wins over the variable.
QByteArray platformName(int argc, const char *const *argv)
{
    QByteArray name = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; argv && i + 1 < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-platform" || arg == "--platform")
            name = argv[i + 1];
    }
    // "offscreen:option=value" names the platform before the colon.
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.left(colon);
}

} // namespace

void prepareWebEngineEnvironment(int argc, const char *const *argv)
{
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // Chromium refuses to start its sandbox as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    } else {
        // A normal user keeps the sandbox, whatever the environment says.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        static bool warned = false;
        if (!warned && !sandboxswitches::kernelOffersUserNamespaces()) {
            warned = true;
            std::fputs(
                "tallywick: this system lets no program make user namespaces, which the sandbox of the "
                "web pages needs; if the pages stay empty, ask the administrator to allow them "
                "(sysctl kernel.unprivileged_userns_clone=1)\n",
                stderr);
            std::fflush(stderr);
        }
    }
    // The pages are open to screen readers as in any browser: the engine shows them to the desktop's
    // accessibility only when told so before it starts. A person who set the variable otherwise (0) has
    // them closed; this engine takes any value as "on", so its own switch says "off".
    const char *const accessibility = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    bool accessibilityOff = false;
    if (!qEnvironmentVariableIsSet(accessibility))
        qputenv(accessibility, "1");
    else
        accessibilityOff = qgetenv(accessibility) != "1";
    QByteArrayList flags = sandboxswitches::chromiumFlags(
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), asRoot, platformName(argc, argv) == "offscreen");
    if (accessibilityOff && !flags.contains("--disable-renderer-accessibility"))
        flags << "--disable-renderer-accessibility";
    if (flags.isEmpty())
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    else
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

void prepareWebEngineEnvironment(int &argc, char **argv)
{
    if (geteuid() != 0)
        argc = sandboxswitches::dropWeakeningArguments(argc, argv);
    prepareWebEngineEnvironment(argc, static_cast<const char *const *>(argv));
}

void letDeletedProfilesWrite()
{
    // Measured on a machine loaded beyond its cores: a cookie set just before the end was lost in about
    // one run of 600 without this, in none of 2,800 with it.
    constexpr int kMomentMs = 300;
    QTimer::singleShot(kMomentMs, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}
