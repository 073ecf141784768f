// SPDX-License-Identifier: MIT
#include "browser/sandboxswitches.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the sandboxswitches functions, which find switches that weaken Chromium's sandbox and
// take them out of the environment's flags and of the program's arguments. Each slot with a table
// has a _data slot that fills it, and Qt Test runs the checking slot once for every row. The
// functions get their input as parameters: the flag text, whether the user is root, the argument
// array and a directory used as /proc. The cases therefore need neither root rights nor a certain
// kernel setting.
class TestSandboxSwitches : public QObject
{
    Q_OBJECT
private slots:
    void weakens_data();
    void weakens();
    void flagsOfANormalUser_data();
    void flagsOfANormalUser();
    void flagsOfRoot();
    void argumentsDropped();
    void userNamespaces_data();
    void userNamespaces();
};

void TestSandboxSwitches::weakens_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("weakens");
    QTest::newRow("no sandbox") << QByteArray("--no-sandbox") << true;
    QTest::newRow("with a value") << QByteArray("--no-sandbox=1") << true;
    // The name ends at the first "=", so an empty value still leaves the full switch name to
    // match.
    QTest::newRow("with an empty value") << QByteArray("--no-sandbox=") << true;
    QTest::newRow("one dash") << QByteArray("-no-sandbox") << true;
    QTest::newRow("setuid sandbox") << QByteArray("--disable-setuid-sandbox") << true;
    QTest::newRow("namespace sandbox") << QByteArray("--disable-namespace-sandbox") << true;
    QTest::newRow("seccomp") << QByteArray("--disable-seccomp-filter-sandbox") << true;
    QTest::newRow("GPU sandbox") << QByteArray("--disable-gpu-sandbox") << true;
    QTest::newRow("zygote sandbox") << QByteArray("--no-zygote-sandbox") << true;
    QTest::newRow("no zygote") << QByteArray("--no-zygote") << true;
    QTest::newRow("single process") << QByteArray("--single-process") << true;
    QTest::newRow("GPU in process") << QByteArray("--in-process-gpu") << true;
    QTest::newRow("other switch") << QByteArray("--disable-gpu") << false;
    // Names are compared whole: a match on the beginning alone would wrongly count this one, and
    // "--disable-gpu" must not be taken for "--disable-gpu-sandbox".
    QTest::newRow("a longer name") << QByteArray("--no-sandbox-please") << false;
    QTest::newRow("not a switch") << QByteArray("no-sandbox") << false;
    QTest::newRow("value only") << QByteArray("--lang=no-sandbox") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSandboxSwitches::weakens()
{
    QFETCH(QByteArray, argument);
    QFETCH(bool, weakens);
    QCOMPARE(sandboxswitches::weakensSandbox(argument), weakens);
}

void TestSandboxSwitches::flagsOfANormalUser_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("offscreen");
    QTest::addColumn<QByteArrayList>("flags");
    QTest::newRow("nothing") << QByteArray() << false << QByteArrayList {};
    QTest::newRow("another spelling") << QByteArray("--no-sandbox=1") << false << QByteArrayList {};
    // The double space must not yield an empty flag, and the flags that stay keep their order.
    QTest::newRow("among others") << QByteArray("--lang=de  --disable-setuid-sandbox -single-process --foo")
                                  << false << QByteArrayList {"--lang=de", "--foo"};
    QTest::newRow("tab between") << QByteArray("--foo\t--no-sandbox") << false << QByteArrayList {"--foo"};
    // The weakening switch goes and "--disable-gpu" comes in because of offscreen, so one flag
    // remains, but a different one.
    QTest::newRow("offscreen") << QByteArray("--no-sandbox") << true << QByteArrayList {"--disable-gpu"};
    // The flag is added only when it is not there yet; otherwise the list would hold it twice.
    QTest::newRow("offscreen, GPU off already")
        << QByteArray("--disable-gpu") << true << QByteArrayList {"--disable-gpu"};
}

void TestSandboxSwitches::flagsOfANormalUser()
{
    QFETCH(QByteArray, environment);
    QFETCH(bool, offscreen);
    QFETCH(QByteArrayList, flags);
    // The second argument says whether the user is root; flagsOfRoot() passes true there.
    QCOMPARE(sandboxswitches::chromiumFlags(environment, false, offscreen), flags);
}

void TestSandboxSwitches::flagsOfRoot()
{
    // Root cannot start the sandbox: what the environment says stays.
    QCOMPARE(sandboxswitches::chromiumFlags("--no-sandbox --foo", true, false),
        (QByteArrayList {"--no-sandbox", "--foo"}));
}

void TestSandboxSwitches::argumentsDropped()
{
    // The array below points into these byte arrays, so the list must outlive it and must not
    // change once the pointers are taken.
    QByteArrayList storage {
        "tallywick", "--webEngineArgs", "--no-sandbox=1", "--lang=de", "-single-process", "x"};
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    // As in main(), a null pointer ends the array but is not counted: the call gets 6, not 7.
    argv.push_back(nullptr);
    const int argc = sandboxswitches::dropWeakeningArguments(int(storage.size()), argv.data());
    // Six arguments less "--no-sandbox=1" and "-single-process" leave four.
    QCOMPARE(argc, 4);
    QCOMPARE(QByteArray(argv[0]), QByteArray("tallywick"));
    QCOMPARE(QByteArray(argv[1]), QByteArray("--webEngineArgs"));
    QCOMPARE(QByteArray(argv[2]), QByteArray("--lang=de"));
    QCOMPARE(QByteArray(argv[3]), QByteArray("x"));
    // The closing null has to move up with the arguments, so that argv[argc] is null again.
    QCOMPARE(argv[4], nullptr);
}

void TestSandboxSwitches::userNamespaces_data()
{
    QTest::addColumn<QStringList>("settings"); // file=value under sys/
    QTest::addColumn<bool>("offered");
    // Missing files count as no objection, as a kernel without these settings has no such files.
    QTest::newRow("nothing said") << QStringList {} << true;
    QTest::newRow("allowed") << QStringList {u"kernel/unprivileged_userns_clone=1"_s,
        u"user/max_user_namespaces=63000"_s}
                             << true;
    QTest::newRow("Debian switch off") << QStringList {u"kernel/unprivileged_userns_clone=0"_s} << false;
    QTest::newRow("limit of none") << QStringList {u"user/max_user_namespaces=0"_s} << false;
    QTest::newRow("AppArmor restriction")
        << QStringList {u"kernel/apparmor_restrict_unprivileged_userns=1"_s} << false;
}

void TestSandboxSwitches::userNamespaces()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, offered);
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    for (const QString &s : settings) {
        // The text before the first "=" is the path under sys/, the rest is the value:
        // "user/max_user_namespaces=0" writes "0" to sys/user/max_user_namespaces.
        const QString file = proc.filePath(u"sys/"_s + s.section(u'=', 0, 0));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The value ends in a newline, as it does in the kernel's own files. The file is closed at
        // the end of each round, so the text is on disk before the check reads it.
        f.write(s.section(u'=', 1).toUtf8() + '\n');
    }
    QCOMPARE(sandboxswitches::kernelOffersUserNamespaces(proc.path()), offered);
}

QTEST_GUILESS_MAIN(TestSandboxSwitches)
#include "tst_sandboxswitches.moc"
