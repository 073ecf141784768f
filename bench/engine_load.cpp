// SPDX-License-Identifier: MIT
// The engine's bare load of listing pages, for bench/scan-e2e.sh: the same profile kind and settings
// as batch mode (persistent profile with a disk cache, no images), one page after the other in one
// QWebEnginePage, reading nothing. Prints the wall time in milliseconds.
//   engine_load URL...
#include "browser/browserprofile.h"
#include "browser/webengineenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_load URL...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWebEngineEnvironment(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.append(QUrl(QString::fromLocal8Bit(argv[i])));
    QTemporaryDir storage;
    QWebEngineProfile *profile = createBrowserProfile(ProfilePlace::in(storage.path()));
    int failed = 0;
    {
        QWebEnginePage page(profile);
        page.settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        qsizetype next = 0;
        QElapsedTimer timer;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&](bool ok) {
            failed += ok ? 0 : 1;
            if (next < urls.size())
                page.load(urls.at(next++));
            else
                QCoreApplication::quit();
        });
        timer.start();
        page.load(urls.at(next++));
        QApplication::exec();
        std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    }
    delete profile;
    return failed == 0 ? 0 : 1;
}
