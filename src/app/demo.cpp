// SPDX-License-Identifier: MIT
#include "demo.h"

#include "app/earningstab.h"
#include "app/mainwindow.h"
#include "app/statusline.h"
#include "cli/console.h"
#include "outputs/keptfiles.h"
#include "samplemarket.h"
#include "settings/settings.h"
#include "shops/keptshopfiles.h"
#include "shops/shoplist.h"
#include "shops/shopname.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The demo's account of a shop: the one it is named after, else the first.
samplemarket::AccountSettings demoAccountOf(const shops::Shop &shop, const samplemarket::SampleMarket &market)
{
    const QList<samplemarket::AccountSettings> accounts = market.settings().accounts;
    for (const samplemarket::AccountSettings &account : accounts) {
        if (shops::sameName(account.user, shop.name))
            return account;
    }
    return accounts.constFirst();
}

} // namespace

Demo::Demo()
    : m_keep(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/demo"_s)
{
}

Demo::~Demo()
{
    // The program's own settings file again, for whatever comes after.
    Settings::instance().useFile({});
}

bool Demo::start()
{
    // A choice made in the demo is the demo's: the tool itself still asks, and keeps its own layout.
    Settings::instance().useFile(m_folder.filePath(u"settings.ini"_s));
    // The market's remembered sign-ins outlive it in a folder of the demo's own, as the panes' cookies do
    // in the demo shops' profiles there: "Remember me" holds across restarts, on whatever port.
    samplemarket::Settings settings;
    settings.accounts = {{u"demo"_s, u"demo"_s, 1}, {u"second"_s, u"second"_s, 2}};
    if (QDir().mkpath(m_keep))
        settings.sessionsFile = m_keep + u"/market-sessions"_s;
    else
        console::print(stderr,
            u"tallywick: %1 could not be made: the demo will ask for a sign-in each time\n"_s.arg(m_keep));
    m_market = std::make_unique<samplemarket::SampleMarket>(settings);
    if (!m_market->sessionsError().isEmpty())
        console::print(
            stderr, u"tallywick: the demo's sign-ins were not read: %1\n"_s.arg(m_market->sessionsError()));
    // The market keeps the port it had, so its works keep their addresses across runs (and the texts
    // saved of them their names); another port only when that one is taken.
    QFile portFile(m_keep + u"/market-port"_s);
    const uint read = portFile.open(QIODevice::ReadOnly) ? portFile.readAll().trimmed().toUInt() : 0;
    const quint16 kept = read <= 65535 ? quint16(read) : 0;
    portFile.close();
    if ((kept == 0 || !m_market->listen(kept)) && !m_market->listen(0)) {
        console::print(
            stderr, u"tallywick: the sample market could not start: %1\n"_s.arg(m_market->errorString()));
        return false;
    }
    if (m_market->port() != kept) {
        QSaveFile keep(portFile.fileName());
        if (!keep.open(QIODevice::WriteOnly) || keep.write(QByteArray::number(m_market->port())) < 0
            || !keep.commit())
            console::print(stderr,
                u"tallywick: %1 could not be kept: the demo's next market may be on another port\n"_s.arg(
                    portFile.fileName()));
    }
    // One shop for each account of the market, never among the user's shops.
    m_shops = std::make_unique<shops::ShopList>(m_folder.path() + u"/data"_s, m_folder.path() + u"/cache"_s);
    const QList<samplemarket::AccountSettings> accounts = m_market->settings().accounts;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const shops::ShopChange made = i == 0
            ? m_shops->rename(m_shops->firstShop().folder, accounts.at(i).user)
            : m_shops->add(accounts.at(i).user, m_market->siteRootText());
        if (!made.ok)
            console::print(stderr, u"tallywick: the demo's shop was not made: %1\n"_s.arg(made.errorString));
    }
    shops::keepShopFiles(*m_shops);
    outputs::KeptFiles::keep(Settings::instance().path(), u"the demo's settings"_s);
    return true;
}

QString Demo::siteRoot() const
{
    return m_market->siteRootText();
}

ShopSession::Files Demo::files(const CommandLine &cl) const
{
    return [noHistory = cl.noHistory, history = cl.historyPath, keep = m_keep](const shops::Shop &shop) {
        ShopFiles own = ShopFiles::of(shop);
        const QString profile
            = shop.isFirst() ? QString(keep + u"/profile"_s) : QString(keep + u"/profiles/"_s + shop.folder);
        // A name of the demo's own: the engine keeps a few settings under the name's own folder too,
        // which must not be the user's first shop's.
        own.profileName = shop.isFirst() ? u"tallywick-demo"_s : u"tallywick-demo-"_s + shop.folder;
        own.profileStorage = profile;
        own.profileCache = profile + u"/cache"_s;
        if (noHistory)
            own.history.clear();
        else if (!history.isEmpty() && shop.isFirst())
            own.history = history;
        return own;
    };
}

QString Demo::downloadsFolder() const
{
    return m_folder.filePath(u"Downloads"_s);
}

void Demo::setUp(MainWindow &window)
{
    samplemarket::SampleMarket *market = m_market.get();
    const auto note = [&window, market] {
        const samplemarket::AccountSettings account = demoAccountOf(window.shop(), *market);
        window.setStatusNote(
            StatusLine::demoNote(window.siteRoot(), account.user, account.password, market->settings().day));
    };
    note();
    // A scan of the demo is dated by the market's day, so the history shows changes per day.
    window.setScanClock([market, start = QDateTime::currentDateTime()] {
        return start.addDays(market->settings().day).addSecs(start.secsTo(QDateTime::currentDateTime()));
    });
    // Its sales are dated by its own calendar: "Last 30 days" counts back from the market's today.
    window.earningsTab()->setClock(
        [market] { return market->settings().firstDay.addDays(market->settings().day); });
    // The demo's market can live a day on, so a second scan shows on the "History" tab what changed.
    QPushButton *nextDay = window.addStatusButton(u"Next market day"_s);
    QObject::connect(nextDay, &QPushButton::clicked, &window, [market, note] {
        market->setDay(market->settings().day + 1);
        note();
    });
    QObject::connect(&window, &MainWindow::shopChanged, &window, note);
}
