#pragma once

// What the end-to-end tests of the window share: the sign-in a person does in the pane, and a main()
// that prepares the engine before the application is made.

#include "browser/webengineenvironment.h"

#include <QApplication>
#include <QString>
#include <QTest>

// Types the sample market's demo values into its sign-in form and sends it, as a person would.
inline QString signInScript(bool rememberMe)
{
    return QStringLiteral("document.getElementById('user').value = 'demo';"
                          "document.getElementById('password').value = 'demo';"
                          "document.getElementById('remember_me').checked = %1;"
                          "document.getElementById('signin').submit();")
        .arg(rememberMe ? QStringLiteral("true") : QStringLiteral("false"));
}

#define TALLYWICK_WEBENGINE_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        prepareWebEngineEnvironment(argc, argv);                                                             \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                          \
        QApplication app(argc, argv);                                                                        \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
