// SPDX-License-Identifier: MIT
#include "shopswitch.h"

#include "app/shopchooser.h"
#include "app/statusline.h"
#include "shops/keptshopfiles.h"

using namespace Qt::StringLiterals;

// Moves the window from one shop to another, keeping the chooser, the list of shops and the shop
// shown in step. setShops() comes first: it stores the callbacks and makes the chooser, whose
// requests are passed on as chosen(). That signal opens nothing by itself; open() does, and it
// either refuses or returns the history and site to show.
ShopSwitch::ShopSwitch(StatusLine *status, ShowMessage show, QObject *parent)
    : QObject(parent)
    , m_status(status)
    , m_show(std::move(show))
{
}

void ShopSwitch::setShops(const Shops &shops, const shops::Shop &current, const QString &siteRoot)
{
    m_shops = shops;
    m_current = current;
    if (!m_chooser) {
        m_chooser = new ShopChooser(m_status);
        m_status->setShopChooser(m_chooser);
        connect(m_chooser, &ShopChooser::chosen, this, &ShopSwitch::chosen);
        connect(m_chooser, &ShopChooser::renamed, this, [this](const shops::Shop &shop) {
            // Shops are matched by folder, since the name is what has just changed.
            if (shop.folder == m_current.folder) {
                m_current.name = shop.name;
                emit renamed(m_current);
            }
        });
        connect(m_chooser, &ShopChooser::problem, this,
            [this](const QString &text) { m_show(text, QMessageBox::Warning); });
    }
    m_chooser->setList(m_shops.list);
    m_chooser->setCurrent(current);
    if (m_shops.list)
        shops::keepShopFiles(*m_shops.list);
    m_chooser->setSiteRootForNew(siteRoot);
    if (m_shops.list && !m_shops.list->problems().isEmpty())
        m_show(m_shops.list->problems().join(u"\n\n"_s), QMessageBox::Warning);
}

void ShopSwitch::setSiteRoot(const QString &siteRoot)
{
    if (m_chooser)
        m_chooser->setSiteRootForNew(siteRoot);
}

std::optional<ShopSwitch::Opened> ShopSwitch::open(const shops::Shop &shop, const QString &busyWith)
{
    // The open callback arrives in setShops() together with the chooser, so past this return
    // m_chooser is set.
    if (!m_shops.open || shop.folder == m_current.folder)
        return std::nullopt;
    // The profile is asked about only when busyWith is empty, because asking takes hold of a free
    // one.
    const QString busy = busyWith.isEmpty() && m_shops.profileBusy ? m_shops.profileBusy(shop) : busyWith;
    if (!busy.isEmpty()) {
        m_show(u"The window stays in the shop \"%1\": %2. Choose \"%3\" again when that has "
               "finished."_s.arg(m_current.name, busy, shop.name),
            QMessageBox::Information);
        return std::nullopt;
    }
    // A shop made in the chooser is kept from now on as the others are.
    if (m_shops.list)
        shops::keepShopFiles(*m_shops.list);
    Opened opened;
    opened.store = m_shops.open(shop);
    // Asked after the shop is opened, as the answer is about the one opened last.
    opened.off = historyOff();
    opened.siteRoot = shop.isFirst() ? m_shops.firstSiteRoot : shop.siteRoot;
    m_current = shop;
    m_chooser->setCurrent(shop);
    if (m_shops.list) {
        // A failure here does not undo the switch: the shop is already open, so the person is only
        // warned.
        const shops::ShopChange used = m_shops.list->setLastUsed(shop.folder);
        if (!used.ok)
            m_show(u"The window shows the shop \"%1\", but it could not be kept as the one to open next "
                   "time: %2"_s.arg(shop.name, used.errorString),
                QMessageBox::Warning);
    }
    return opened;
}
