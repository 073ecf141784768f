// SPDX-License-Identifier: MIT
// The engine's bare load of listing pages, for bench/scan-e2e.sh: the same profile kind and settings
// as batch mode (persistent profile, the memory cache, no images), one page after the other in one
// QWebEnginePage. Prints the wall time in milliseconds.
//   engine_load [--read main|isolated] [--mark] URL...
//   --read main      after each load, the body's markup read in the page's own world (a bare read)
//   --read isolated  the same read in the application's isolated world, as the tool reads
//   --mark           a script run in the isolated world as each document is made, as the tool marks
//                    the documents of a load
// Each choice of the tool's alone, so the cost of each can be told from the bare engine's.
#include "browser/browserprofile.h"
#include "browser/webengineenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    enum class Read { None, Main, Isolated };
    Read read = Read::None;
    bool mark = false;
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--read") == 0 && i + 1 < argc) {
            ++i;
            read = std::strcmp(argv[i], "isolated") == 0 ? Read::Isolated : Read::Main;
        } else if (std::strcmp(argv[i], "--mark") == 0) {
            mark = true;
        } else {
            urls.append(QUrl(QString::fromLocal8Bit(argv[i])));
        }
    }
    if (urls.isEmpty()) {
        std::fprintf(stderr, "usage: engine_load [--read main|isolated] [--mark] URL...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWebEngineEnvironment(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir storage;
    QWebEngineProfile *profile = createBrowserProfile(ProfilePlace::in(storage.path()));
    // As batch mode keeps it: nothing of a scan's pages is written to disk.
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    int failed = 0;
    qsizetype characters = 0;
    {
        QWebEnginePage page(profile);
        page.settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        if (mark) {
            QWebEngineScript script;
            script.setName(QStringLiteral("mark"));
            script.setWorldId(QWebEngineScript::ApplicationWorld);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setRunsOnSubFrames(false);
            script.setSourceCode(QStringLiteral("window.loadMark = 1;"));
            page.scripts().insert(script);
        }
        qsizetype next = 0;
        QElapsedTimer timer;
        const auto loadNext = [&] {
            if (next < urls.size())
                page.load(urls.at(next++));
            else
                QCoreApplication::quit();
        };
        QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&](bool ok) {
            failed += ok ? 0 : 1;
            if (read == Read::None) {
                loadNext();
                return;
            }
            const quint32 world
                = read == Read::Isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
            page.runJavaScript(QStringLiteral("document.body ? document.body.outerHTML : ''"), world,
                [&](const QVariant &markup) {
                    characters += markup.toString().size();
                    loadNext();
                });
        });
        timer.start();
        loadNext();
        QApplication::exec();
        std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    }
    delete profile;
    if (read != Read::None && characters == 0)
        return 1;
    return failed == 0 ? 0 : 1;
}
