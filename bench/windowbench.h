// SPDX-License-Identifier: MIT
#pragma once

// What the window benchmarks share: the window built as the program builds it, the measured run as a
// child process of the benchmark (the benchmark itself holds the sample market, so the child's memory
// is the window's alone), and the arguments `./run bench` hands every benchmark.

#include "app/firstpage.h"
#include "app/mainwindow.h"
#include "browser/browserprofile.h"
#include "browser/firstrequest.h"
#include "browser/webenginebrowser.h"
#include "browser/webengineenvironment.h"
#include "site/siteaddress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <memory>

namespace windowbench {

// This process's resident memory in kB (VmRSS); the engine's renderers are processes of their own.
inline qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline void say(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// `./run bench` hands its arguments to every benchmark: Google Benchmark's options are left alone,
// except a filter that does not match `name`, which skips the program.
inline bool selectedBy(const QStringList &arguments, const QString &name)
{
    for (const QString &a : arguments) {
        if (a.startsWith(QStringLiteral("--benchmark_filter="))) {
            const QRegularExpression filter(a.mid(int(qstrlen("--benchmark_filter="))));
            if (!filter.match(name).hasMatch())
                return false;
        }
    }
    return true;
}

// The window as `tallywick` shows it, in the program's order: two panes on one persistent profile (under
// the user's folders), the account's home page asked for, then the history opened (`store`, asked
// once) and the window built, maximised and started once that page's request has gone to the site.
class Window
{
public:
    Window(const QString &siteRoot, std::function<history::HistoryStore *()> store)
        : m_siteRoot(siteRoot)
        , m_store(std::move(store))
        , m_profile(createBrowserProfile({QStringLiteral("tallywick"), {}, {}}))
        , m_b1(std::make_unique<WebEngineBrowser>(m_profile))
        , m_b2(std::make_unique<WebEngineBrowser>(m_profile))
        , m_firstRequest(std::make_unique<FirstRequestWatch>(m_b1->page()))
        , m_firstPage(std::make_unique<FirstPageStart>(m_b1.get()))
    {
        QObject::connect(
            m_firstRequest.get(), &FirstRequestWatch::sent, m_firstPage.get(), &FirstPageStart::requestSent);
    }
    ~Window()
    {
        // The program's order: the window, the panes, then the profile.
        m_window.reset();
        m_firstPage.reset();
        m_firstRequest.reset();
        m_b1.reset();
        m_b2.reset();
        delete m_profile;
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Null until open() has built it.
    MainWindow *window() const { return m_window.get(); }
    WebEngineBrowser *pane() const { return m_b1.get(); }

    // `opened` is called once the window is there.
    void open(std::function<void()> opened = {})
    {
        QObject::connect(m_firstPage.get(), &FirstPageStart::ready, m_firstPage.get(),
            [this, opened = std::move(opened)](bool loading) {
                m_firstRequest->stop();
                m_window = std::make_unique<MainWindow>(m_siteRoot,
                    MainWindow::Panes {m_b1.get(), m_b1->view(), m_b2.get(), m_b2->view()}, m_store());
                m_window->openMaximized();
                m_window->startUp(loading ? MainWindow::FirstPage::Asked : MainWindow::FirstPage::Ask);
                if (opened)
                    opened();
            });
        m_firstPage->ask(homeAddress(m_siteRoot));
    }

private:
    QString m_siteRoot;
    std::function<history::HistoryStore *()> m_store;
    QWebEngineProfile *m_profile;
    std::unique_ptr<WebEngineBrowser> m_b1;
    std::unique_ptr<WebEngineBrowser> m_b2;
    std::unique_ptr<FirstRequestWatch> m_firstRequest;
    std::unique_ptr<FirstPageStart> m_firstPage;
    std::unique_ptr<MainWindow> m_window;
};

// A child run's surroundings: offscreen, its own home (so its profile is its own), quiet engine.
inline QProcessEnvironment childEnvironment(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(
        home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=false"));
    return env;
}

// main() of a child run: the engine's switches before the application, the program's names.
template<typename Run> int childMain(int argc, char **argv, Run run)
{
    prepareWebEngineEnvironment(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallywick"));
    return run(QApplication::arguments());
}

} // namespace windowbench
