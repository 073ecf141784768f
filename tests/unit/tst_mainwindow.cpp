// SPDX-License-Identifier: MIT
// The window's own behaviour, with scripted panes: where Export starts, and what it asks first.

#include "app/filedialogs.h"
#include "app/mainwindow.h"
#include "scan/statstable.h"
#include "scriptedbrowser.h"
#include "text/numberformat.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exportOpensInAFolderThatIsThere_data();
    void exportOpensInAFolderThatIsThere();
    void theDialogOffersNoFileName();
    void anEmptyTableAsksBeforeExporting();

private:
    void fillTable(int rows);
    // Presses Export; the save dialog answers `path` (nothing when empty) and tells the folder it opened in.
    QString pressExport(const QString &path, bool *asked = nullptr);
    QMessageBox *waitForMessage() const;
    void closeMessage();

    QTemporaryDir m_home;
    ScriptedBrowser m_b1;
    ScriptedBrowser m_b2;
    std::unique_ptr<QWidget> m_view1;
    std::unique_ptr<QWidget> m_view2;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    // A home of the test's own, where the documents folder is there or not as each case needs.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    QCOMPARE(QDir::homePath(), m_home.path());
}

void TestMainWindow::init()
{
    QDir(m_home.filePath(u"Documents"_s)).removeRecursively();
    m_view1 = std::make_unique<QWidget>();
    m_view2 = std::make_unique<QWidget>();
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, m_view1.release(), &m_b2, m_view2.release()});
    m_window->show();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::fillTable(int rows)
{
    StatsTable *t = m_window->stats();
    for (int i = 0; i < rows; ++i) {
        const qsizetype r = t->appendRow(text::zeroPadded(i + 1, 5));
        t->setCell(r, StatsTable::Title, u"Work %1"_s.arg(i));
        t->setCell(r, StatsTable::Views, text::zeroPadded(i * 10, 4));
    }
}

QString TestMainWindow::pressExport(const QString &path, bool *asked)
{
    QString folder;
    FileDialogs dialogs;
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &request,
                           const std::function<void(const QString &)> &chosen) {
        folder = request.folder;
        if (asked)
            *asked = true;
        if (!path.isEmpty())
            chosen(path);
    };
    m_window->setFileDialogs(dialogs);
    m_window->findChild<QPushButton *>(u"cmdExport"_s)->click();
    m_window->setFileDialogs(FileDialogs());
    return folder;
}

QMessageBox *TestMainWindow::waitForMessage() const
{
    if (!QTest::qWaitFor([this] { return m_window->lastMessage() && m_window->lastMessage()->isVisible(); }))
        return nullptr;
    return m_window->lastMessage();
}

void TestMainWindow::closeMessage()
{
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    box->accept();
    QTRY_VERIFY(!m_window->lastMessage());
}

void TestMainWindow::exportOpensInAFolderThatIsThere_data()
{
    QTest::addColumn<bool>("documentsThere");
    QTest::addColumn<QString>("expected"); // under the home folder
    QTest::newRow("documents folder there") << true << u"/Documents"_s;
    QTest::newRow("no documents folder: home") << false << QString();
}

void TestMainWindow::exportOpensInAFolderThatIsThere()
{
    QFETCH(bool, documentsThere);
    QFETCH(QString, expected);
    if (documentsThere)
        QVERIFY(QDir().mkpath(m_home.filePath(u"Documents"_s)));
    fillTable(3);
    QCOMPARE(pressExport({}), m_home.path() + expected);

    // The next export starts in the folder of this one, while that folder is there.
    const QString folder = m_home.filePath(u"exports"_s);
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(pressExport(folder + u"/art"_s), m_home.path() + expected);
    closeMessage();
    QVERIFY(QFile::exists(folder + u"/art.csv"_s));
    QCOMPARE(pressExport({}), folder);
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(pressExport({}), m_home.path() + expected);
}

void TestMainWindow::theDialogOffersNoFileName()
{
    // No documents folder: the real dialog opens in the home folder with the name field empty, so Enter
    // writes no "Documents.csv".
    fillTable(1);
    m_window->findChild<QPushButton *>(u"cmdExport"_s)->click();
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<QFileDialog *>(u"CommonDialog1"_s)) && dialog->isVisible());
    QCOMPARE(dialog->directory().absolutePath(), m_home.path());
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), QString());
    dialog->reject();
    QTRY_VERIFY(!m_window->findChild<QFileDialog *>(u"CommonDialog1"_s));
    QVERIFY(!QFile::exists(m_home.filePath(u"Documents.csv"_s)));
}

void TestMainWindow::anEmptyTableAsksBeforeExporting()
{
    const QString path = m_home.filePath(u"empty.csv"_s);
    bool asked = false;
    pressExport(path, &asked);
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Question);
    QVERIFY2(box->text().startsWith(u"The table is empty"_s), qPrintable(box->text()));
    QVERIFY(!asked); // no file is chosen before the answer
    box->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!m_window->lastMessage());
    QVERIFY(!QFile::exists(path));

    // Asked again and answered yes: the file is chosen and holds the column headings alone.
    FileDialogs dialogs;
    dialogs.saveFile
        = [&](QWidget *, const FileDialogRequest &, const std::function<void(const QString &)> &chosen) {
              asked = true;
              chosen(path);
          };
    m_window->setFileDialogs(dialogs);
    m_window->findChild<QPushButton *>(u"cmdExport"_s)->click();
    box = waitForMessage();
    QVERIFY(box);
    box->button(QMessageBox::Yes)->click();
    QVERIFY(asked);
    box = nullptr;
    QTRY_VERIFY(
        (box = m_window->lastMessage()) && box->isVisible() && box->icon() == QMessageBox::Information);
    QCOMPARE(box->text(), u"Exported to "_s + path);
    closeMessage();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QCOMPARE(written.count("\r\n"), 1);
    QVERIFY(written.startsWith("\"Seq\",\"Title\""));
}

QTEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
