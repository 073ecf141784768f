#include "webengineenvironment.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QWebEngineProfile>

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
    QByteArrayList flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    flags.removeAll(QByteArray());
    if (geteuid() == 0) {
        // Chromium refuses to start its sandbox as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    } else {
        // A normal user keeps the sandbox, whatever the environment says.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        flags.removeAll("--no-sandbox");
    }
    if (platformName(argc, argv) == "offscreen" && !flags.contains("--disable-gpu"))
        flags.append("--disable-gpu");
    if (flags.isEmpty())
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    else
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

QWebEngineProfile *createPersistentProfile(const QString &storagePath, QObject *parent)
{
    auto *profile = new QWebEngineProfile(u"tallywick"_s, parent);
    if (!storagePath.isEmpty()) {
        profile->setPersistentStoragePath(storagePath);
        profile->setCachePath(QDir(storagePath).filePath(u"cache"_s));
    }
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}
