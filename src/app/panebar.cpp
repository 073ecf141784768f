// SPDX-License-Identifier: MIT
#include "panebar.h"

#include "browser/browser.h"
#include "site/siteaddress.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Puts a row of step buttons and a read-only address line above a browser pane and keeps both in
// step with it. A click goes straight to the pane, as a step or, for Home, as a navigation to the
// address made from the stored site root. The click itself changes nothing on the bar. The pane's
// signals and the reading flag lead to showState, which works out every button and the address
// afresh.
QToolButton *barButton(const QString &name, const QString &caption, const QString &what,
    const QKeySequence &key, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A button's own key: it works while its pane is shown and the button is on.
    b->setShortcut(key);
    b->setToolTip(u"%1 (%2)"_s.arg(what, key.toString(QKeySequence::NativeText)));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

PaneBar::PaneBar(Browser *pane, const QString &paneName, const QString &siteRoot, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_siteRoot(siteRoot)
{
    m_back = barButton(u"cmdBack"_s, u"Back"_s, u"The page before this one"_s, backKey(), this);
    m_forward = barButton(u"cmdForward"_s, u"Forward"_s, u"The page after this one"_s, forwardKey(), this);
    m_reload = barButton(u"cmdReload"_s, u"Reload"_s, u"Load this page again"_s, reloadKey(), this);
    m_home = barButton(
        u"cmdHome"_s, u"Home"_s, u"Your account's home page on the shop's site"_s, homeKey(), this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(u"txtAddress"_s);
    m_address->setReadOnly(true);
    m_address->setAccessibleName(u"Address of the %1 page"_s.arg(paneName));
    m_address->setToolTip(u"The address the pane shows: select it to copy it"_s);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_reload);
    row->addWidget(m_home);
    row->addWidget(m_address, 1);

    connect(m_back, &QToolButton::clicked, this, [this] { m_pane->takeStep(Browser::Step::Back); });
    connect(m_forward, &QToolButton::clicked, this, [this] { m_pane->takeStep(Browser::Step::Forward); });
    connect(m_reload, &QToolButton::clicked, this, [this] { m_pane->takeStep(Browser::Step::Reload); });
    connect(m_home, &QToolButton::clicked, this, &PaneBar::goHome);
    connect(m_pane, &Browser::historyChanged, this, &PaneBar::showState);
    connect(m_pane, &Browser::documentComplete, this, &PaneBar::showState);
    // The signals tell only of later changes, so the first state is read from the pane here.
    showState();
}

void PaneBar::setReadByTool(bool reading)
{
    m_reading = reading;
    // The pane sends no signal for this flag, so the buttons are brought up to date here.
    showState();
}

QString PaneBar::address() const
{
    return m_address->text();
}

void PaneBar::goHome()
{
    // A disabled button stops only clicks. This slot is public, so it checks the flag itself.
    if (!m_reading)
        m_pane->navigate(homeAddress(m_siteRoot));
}

void PaneBar::showState()
{
    m_back->setEnabled(!m_reading && m_pane->canTake(Browser::Step::Back));
    m_forward->setEnabled(!m_reading && m_pane->canTake(Browser::Step::Forward));
    m_reload->setEnabled(!m_reading && m_pane->canTake(Browser::Step::Reload));
    m_home->setEnabled(!m_reading);
    const QString shown = m_pane->shownAddress();
    // setText drops the selection, so an unchanged address is left alone: text the user has
    // selected to copy survives a history signal.
    if (m_address->text() != shown) {
        m_address->setText(shown);
        // setText leaves the cursor at the end, which would show only the tail of a long address.
        m_address->setCursorPosition(0);
    }
}
