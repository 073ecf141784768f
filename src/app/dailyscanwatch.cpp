// SPDX-License-Identifier: MIT
#include "dailyscanwatch.h"

#include "app/historytab.h"
#include "app/mainwindow.h"
#include "app/statusline.h"
#include "history/historystore.h"
#include "session/dailyscan.h"
#include "session/notifier.h"
#include "session/scansession.h"
#include "session/soldword.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// The name of a dynamic property on the window, shared by the function that sets it and the one
// that reads it.
constexpr auto kSinceLastLooked = "tallywickSinceLastLooked";

void keepLastOpen()
{
    Settings::instance().setValue(Settings::Key::WindowLastOpen, QDateTime::currentDateTime());
}

} // namespace

void watchDailyScans(MainWindow &window)
{
    // Has to be read before keepLastOpen() below overwrites it, or the time since the last look
    // would shrink to nothing.
    const QDateTime lastOpen = Settings::instance().value(Settings::Key::WindowLastOpen).toDateTime();
    const history::HistoryStore *store = window.store();
    const QString since
        = store ? session::sinceLastLooked(*store, lastOpen, window.session()->now()) : QString();
    window.setProperty(kSinceLastLooked, since);
    window.historyTab()->setSinceLastLooked(since);
    // With nothing to tell, the status line keeps the text it has.
    if (!since.isEmpty()) {
        if (auto *status = qobject_cast<StatusLine *>(window.statusBar()))
            status->setText(since);
    }
    // Kept now and again on quitting, so a run that ends without aboutToQuit still leaves its
    // starting time.
    keepLastOpen();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, &keepLastOpen);

    auto *notifier = new session::Notifier(&window);
    // The window is the connection's context, so the captured reference isn't used after the
    // window is gone. The settings are loaded anew for each saved scan, so "Notify me" takes
    // effect without a restart.
    QObject::connect(window.session(), &ScanSession::scanSaved, &window,
        [&window, notifier](const history::ScanInfo &scan) {
            // The person at the window sees the table already.
            if (window.isActiveWindow() || !session::DailyScanSettings::load().notify || !window.store())
                return;
            const history::Comparison changes
                = window.store()->compareWithPrevious(scan.id, scan.includePrivate);
            // A comparison that failed, or one without sales, sends nothing.
            if (!changes.ok)
                return;
            const session::CategorySales sales = session::salesOf(changes);
            if (sales.sales == 0)
                return;
            notifier->notify({sales.sales == 1 ? u"1 sale"_s : u"%1 sales"_s.arg(sales.sales),
                session::salesLine(sales, window.session()->now().date()), false, {}});
        });
}

// Empty when nothing was found, and also before watchDailyScans() has run, as an unset property
// reads as an empty string.
QString sinceLastLookedText(const MainWindow &window)
{
    return window.property(kSinceLastLooked).toString();
}
