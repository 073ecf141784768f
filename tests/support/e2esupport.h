// SPDX-License-Identifier: MIT
#pragma once

// What the end-to-end tests of the window share: the sign-in a person does in the pane, a main()
// that prepares the engine before the application is made, and a restart of the tool as a second
// process of the test program.

#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "browser/webengineenvironment.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>

// Types the sample market's demo values into its sign-in form and sends it, as a person would.
inline QString signInScript(bool rememberMe)
{
    return QStringLiteral("document.getElementById('user').value = 'demo';"
                          "document.getElementById('password').value = 'demo';"
                          "document.getElementById('remember_me').checked = %1;"
                          "document.getElementById('signin').submit();")
        .arg(rememberMe ? QStringLiteral("true") : QStringLiteral("false"));
}

// What a pane in another run of the tool showed.
struct PaneRun
{
    int exitCode = -1;
    QString address; // of the last page
    QString markup;
};

// The other run, in the child process: loads `address` in one pane on the profile in `profileFolder`,
// runs `script` on that page if one is given and waits for the load it starts, then quits at once, as a
// person who closes the tool right away. Prints the last page's address and markup.
inline int paneChildMain(const QString &profileFolder, const QString &address, const QString &script)
{
    QWebEngineProfile *profile = createBrowserProfile(ProfilePlace::in(profileFolder));
    int rc = 2;
    QString out;
    {
        WebEngineBrowser pane(profile);
        bool scriptRun = false;
        QObject::connect(&pane, &Browser::documentComplete, &pane, [&](const LoadResult &result) {
            if (!script.isEmpty() && !scriptRun) {
                scriptRun = true;
                pane.page()->runJavaScript(script);
                return;
            }
            out = result.address + u'\n' + pane.bodyMarkup();
            rc = result.ok ? 0 : 1;
            QCoreApplication::quit();
        });
        QTimer::singleShot(60000, &pane, [] { QCoreApplication::exit(2); });
        pane.navigate(address);
        QCoreApplication::exec();
    }
    // The program's own order at its end: the panes, then the profile, which writes the cookies.
    delete profile;
    letDeletedProfilesWrite();
    std::fputs(out.toUtf8().constData(), stdout);
    return rc;
}

// Starts the other run of this test program and waits for it with the event loop running, so servers
// of this process can answer it.
inline PaneRun runPaneChild(const QString &profileFolder, const QString &address, const QString &script = {})
{
    QProcess child;
    QSignalSpy done(&child, &QProcess::finished);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--pane-child"), profileFolder, address, script});
    PaneRun run;
    if (!done.wait(90000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype newline = out.indexOf(u'\n');
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.address = out.left(newline);
    run.markup = newline < 0 ? QString() : out.mid(newline + 1);
    return run;
}

#define TALLYWICK_WEBENGINE_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        prepareWebEngineEnvironment(argc, argv);                                                             \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                          \
        QApplication app(argc, argv);                                                                        \
        if (argc == 5 && qstrcmp(argv[1], "--pane-child") == 0)                                              \
            return paneChildMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),           \
                QString::fromLocal8Bit(argv[4]));                                                            \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
