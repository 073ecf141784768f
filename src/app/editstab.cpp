// SPDX-License-Identifier: MIT
#include "editstab.h"

#include "app/accessibility.h"
#include "app/panebar.h"
#include "browser/browser.h"
#include "site/siteaddress.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Stacks a pane bar over the browser view and steers the pane: an address is resolved against the
// current site root, and then either the pane navigates and opened() follows, or problem() tells
// why not.
EditsTab::EditsTab(Browser *pane, QWidget *view, const QString &siteRoot, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_siteRoot(siteRoot)
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"Edits"_s);
    view->setAccessibleName(u"Work page"_s);
    m_bar = new PaneBar(pane, u"Edits"_s, siteRoot, this);
    auto *v = new QVBoxLayout(this);
    v->addWidget(m_bar);
    v->addWidget(view, 1);
    setTabOrder(m_bar, view);
}

void EditsTab::setSiteRoot(const QString &siteRoot)
{
    // The tab and its bar each keep a root, so both change together.
    m_siteRoot = siteRoot;
    m_bar->setSiteRoot(siteRoot);
}

void EditsTab::openHome()
{
    open(homeAddress(m_siteRoot), u"The account's home page was not opened: "_s);
}

void EditsTab::open(const QString &address, const QString &refusal)
{
    const SiteAddress onSite = resolveOnSite(m_siteRoot, address);
    // The pane stays on its page when an address is refused.
    if (!onSite.ok()) {
        emit problem(refusal + onSite.errorString);
        return;
    }
    m_pane->navigate(onSite.address);
    emit opened();
}
