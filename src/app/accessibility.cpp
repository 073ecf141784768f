// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>

namespace accessibility {
namespace {

constexpr char kRoleProperty[] = "tallywickAccessibleRole";

// Only for the class the widget is: Qt's own classes keep their own interfaces.
QAccessibleInterface *roleFactory(const QString &key, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || key != QLatin1StringView(widget->metaObject()->className()))
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void setRole(QWidget *widget, QAccessible::Role role)
{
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
    accessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(name);
}
