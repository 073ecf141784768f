// SPDX-License-Identifier: MIT
#include "debuggingtab.h"

#include "app/accessibility.h"
#include "app/design.h"
#include "scan/linelist.h"

#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Shows the given line list in a read-only tree view that fills the tab; the view follows the
// model's own signals, so nothing here has to refresh it.
DebuggingTab::DebuggingTab(LineList *lines, QWidget *parent)
    : QWidget(parent)
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"Debugging"_s);
    lvList = new QTreeView(this);
    lvList->setObjectName(u"lvList"_s);
    lvList->setAccessibleName(u"Lines of the last page read"_s);
    lvList->setModel(lines);
    lvList->setRootIsDecorated(false);
    lvList->setUniformRowHeights(true);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->header()->setSectionsClickable(false);
    accessibility::keepCellInterfaces(lvList);
    // Comes after setModel(), since a header without a model has no section to resize; 1440 twips
    // give 96 pixels at 96 dpi.
    lvList->header()->resizeSection(0, design::twipsToPixels(this, design::widthTwips(u"lvList.0")));
    auto *v = new QVBoxLayout(this);
    v->addWidget(lvList, 1);
}
