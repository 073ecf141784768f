// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QPointer>
#include <QTreeView>
#include <QVariant>

namespace accessibility {
namespace {

// The dynamic property that carries the role from setRole() to roleFactory(); a widget without it
// gets no interface from the factory.
constexpr char kRoleProperty[] = "tallywickAccessibleRole";

// Only for the class the widget is: Qt's own classes keep their own interfaces.
QAccessibleInterface *roleFactory(const QString &key, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Qt asks its factories with the object's own class name first and then with those of its base
    // classes. An AccessibleGroup is answered under "AccessibleGroup" and not under "QWidget";
    // null lets Qt go on searching.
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
    // Takes a copy of `sort`, so a section can still call it independently of the object that made
    // the section.
    HeaderSection(QTreeView *view, int column, const std::function<void(int)> &sort)
        : m_view(view)
        , m_column(column)
        , m_sort(sort)
    {
    }

    bool isValid() const override
    {
        // The view may be gone (the QPointer is then null), and the model may have lost columns
        // since the section was made. text(), rect(), state() and doAction() ask this before they
        // touch the view.
        return m_view && m_view->model() && m_column < m_view->model()->columnCount();
    }
    QObject *object() const override { return nullptr; }
    // Found through Qt's cache, where SortableHeaders stands for the view, so the parent is the
    // wrapper and not Qt's own interface behind it.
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
        // The viewport position already takes scrolling into account: a section that starts at 100
        // in a header scrolled by 30 gets x = 70. It is relative to the header's viewport, so that
        // is the widget that maps it to the screen.
        const QRect local(
            header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column), header->height());
        return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // The order matters: with the view gone, isValid() is false and the header is not asked
        // for.
        s.invisible = !isValid() || m_view->header()->isSectionHidden(m_column);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the action interface is a second base class at another
        // address; a plain `this` turned into void * would point to the wrong part of the object.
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

// Qt's own interface of a table view, with header sections of the kind above in place of its own.
class SortableHeaders : public QAccessibleInterface
{
public:
    // `table` is Qt's interface for `view`, and this object takes it over. Its id is kept because
    // Qt deletes registered interfaces by id.
    SortableHeaders(QAccessibleInterface *table, QTreeView *view, std::function<void(int)> sort)
        : m_table(table)
        , m_tableId(QAccessible::uniqueId(table))
        , m_view(view)
        , m_sort(std::move(sort))
    {
    }
    ~SortableHeaders() override
    {
        // Sections answer null for object(), so no widget's end removes them from Qt's cache; they
        // have to be deleted here, as does Qt's table interface that this one replaced.
        for (QAccessible::Id id : std::as_const(m_sectionIds))
            QAccessible::deleteAccessibleInterface(id);
        QAccessible::deleteAccessibleInterface(m_tableId);
    }
    SortableHeaders(const SortableHeaders &) = delete;
    SortableHeaders &operator=(const SortableHeaders &) = delete;

    // The view is tested first, so that the wrapped interface is not asked once the view is gone.
    bool isValid() const override { return m_view && m_table->isValid(); }
    QObject *object() const override { return m_table->object(); }
    QWindow *window() const override { return m_table->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        return m_table->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_table->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return section(m_table->childAt(x, y)); }
    QAccessibleInterface *parent() const override { return m_table->parent(); }
    QAccessibleInterface *child(int index) const override
    {
        // Column headers are the first children: with 4 columns, indexes 0 to 3 are our sections
        // and index 4 goes to Qt's interface. Under a hidden header columns() is 0 and every index
        // goes there.
        return index >= 0 && index < columns() ? sectionAt(index) : m_table->child(index);
    }
    int childCount() const override { return m_table->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A section's place in the list is its column and also its child index. Qt's interface
        // does not know our sections, so they must be looked for before it is asked.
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
    void *interface_cast(QAccessible::InterfaceType type) override { return m_table->interface_cast(type); }

private:
    int columns() const
    {
        return m_view && m_view->model() && !m_view->header()->isHidden() ? m_view->model()->columnCount()
                                                                          : 0;
    }
    // The section for a child of Qt's interface that is a column header.
    QAccessibleInterface *section(QAccessibleInterface *child) const
    {
        if (!child || child->role() != QAccessible::ColumnHeader)
            return child;
        // Qt's header cell is exchanged for ours by its index; cells and other children pass
        // through unchanged.
        const int index = m_table->indexOfChild(child);
        return index >= 0 && index < columns() ? sectionAt(index) : child;
    }
    QAccessibleInterface *sectionAt(int column) const
    {
        // Sections are made on demand and without gaps, so that place and column agree: a first
        // request for column 2 makes 0, 1 and 2. They are kept, so a later request gets the same
        // object and id.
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
    // Mutable because the const queries child() and childAt() fill both lists through sectionAt().
    mutable QList<HeaderSection *> m_sections;
    mutable QList<QAccessible::Id> m_sectionIds;
};

} // namespace

void addHeaderSortActions(QTreeView *view, std::function<void(int column)> sort)
{
    // Qt keeps one interface per object: the view's own is made now and put behind ours, which takes
    // its place in that cache. A Qt built for debugging refuses a second interface for one object, so
    // there the headers keep Qt's own (the sort key and the header's menu still sort).
    if (QLibraryInfo::isDebugBuild())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    if (!table)
        return;
    // Qt files an interface under its object(), which for the wrapper is the view, so later
    // queries for the view find the wrapper. Qt's cache owns it from here on.
    QAccessible::registerAccessibleInterface(new SortableHeaders(table, view, std::move(sort)));
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    // The static's initializer runs once, so the factory is installed a single time however many
    // widgets get a role.
    static const bool installed = [] {
        QAccessible::installFactory(&roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
}

void announceName(QObject *object)
{
    QAccessibleEvent event(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace accessibility

AccessibleGroup::AccessibleGroup(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    // The role goes before the name: setting a name sends an accessibility event, which can make
    // Qt create the widget's interface and keep it.
    accessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(name);
}
