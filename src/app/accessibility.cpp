// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QPointer>
#include <QTreeView>
#include <QVariant>

#include <memory>

namespace accessibility {
namespace {

// Gives widgets the accessibility details that Qt does not supply by itself: roles chosen per
// widget, name change events, and a wrapper around a tree view's own interface. The wrapper takes
// the place of Qt's interface in Qt's cache and passes most calls through to it, but calls that
// yield cells go through a store keyed by child index, which is emptied when the model's structure
// changes. Once a sort function is given, the wrapper also answers for the column headers with
// objects of its own whose press action calls that function. Roles travel separately, as a widget
// property that the factory reads when Qt first builds the interface.
constexpr char kRoleProperty[] = "tallywickAccessibleRole";

// Only for the class the widget is: Qt's own classes keep their own interfaces.
QAccessibleInterface *roleFactory(const QString &key, QObject *object)
{
    // Qt tries a widget's class name first and then the names of its base classes. A null result
    // lets that search go on, so a widget without the role property ends up with the interface Qt
    // would have given it anyway.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || key != QLatin1StringView(widget->metaObject()->className()))
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

// A column header with a press action; it is drawn by the view's header.
class HeaderSection : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The section holds the view weakly and keeps its own copy of the sort function. The column is
    // the model's logical one, so it stays the same when the user drags columns into another
    // order.
    HeaderSection(QTreeView *view, int column, const std::function<void(int)> &sort)
        : m_view(view)
        , m_column(column)
        , m_sort(sort)
    {
    }

    // The view may be destroyed, lose its model or get fewer columns while a screen reader still
    // holds this section. The methods below that reach into the view test this first, and the
    // order of the terms keeps a null view or model from being followed.
    bool isValid() const override
    {
        return m_view && m_view->model() && m_column < m_view->model()->columnCount();
    }
    // A section has no QObject of its own, so Qt cannot find it by object; it is reached through
    // the table and owned by its registered id.
    QObject *object() const override { return nullptr; }
    // The view's cached interface is the wrapper, so this leads back to the table that lists the
    // section as a child.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView *header = m_view->header();
        // The position is relative to the header's viewport and already counts scrolling and
        // reordering. A section at 120, 80 wide, in a header 24 high whose viewport starts at
        // (100, 200) on screen gives a rectangle at (220, 200) of 80 by 24.
        const QRect local(
            header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column), header->height());
        return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // The validity test must stand first: it short-circuits before the header of a missing
        // view is touched.
        s.invisible = !isValid() || m_view->header()->isSectionHidden(m_column);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast has to come before the conversion to void pointer. The action interface is the
        // second base class, so its address differs from that of the object, and the caller casts
        // the result straight back to that type.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QString localizedActionDescription(const QString &action) const override
    {
        return action == pressAction() ? QStringLiteral("Sorts the table by this column") : QString();
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && isValid())
            m_sort(m_column);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QTreeView> m_view;
    int m_column;
    std::function<void(int)> m_sort;
};

// Qt's own interface of a tree view, with two mends. Each child's interface is made once and kept until
// the rows change: Qt's makes a new one each time it is asked for a cell and keeps every one until the
// program ends, so a screen reader walking a table made the window grow by every cell it read. And, once
// given a sort, header sections of the kind above in place of its own.
class TreeTable : public QAccessibleInterface, public QAccessibleTableInterface
{
public:
    // Takes over Qt's interface for the view. Its id is kept because the destructor deletes it
    // through Qt's cache, which owns registered interfaces. The model is noted at once so that its
    // changes are heard from the start.
    TreeTable(QAccessibleInterface *table, QTreeView *view)
        : m_table(table)
        , m_tableId(QAccessible::uniqueId(table))
        , m_view(view)
    {
        noteModel();
    }
    ~TreeTable() override
    {
        // The cells go first and Qt's table interface, which made them, goes last. The sections
        // are deleted by id as well, since the list of pointers does not own them.
        forgetChildren();
        for (QAccessible::Id id : std::as_const(m_sectionIds))
            QAccessible::deleteAccessibleInterface(id);
        QAccessible::deleteAccessibleInterface(m_tableId);
    }
    TreeTable(const TreeTable &) = delete;
    TreeTable &operator=(const TreeTable &) = delete;

    void setSort(std::function<void(int)> sort) { m_sort = std::move(sort); }

    bool isValid() const override { return m_view && m_table->isValid(); }
    QObject *object() const override { return m_table->object(); }
    QWindow *window() const override { return m_table->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        return m_table->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return kept(m_table->focusChild()); }
    QAccessibleInterface *childAt(int x, int y) const override { return kept(m_table->childAt(x, y)); }
    QAccessibleInterface *parent() const override { return m_table->parent(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || !isValid())
            return nullptr;
        // While the header is shown, the first indexes are the column headers and the cells
        // follow. With 5 columns, child 3 is the header of column 3 and child 5 is the first cell.
        // Without a sort function the headers come from Qt and are kept like cells.
        if (m_sort && index < columns())
            return sectionAt(index);
        // Looking in the store before asking Qt is what stops a new interface being made on each
        // call.
        if (QAccessibleInterface *known = keptAt(index))
            return known;
        QAccessibleInterface *made = m_table->child(index);
        if (made)
            m_children.insert(index, QAccessible::uniqueId(made));
        return made;
    }
    int childCount() const override { return m_table->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Qt's interface does not know the sections made here, so they are matched by pointer
        // first. The place in the list is both the column and the child index.
        for (qsizetype c = 0; c < m_sections.size(); ++c) {
            if (m_sections.at(c) == child)
                return int(c);
        }
        return m_table->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_table->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_table->setText(t, text); }
    QRect rect() const override { return m_table->rect(); }
    QAccessible::Role role() const override { return m_table->role(); }
    QAccessible::State state() const override { return m_table->state(); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Handing out this object rather than Qt's table interface makes cell requests pass
        // through the store. It is offered only if Qt's interface has a table side, because the
        // forwarding methods below use that side without testing it.
        if (type == QAccessible::TableInterface)
            return m_table->tableInterface() ? static_cast<QAccessibleTableInterface *>(this) : nullptr;
        return m_table->interface_cast(type);
    }

    // The table as a screen reader moves through it: Qt's, with the cells kept as above.
    QAccessibleInterface *caption() const override { return table()->caption(); }
    QAccessibleInterface *summary() const override { return table()->summary(); }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return kept(table()->cellAt(row, column));
    }
    int selectedCellCount() const override { return table()->selectedCellCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells = table()->selectedCells();
        // The loop variable is a reference to the pointer, so each entry is replaced in place by
        // the interface kept for that cell. Duplicates that Qt made for this call are deleted on
        // the way.
        for (QAccessibleInterface *&cell : cells)
            cell = kept(cell);
        return cells;
    }
    QString columnDescription(int column) const override { return table()->columnDescription(column); }
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return table()->selectedColumnCount(); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override { return table()->columnCount(); }
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override { return table()->selectedColumns(); }
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override { return table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table()->isRowSelected(row); }
    bool selectRow(int row) override { return table()->selectRow(row); }
    bool selectColumn(int column) override { return table()->selectColumn(column); }
    bool unselectRow(int row) override { return table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        // The kept cells go before Qt's interface handles the change, as their indexes may no
        // longer match the table.
        forgetChildren();
        table()->modelChange(event);
    }

private:
    QAccessibleTableInterface *table() const { return m_table->tableInterface(); }
    int columns() const
    {
        // Zero when the header is hidden or there is no model. No index is then below it, so
        // children are not mistaken for header sections.
        return m_view && m_view->model() && !m_view->header()->isHidden() ? m_view->model()->columnCount()
                                                                          : 0;
    }
    // A child Qt has just made, or the one kept at its place (the new one then goes).
    QAccessibleInterface *kept(QAccessibleInterface *made) const
    {
        if (!made)
            return nullptr;
        // The index is read while the new interface still exists, since it may be deleted below.
        // One that Qt cannot place is handed back without being stored.
        const int index = m_table->indexOfChild(made);
        if (index < 0)
            return made;
        if (m_sort && made->role() == QAccessible::ColumnHeader && index < columns()) {
            // Asking for the id registers the interface if it was not yet registered, which lets
            // Qt's cache delete it. The section of our own then stands in for it.
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
            return sectionAt(index);
        }
        QAccessibleInterface *known = keptAt(index);
        if (!known) {
            m_children.insert(index, QAccessible::uniqueId(made));
            return made;
        }
        // Qt may return the very interface that is stored; deleting it then would leave the caller
        // with a dangling pointer.
        if (known != made)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        return known;
    }
    QAccessibleInterface *keptAt(int index) const
    {
        // Checking the model before the lookup keeps a cell of a replaced model from being
        // returned for the same index. An id that Qt has since dropped yields null, and the
        // callers then store a new one.
        noteModel();
        const auto at = m_children.constFind(index);
        return at != m_children.cend() ? QAccessible::accessibleInterface(*at) : nullptr;
    }
    // Whatever the rows were, their cells go once they change: every row, sort or column.
    void noteModel() const
    {
        // A view does not signal that it was given another model, so the current one is compared
        // with the last one seen at each lookup. This is const, with mutable members behind it,
        // because Qt's child and cell methods are const.
        QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
        if (model == m_model)
            return;
        forgetChildren();
        // Replacing the watch object destroys the old one and with it the connections to the
        // previous model. As this object owns the watch, the lambdas below, which capture it,
        // cannot outlive it.
        m_watch = std::make_unique<QObject>();
        m_model = model;
        if (!model)
            return;
        const auto forget = [this] { forgetChildren(); };
        QObject *watch = m_watch.get();
        QObject::connect(model, &QAbstractItemModel::modelReset, watch, forget);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, watch, forget);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, watch, forget);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, watch, forget);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, watch, forget);
        QObject::connect(model, &QAbstractItemModel::columnsInserted, watch, forget);
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, watch, forget);
        QObject::connect(model, &QAbstractItemModel::columnsMoved, watch, forget);
        QObject::connect(model, &QObject::destroyed, watch, [this] {
            forgetChildren();
            m_model = nullptr;
        });
    }
    void forgetChildren() const
    {
        // The store is emptied before anything is deleted, so a call that comes back in during a
        // deletion finds no stale ids and does not disturb this loop.
        const QHash<int, QAccessible::Id> children = std::exchange(m_children, {});
        for (QAccessible::Id id : children) {
            // Qt may have deleted an interface by itself already, so an id is looked up before
            // use.
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        }
    }
    QAccessibleInterface *sectionAt(int column) const
    {
        // Sections are made in column order up to the one asked for, which keeps list position
        // equal to column. If column 3 is the first request, sections 0 to 3 are made. They stay
        // through model changes and judge their validity at each call.
        while (m_sections.size() <= column) {
            auto *s = new HeaderSection(m_view, int(m_sections.size()), m_sort);
            m_sectionIds.append(QAccessible::registerAccessibleInterface(s));
            m_sections.append(s);
        }
        return m_sections.at(column);
    }

    QAccessibleInterface *m_table;
    QAccessible::Id m_tableId;
    QPointer<QTreeView> m_view;
    std::function<void(int)> m_sort;
    mutable QHash<int, QAccessible::Id> m_children; // by the child's index
    mutable QPointer<QAbstractItemModel> m_model;
    mutable std::unique_ptr<QObject> m_watch; // holds the connections to the model's changes
    mutable QList<HeaderSection *> m_sections;
    mutable QList<QAccessible::Id> m_sectionIds;
};

// The view's interface with the mends above, made once.
TreeTable *treeTableOf(QTreeView *view)
{
    // Qt keeps one interface per object: the view's own is made now and put behind ours, which takes
    // its place in that cache. A Qt built for debugging refuses a second interface for one object, so
    // there the view keeps Qt's own (the sort key and the header's menu still sort).
    if (QLibraryInfo::isDebugBuild())
        return nullptr;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    if (!table)
        return nullptr;
    // On a second call the cache already returns the wrapper, so it is reused and never wrapped
    // again.
    if (auto *ours = dynamic_cast<TreeTable *>(table))
        return ours;
    auto *ours = new TreeTable(table, view);
    QAccessible::registerAccessibleInterface(ours);
    return ours;
}

} // namespace

// Without a sort function the header sections remain Qt's. The wrapper is left registered with Qt,
// so its pointer is not needed here.
void keepCellInterfaces(QTreeView *view)
{
    treeTableOf(view);
}

// Works whether or not the view was wrapped before, and does nothing where no wrapper can be had.
void addHeaderSortActions(QTreeView *view, std::function<void(int column)> sort)
{
    if (TreeTable *table = treeTableOf(view))
        table->setSort(std::move(sort));
}

// Set the role before anything asks for the widget's interface: Qt caches the interface once made,
// and the factory reads the property only while making it. The static local installs the factory
// once, at the first call.
void setRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(&roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
}

// The event carries just the object and the kind of change, so the new name must be in place
// before the call; listeners read it back from the object's interface.
void announceName(QObject *object)
{
    QAccessibleEvent event(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace accessibility

AccessibleGroup::AccessibleGroup(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    // The role comes before the name because setting an accessible name sends an accessibility
    // event, and a listener may have the interface built at that moment.
    accessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(name);
}
