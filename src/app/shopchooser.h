// SPDX-License-Identifier: MIT
#pragma once

#include "shops/shoplist.h"

#include <QString>
#include <QToolButton>

#include <functional>

class QActionGroup;
class QMenu;

// What the name dialog of "New shop..." and "Rename..." is asked to show.
struct NameRequest
{
    QString caption;
    QString label;
    QString text; // the name it starts with
};

// The shop chooser in the status bar: the name of the shop in use, and a menu of every shop with
// "New shop..." and "Rename...". It changes the list of shops itself (a new shop is on the site the
// window is on); which shop the window shows is the window's to decide, when chosen() asks for one.
class ShopChooser : public QToolButton
{
    Q_OBJECT
public:
    // Shows the dialog without waiting for it (no nested event loop) and calls `chosen` with the name
    // typed; a cancelled dialog calls nothing.
    using AskName = std::function<void(
        QWidget *parent, const NameRequest &request, const std::function<void(const QString &name)> &chosen)>;
    static void showNameDialog(
        QWidget *parent, const NameRequest &request, const std::function<void(const QString &name)> &chosen);

    explicit ShopChooser(QWidget *parent = nullptr);

    // The list the menu shows and changes; it must outlive the chooser.
    void setList(shops::ShopList *list) { m_list = list; }
    shops::ShopList *list() const { return m_list; }
    // The shop the window shows now.
    void setCurrent(const shops::Shop &shop);
    const shops::Shop &current() const { return m_current; }
    // Where a new shop is: the site the window is on.
    void setSiteRootForNew(const QString &siteRoot) { m_siteRootForNew = siteRoot; }
    // The dialog of "New shop..." and "Rename..."; tests answer it here.
    void setAskName(AskName ask) { m_askName = std::move(ask); }

    // The menu as it is shown: the list read again, as another run may have changed it.
    QMenu *shopMenu();

public slots:
    void newShop();
    void renameShop();
    // The "Daily scan" dialog, over the window.
    void showDailyScan();

signals:
    // Asks the window to show `shop` (another one, or one just made).
    void chosen(const shops::Shop &shop);
    // The shop in `shop.folder` has a new name.
    void renamed(const shops::Shop &shop);
    // A change to the list was refused, and why.
    void problem(const QString &text);

private:
    void fillMenu();
    void showCurrent();

    shops::ShopList *m_list = nullptr;
    shops::Shop m_current;
    QString m_siteRootForNew;
    AskName m_askName = &ShopChooser::showNameDialog;
    QMenu *m_menu = nullptr;
};
