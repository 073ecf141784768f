// SPDX-License-Identifier: MIT
#include "shopchooser.h"

#include "app/accessibility.h"
#include "app/dailyscandialog.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

// Shows the shop in use on a button and offers the others in a menu that is built anew from the
// shop list each time it opens. Choosing, making or renaming a shop ends in a signal, and the
// chooser does not switch by itself: another shop becomes the current one only through setCurrent.
// Shops are told apart by their folder, since a name can change. Names are asked through a
// callback that may run long after the asking method has returned.
void ShopChooser::showNameDialog(
    QWidget *parent, const NameRequest &request, const std::function<void(const QString &name)> &chosen)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setObjectName(u"shopNameDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(request.caption);
    dialog->setLabelText(request.label);
    dialog->setTextValue(request.text);
    // Sent only when the dialog is accepted, so cancelling calls nothing.
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog, chosen);
    dialog->open();
}

ShopChooser::ShopChooser(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(u"shopChooser"_s);
    setAccessibleName(u"Shop"_s);
    setToolTip(u"The shop in use: its own sign-in and history. Choose another shop, or make a new one."_s);
    // A button with a frame and a menu arrow, which reads as one: the name and the arrow both open the
    // menu. A screen reader's "ShowMenu" opens it too (an instant popup has that action and does
    // nothing with it).
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::MenuButtonPopup);
    m_menu = new QMenu(this);
    m_menu->setAccessibleName(u"Shops"_s);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &ShopChooser::fillMenu);
    // showMenu does not return until the menu closes, so it waits for the event loop instead of
    // running inside the click.
    connect(
        this, &QToolButton::clicked, this, [this] { QTimer::singleShot(0, this, &QToolButton::showMenu); });
    // An item chosen without the mouse (a screen reader's "Press") closes the menu as a click does, so
    // the keyboard goes back to the window.
    connect(m_menu, &QMenu::triggered, m_menu, &QMenu::close);
}

void ShopChooser::setCurrent(const shops::Shop &shop)
{
    m_current = shop;
    showCurrent();
}

void ShopChooser::showCurrent()
{
    setText(m_current.name);
    setAccessibleDescription(u"The shop in use: %1"_s.arg(m_current.name));
}

QMenu *ShopChooser::shopMenu()
{
    // Filled here too, so a caller finds the items without opening the menu. Opening it fills it
    // again, so actions taken from an earlier call are gone by then.
    fillMenu();
    return m_menu;
}

void ShopChooser::fillMenu()
{
    m_menu->clear();
    // Without a list the menu stays empty, with no "New shop..." either.
    if (!m_list)
        return;
    // Read again so that shops made or renamed by another run show up.
    m_list->reload();
    auto *group = new QActionGroup(m_menu);
    for (const shops::Shop &shop : m_list->shops()) {
        // Another run may have renamed the shop in use.
        if (shop.folder == m_current.folder && shop.name != m_current.name) {
            m_current.name = shop.name;
            showCurrent();
        }
        QAction *action = m_menu->addAction(shop.name);
        action->setCheckable(true);
        // A click moves the mark at once, even if the switch is then refused; the next fill sets
        // it from m_current again.
        action->setChecked(shop.folder == m_current.folder);
        action->setActionGroup(group);
        // The shop is captured by value, as the list can be reloaded while the action still
        // exists.
        connect(action, &QAction::triggered, this, [this, shop] {
            if (shop.folder != m_current.folder)
                emit chosen(shop);
        });
    }
    m_menu->addSeparator();
    m_menu->addAction(u"New shop..."_s, this, &ShopChooser::newShop);
    m_menu->addAction(u"Rename..."_s, this, &ShopChooser::renameShop);
    m_menu->addSeparator();
    m_menu->addAction(u"Daily scan..."_s, this, &ShopChooser::showDailyScan);
}

void ShopChooser::newShop()
{
    // The answer comes later, when the chooser may be gone; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<ShopChooser> self(this);
    m_askName(window(),
        {u"New shop"_s,
            u"The new shop's name (letters, digits, spaces, \"-\" and \"_\"). It gets its own sign-in and "
            "history."_s,
            {}},
        [self](const QString &name) {
            if (!self || !self->m_list)
                return;
            const shops::ShopChange added = self->m_list->add(name.trimmed(), self->m_siteRootForNew);
            if (!added.ok) {
                emit self->problem(u"No shop was made: %1"_s.arg(added.errorString));
                return;
            }
            // A new shop goes out as if picked from the menu, so listeners switch to it in the
            // same way.
            emit self->chosen(added.shop);
        });
}

void ShopChooser::showDailyScan()
{
    DailyScanDialog::showFor(window(), m_list);
}

void ShopChooser::renameShop()
{
    QPointer<ShopChooser> self(this);
    // Taken when the question is asked: if shop A is being renamed and the window has moved to B
    // by the time of the answer, A is still the one renamed.
    const QString folder = m_current.folder;
    m_askName(window(),
        {u"Rename shop"_s, u"The new name of the shop \"%1\":"_s.arg(m_current.name), m_current.name},
        [self, folder](const QString &name) {
            if (!self || !self->m_list)
                return;
            const shops::ShopChange renamed = self->m_list->rename(folder, name.trimmed());
            if (!renamed.ok) {
                emit self->problem(u"The shop was not renamed: %1"_s.arg(renamed.errorString));
                return;
            }
            // Only the shop in use has its name on the button, so after such a move the caption
            // stays as it is.
            if (self->m_current.folder == folder) {
                self->m_current.name = renamed.shop.name;
                self->showCurrent();
            }
            emit self->renamed(renamed.shop);
        });
}
