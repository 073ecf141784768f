// SPDX-License-Identifier: MIT
#include "redbubbletab.h"

#include "app/design.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QRadioButton *option(const QString &name, const QString &caption)
{
    auto *o = new QRadioButton(caption);
    o->setObjectName(name);
    return o;
}

} // namespace

RedBubbleTab::RedBubbleTab(QWidget *pane, QWidget *parent)
    : QWidget(parent)
{
    cmdGO = design::button(u"cmdGO"_s, u"START"_s, this);
    chkIncludePrivate = new QCheckBox(u"Include Private Works"_s);
    chkIncludePrivate->setObjectName(u"chkIncludePrivate"_s);

    optArt = option(u"optArt"_s, u"Art"_s);
    optClothing = option(u"optClothing"_s, u"Clothing"_s);
    optCalendar = option(u"optCalendar"_s, u"Calendars"_s);
    optWriting = option(u"optWriting"_s, u"Writing"_s);
    m_categories = new QButtonGroup(this);
    m_categories->addButton(optArt, int(Category::Art));
    m_categories->addButton(optClothing, int(Category::Clothing));
    m_categories->addButton(optCalendar, int(Category::Calendars));
    m_categories->addButton(optWriting, int(Category::Writing));
    optArt->setChecked(true);

    auto *row = new QHBoxLayout;
    row->addWidget(cmdGO);
    design::addGap(row, u"cmdGO-chkIncludePrivate", this);
    row->addWidget(chkIncludePrivate);
    design::addGap(row, u"chkIncludePrivate-optArt", this);
    for (QRadioButton *o : {optArt, optClothing, optCalendar, optWriting})
        row->addWidget(o);
    row->addStretch(1);

    auto *v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(pane, 1);

    connect(cmdGO, &QPushButton::clicked, this, &RedBubbleTab::startClicked);
    connect(chkIncludePrivate, &QCheckBox::toggled, this, &RedBubbleTab::includePrivateToggled);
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
