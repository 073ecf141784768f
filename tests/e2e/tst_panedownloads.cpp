// SPDX-License-Identifier: MIT
// Files downloaded in a pane with the real engine, against the sample market: the shop's report is
// saved after the user's click or key press on its page; a page's own click, or a page of another
// origin, is refused with the address; a name that is taken by the end is kept and the download gets the
// next; a download that fails says so; no partial file stays.

#include "browser/browserprofile.h"
#include "browser/panedownloads.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "paneclick.h"
#include "samplemarket.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeout = 30000;

} // namespace

class TestPaneDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void takenOrRefused_data();
    void takenOrRefused();
    void nameTakenBeforeTheEnd();
    void failedDownloadIsTold();

private:
    bool load(const QString &address);
    bool signIn(const QString &root);
    // The sales page of `root` in the pane; its "Download CSV" asked for as `how` says: "click",
    // "key" (Enter on the focused link) or "script" (the page's own click()).
    bool askForReport(const QString &root, const QString &how);
    QStringList hiddenFiles() const;

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    QString m_root; // the shop's site
    QString m_otherRoot; // the same server under another host: another origin
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<WebEngineBrowser> m_pane;
    std::unique_ptr<PaneDownloads> m_downloads;
};

void TestPaneDownloads::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(u"Fetched"_s);
    m_market = std::make_unique<samplemarket::SampleMarket>();
    QVERIFY2(m_market->listen(0), qPrintable(m_market->errorString()));
    m_root = m_market->siteRootText();
    m_otherRoot = u"http://localhost:%1"_s.arg(m_market->port());
    m_profile = createBrowserProfile(ProfilePlace::in(m_dir.filePath(u"profile"_s)));
    m_pane = std::make_unique<WebEngineBrowser>(m_profile);
    m_pane->view()->resize(1000, 700);
    m_pane->view()->show();
    m_downloads = std::make_unique<PaneDownloads>();
    m_downloads->watch(m_profile);
    m_downloads->setFolder(m_folder);
    m_downloads->setSiteRoot(m_root);
    // Signed in on both hosts: their cookies are apart.
    QVERIFY(signIn(m_root));
    QVERIFY(signIn(m_otherRoot));
}

void TestPaneDownloads::init()
{
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder));
}

void TestPaneDownloads::cleanupTestCase()
{
    m_downloads.reset();
    m_pane.reset();
    delete m_profile;
    m_profile = nullptr;
    letDeletedProfilesWrite();
}

bool TestPaneDownloads::load(const QString &address)
{
    QSignalSpy loads(m_pane.get(), &Browser::documentComplete);
    m_pane->navigate(address);
    return QTest::qWaitFor([&] { return loads.count() > 0; }, kTimeout)
        && loads.last().first().value<LoadResult>().ok;
}

bool TestPaneDownloads::signIn(const QString &root)
{
    if (!load(root + u"/signin"_s))
        return false;
    QSignalSpy loads(m_pane.get(), &Browser::documentComplete);
    m_pane->page()->runJavaScript(signInScript(false));
    return QTest::qWaitFor([&] { return loads.count() > 0; }, kTimeout)
        && loads.last().first().value<LoadResult>().address.endsWith(u"/mybubble"_s);
}

bool TestPaneDownloads::askForReport(const QString &root, const QString &how)
{
    if (!load(root + u"/sales"_s))
        return false;
    if (how == u"click")
        return clickInPane(*m_pane, u"download"_s);
    if (how == u"key") {
        bool focused = false;
        m_pane->page()->runJavaScript(u"document.getElementById('download').focus()"_s,
            [&focused](const QVariant &) { focused = true; });
        if (!QTest::qWaitFor([&] { return focused; }, kTimeout))
            return false;
        QTest::keyClick(m_pane->view()->focusProxy(), Qt::Key_Return);
        return true;
    }
    m_pane->page()->runJavaScript(u"document.getElementById('download').click()"_s);
    return true;
}

QStringList TestPaneDownloads::hiddenFiles() const
{
    return QDir(m_folder).entryList({u".*"_s}, QDir::Files | QDir::Hidden | QDir::System);
}

void TestPaneDownloads::takenOrRefused_data()
{
    QTest::addColumn<bool>("otherOrigin");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a click on the shop's Download CSV") << false << u"click"_s << true;
    QTest::newRow("Enter on the shop's Download CSV") << false << u"key"_s << true;
    QTest::newRow("the shop's page clicks it itself") << false << u"script"_s << false;
    QTest::newRow("a click on another origin's Download CSV") << true << u"click"_s << false;
}

void TestPaneDownloads::takenOrRefused()
{
    QFETCH(bool, otherOrigin);
    QFETCH(QString, how);
    QFETCH(bool, taken);
    QSignalSpy finished(m_downloads.get(), &PaneDownloads::finished);
    QVERIFY(askForReport(otherOrigin ? m_otherRoot : m_root, how));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimeout);
    const PaneDownload d = finished.first().first().value<PaneDownload>();
    QVERIFY2(d.address.contains(u"/sales/report.csv"_s), qPrintable(d.address));
    QVERIFY(hiddenFiles().isEmpty());
    if (!taken) {
        QVERIFY(!d.ok);
        QVERIFY(d.refused);
        QVERIFY(!d.fromShop);
        QVERIFY2(
            d.message().startsWith(u"The download of %1 was refused: it did not come from a click on the "
                                   "shop's site (%2)."_s.arg(d.address, m_root)),
            qPrintable(d.message()));
        QVERIFY(
            QDir(m_folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        return;
    }
    QVERIFY2(d.ok, qPrintable(d.message()));
    QVERIFY(d.fromShop);
    QCOMPARE(QFileInfo(d.path).absolutePath(), m_folder);
    QVERIFY2(QFileInfo(d.path).fileName().startsWith(u"sales-"_s), qPrintable(d.path));
    QFile saved(d.path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("Order Date,"));
    // One press, one download: the page's own click right after it is refused.
    finished.clear();
    m_pane->page()->runJavaScript(u"document.getElementById('download').click()"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimeout);
    QVERIFY(finished.first().first().value<PaneDownload>().refused);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestPaneDownloads::nameTakenBeforeTheEnd()
{
    // Another window's download of the same report lands under the name while this one is written.
    QString planted;
    connect(m_downloads.get(), &PaneDownloads::started, this, [&planted](const QString &path) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write("the other window's") > 0)
            planted = path;
    });
    QSignalSpy finished(m_downloads.get(), &PaneDownloads::finished);
    QVERIFY(askForReport(m_root, u"click"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimeout);
    disconnect(m_downloads.get(), &PaneDownloads::started, this, nullptr);
    const PaneDownload d = finished.first().first().value<PaneDownload>();
    QVERIFY2(d.ok, qPrintable(d.message()));
    QVERIFY(!planted.isEmpty());
    // Both files kept: the one that was there as it was, this download under the next name.
    QVERIFY(d.path != planted);
    QCOMPARE(QFileInfo(d.path).fileName(), QFileInfo(planted).completeBaseName() + u" (2).csv"_s);
    QFile other(planted);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("the other window's"));
    QFile saved(d.path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("Order Date,"));
    QVERIFY(hiddenFiles().isEmpty());
}

void TestPaneDownloads::failedDownloadIsTold()
{
    // The engine cannot put the file where it is to go (a folder stands at the partial file's name):
    // whatever its reason, the end is told.
    QStringList blocked;
    connect(m_downloads.get(), &PaneDownloads::started, this, [this, &blocked](const QString &) {
        for (const QString &partial : hiddenFiles()) {
            if (QFile::remove(QDir(m_folder).filePath(partial)) && QDir(m_folder).mkdir(partial))
                blocked.append(partial);
        }
    });
    QSignalSpy finished(m_downloads.get(), &PaneDownloads::finished);
    QVERIFY(askForReport(m_root, u"click"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimeout);
    disconnect(m_downloads.get(), &PaneDownloads::started, this, nullptr);
    QVERIFY(!blocked.isEmpty());
    const PaneDownload d = finished.first().first().value<PaneDownload>();
    QVERIFY(!d.ok);
    QVERIFY(!d.refused);
    QVERIFY(!d.errorString.isEmpty());
    QVERIFY2(d.message().startsWith(u"The download of sales-"_s), qPrintable(d.message()));
    QVERIFY2(d.message().contains(u".csv was not saved: "_s), qPrintable(d.message()));
    qInfo("%s", qPrintable(d.message()));
    QCOMPARE(m_downloads->running(), 0);
    // Nothing of it stays but what the test put there.
    QVERIFY(hiddenFiles().isEmpty());
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        blocked.size());
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestPaneDownloads)

#include "tst_panedownloads.moc"
