// SPDX-License-Identifier: MIT
#pragma once

#include "browser/panedownloads.h"

#include <QFrame>
#include <QKeySequence>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

// The bar under the tabs, above the status bar, that tells where a file downloaded in a pane landed, or
// why it did not, and offers to import a sales report at once. It never waits for an answer: the window
// goes on while it stands, and a new download replaces what it says. A screen reader hears each new text;
// Import has a key that works from anywhere in the window.
class DownloadBar : public QFrame
{
    Q_OBJECT
public:
    static QKeySequence importKey() { return QKeySequence(Qt::CTRL | Qt::Key_I); }

    explicit DownloadBar(QWidget *parent = nullptr);

    // Whether a sales report downloaded in a pane goes into the history without asking; remembered in
    // the tool's settings once chosen with "Import".
    static bool importsWithoutAsking();
    static void setImportsWithoutAsking(bool without);

    // Tells what became of `download`; `offerImport`: it is a sales report the history can take.
    // Reports offered and not yet imported or dismissed are imported together.
    void showDownload(const PaneDownload &download, bool offerImport);
    // Shows `text` alone.
    void showText(const QString &text);
    // After an import without asking: says so, and offers to ask again from now on.
    void offerAskingAgain(const PaneDownload &download);

    // Hides the bar and forgets the reports it offered (they stay in the download folder).
    void dismiss();

    QString text() const;
    QStringList offered() const { return m_offered; }
    QPushButton *importButton() const { return m_import; }
    QCheckBox *alwaysBox() const { return m_always; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *askAgainButton() const { return m_askAgain; }

signals:
    // "Import" was pressed for these reports.
    void importRequested(const QStringList &paths);

private:
    void say(const QString &text);

    QLabel *m_text = nullptr;
    QPushButton *m_import = nullptr;
    QCheckBox *m_always = nullptr;
    QPushButton *m_askAgain = nullptr;
    QPushButton *m_close = nullptr;
    QStringList m_offered;
};
