// SPDX-License-Identifier: MIT
#include "downloadbar.h"

#include "app/accessibility.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

// Keeps a list of offered sales reports and shows a message with the buttons that fit it.
// showDownload() adds to the list, Import empties it into one importRequested signal, and
// dismiss() empties it without a signal. The list outlasts a change of message, so each method
// that shows the bar sets the visibility of Import and its check box from whether the list is
// empty. The choice to import without asking lives in the settings, not in the bar.
DownloadBar::DownloadBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"downloadBar"_s);
    // A part of the window that tells what happened, not a frame of its own.
    accessibility::setRole(this, QAccessible::StatusBar);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(u"Downloads in the panes"_s);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText); // names come from pages
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_import = new QPushButton(u"Import"_s, this);
    m_import->setObjectName(u"cmdImportDownload"_s);
    m_import->setToolTip(
        u"Take the downloaded sales report into the history; the Earnings tab shows it (%1)"_s.arg(
            importKey().toString(QKeySequence::NativeText)));
    // From wherever the focus is, while Import is there to press.
    m_import->setShortcut(importKey());
    m_always = new QCheckBox(u"Always import sales reports without asking"_s, this);
    m_always->setToolTip(u"Chosen with Import: from then on a sales report downloaded in a pane is imported "
                         "as soon as it is saved"_s);
    m_askAgain = new QPushButton(u"Ask Before Importing"_s, this);
    m_askAgain->setObjectName(u"cmdAskBeforeImporting"_s);
    m_askAgain->setToolTip(u"From now on a sales report downloaded in a pane is offered for import first"_s);
    m_close = new QPushButton(u"Close"_s, this);
    m_close->setObjectName(u"cmdCloseDownloadBar"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->addWidget(m_text, 1);
    row->addWidget(m_import);
    row->addWidget(m_always);
    row->addWidget(m_askAgain);
    row->addWidget(m_close);
    // Hidden on its own as well as with the bar: a child hidden explicitly stays hidden when its
    // parent is shown, so only offerAskingAgain() brings it up.
    m_askAgain->hide();
    hide();

    connect(m_askAgain, &QPushButton::clicked, this, [this] {
        setImportsWithoutAsking(false);
        m_askAgain->hide();
        say(u"A sales report downloaded in a pane will be offered for import before it goes in."_s);
    });

    // The tick counts only here: ticking the box and then pressing Close saves nothing, and
    // importing with the box clear leaves the setting as it was.
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_always->isChecked())
            setImportsWithoutAsking(true);
        // The list is copied and cleared, and the bar hidden, before the signal goes out, so a
        // slot that shows the bar again starts without these reports and is not hidden afterwards.
        const QStringList paths = m_offered;
        m_offered.clear();
        m_import->hide();
        m_always->hide();
        // What became of them is told on the Earnings tab, once.
        hide();
        if (!paths.isEmpty())
            emit importRequested(paths);
    });
    connect(m_close, &QPushButton::clicked, this, &DownloadBar::dismiss);
}

// Forgetting the paths matters as much as hiding: otherwise the next download would show the bar
// with these reports still waiting.
void DownloadBar::dismiss()
{
    m_offered.clear();
    hide();
}

// Read from the settings at each call, so a change made in the bar holds for the very next
// download.
bool DownloadBar::importsWithoutAsking()
{
    return Settings::instance().value(Settings::Key::ImportSalesReportsWithoutAsking).toBool();
}

void DownloadBar::setImportsWithoutAsking(bool without)
{
    Settings::instance().setValue(Settings::Key::ImportSalesReportsWithoutAsking, without);
}

void DownloadBar::offerAskingAgain(const PaneDownload &download)
{
    // Reports offered earlier and still waiting keep their Import button beside the one to ask
    // again.
    m_import->setVisible(!m_offered.isEmpty());
    m_always->setVisible(!m_offered.isEmpty());
    say(download.message()
        + u" It is a sales report and went into the history: the Earnings tab shows it."_s);
    m_askAgain->show();
    show();
}

void DownloadBar::say(const QString &text)
{
    // The new text is set first, so that it is what gets announced.
    m_text->setText(text);
    accessibility::announceName(m_text);
}

void DownloadBar::showDownload(const PaneDownload &download, bool offerImport)
{
    // The offer to ask again belongs to the message of an unasked import, so any other message
    // takes it away.
    m_askAgain->hide();
    QString text = download.message();
    // A path already waiting is not added twice: the same file offered again leaves the count, and
    // what Import hands over, unchanged.
    if (offerImport && !m_offered.contains(download.path))
        m_offered.append(download.path);
    if (!m_offered.isEmpty()) {
        text += m_offered.size() == 1
            ? u" It is a sales report: import it into the history?"_s
            : u" %1 sales reports are waiting: import them into the history?"_s.arg(m_offered.size());
    }
    say(text);
    m_import->setVisible(!m_offered.isEmpty());
    m_always->setVisible(!m_offered.isEmpty());
    // Each new download clears the tick, so the lasting choice has to be made afresh for the offer
    // now on show.
    m_always->setChecked(false);
    show();
}

// Leaves waiting reports in the list and the tick as it is; only the message changes.
void DownloadBar::showText(const QString &text)
{
    m_askAgain->hide();
    say(text);
    m_import->setVisible(!m_offered.isEmpty());
    m_always->setVisible(!m_offered.isEmpty());
    show();
}

QString DownloadBar::text() const
{
    return m_text->text();
}
