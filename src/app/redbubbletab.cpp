// SPDX-License-Identifier: MIT
#include "redbubbletab.h"

#include "app/accessibility.h"
#include "app/design.h"
#include "app/panebar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds the tab's controls above the browser view and turns their use into signals; the scan
// itself is started by whoever listens to startClicked. The button group holds the chosen
// category: its ids are the Category values, so category() only casts the checked id back. The two
// getters read the widgets directly, and no second copy of the choices is kept.
QRadioButton *option(const QString &name, const QString &caption, QWidget *group)
{
    auto *o = new QRadioButton(caption, group);
    o->setObjectName(name);
    return o;
}

} // namespace

RedBubbleTab::RedBubbleTab(Browser *pane, QWidget *view, const QString &siteRoot, QWidget *parent)
    : QWidget(parent)
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"RedBubble"_s);
    cmdGO = design::button(u"cmdGO"_s, u"START"_s, this);
    cmdGO->setToolTip(u"Read every page of the chosen category into the table (%1)"_s.arg(
        startKey().toString(QKeySequence::NativeText)));
    // Made without a parent, as the category group is: the tab becomes their parent once the row
    // joins its layout below.
    chkIncludePrivate = new QCheckBox(u"Include Private Works"_s);
    chkIncludePrivate->setObjectName(u"chkIncludePrivate"_s);

    // The four categories, one group a screen reader names; laid out as if they sat in the row itself.
    auto *group = new AccessibleGroup(u"Category"_s);
    optArt = option(u"optArt"_s, u"Art"_s, group);
    optClothing = option(u"optClothing"_s, u"Clothing"_s, group);
    optCalendar = option(u"optCalendar"_s, u"Calendars"_s, group);
    optWriting = option(u"optWriting"_s, u"Writing"_s, group);
    // The group is exclusive by default, so checking one category unchecks the one before.
    m_categories = new QButtonGroup(this);
    m_categories->addButton(optArt, int(Category::Art));
    m_categories->addButton(optClothing, int(Category::Clothing));
    m_categories->addButton(optCalendar, int(Category::Calendars));
    m_categories->addButton(optWriting, int(Category::Writing));
    // Checked before the signals are connected, so this first choice is not told as
    // categoryChosen. It also means checkedId() has a category to return from the start, not -1.
    optArt->setChecked(true);
    auto *options = new QHBoxLayout(group);
    options->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton *o : {optArt, optClothing, optCalendar, optWriting})
        options->addWidget(o);

    auto *row = new QHBoxLayout;
    row->addWidget(cmdGO);
    design::addGap(row, u"cmdGO-chkIncludePrivate", this);
    row->addWidget(chkIncludePrivate);
    design::addGap(row, u"chkIncludePrivate-optArt", this);
    row->addWidget(group);
    row->addStretch(1);

    m_bar = new PaneBar(pane, u"RedBubble"_s, siteRoot, this);
    auto *v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(m_bar);
    v->addWidget(view, 1);
    view->setAccessibleName(u"Redbubble page"_s);

    // Each call puts its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(cmdGO, chkIncludePrivate);
    setTabOrder(chkIncludePrivate, optArt);
    setTabOrder(optArt, optClothing);
    setTabOrder(optClothing, optCalendar);
    setTabOrder(optCalendar, optWriting);
    setTabOrder(optWriting, m_bar);
    setTabOrder(m_bar, view);

    connect(cmdGO, &QPushButton::clicked, this, &RedBubbleTab::startClicked);
    connect(chkIncludePrivate, &QCheckBox::toggled, this, &RedBubbleTab::includePrivateToggled);
    // One change toggles two buttons. Going from Art to Clothing reports Art as off and Clothing
    // as on, and only the second is passed on, so listeners hear one categoryChosen.
    connect(m_categories, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit categoryChosen(Category(id));
    });
}

Category RedBubbleTab::category() const
{
    return Category(m_categories->checkedId());
}

bool RedBubbleTab::includePrivate() const
{
    return chkIncludePrivate->isChecked();
}

void RedBubbleTab::setStartEnabled(bool enabled)
{
    cmdGO->setEnabled(enabled);
}

void RedBubbleTab::pressStart()
{
    // Goes through the button, so this ends in the same startClicked signal as a click with the
    // mouse.
    if (cmdGO->isEnabled())
        cmdGO->click();
}
