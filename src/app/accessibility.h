// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>

class QTreeView;

// What a screen reader is told beyond what the widgets say of themselves.
namespace accessibility {

// Gives a widget of one of this program's own classes (a tab, a group) the role it is announced with;
// set before anything asks for the widget's accessible interface, so first in its constructor.
void setRole(QWidget *widget, QAccessible::Role role);

// Tells assistive technology that the object's name (a window's title, a page's caption) is new, so a
// screen reader says it without being asked.
void announceName(QObject *object);

// Keeps one interface for each cell of `view` until its rows change, where Qt's own makes a new one each
// time a screen reader asks for a cell and keeps them all. Every tree view of the program has it.
void keepCellInterfaces(QTreeView *view);

// Gives each column header of `view` a press action that calls `sort` with its column, as a click on
// the header does (Qt's own table headers have no action). Keeps the cells' interfaces as above.
void addHeaderSortActions(QTreeView *view, std::function<void(int column)> sort);

} // namespace accessibility

// Controls that belong together (the category buttons), as one named group.
class AccessibleGroup : public QWidget
{
    Q_OBJECT
public:
    explicit AccessibleGroup(const QString &name, QWidget *parent = nullptr);
};
