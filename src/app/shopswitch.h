// SPDX-License-Identifier: MIT
#pragma once

#include "shops/shoplist.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ShopChooser;
class StatusLine;
namespace history {
class HistoryStore;
}

// The window's shops: the chooser in the status bar, the shop shown now and the others' histories, the
// way into another shop (refused while the window is busy in this one), and the shop kept as the one to
// open next time. What the window shows of a shop is the window's.
class ShopSwitch : public QObject
{
    Q_OBJECT
public:
    // A history this run keeps that is off for it without a store (it could not be moved to the
    // current layout): its file, which an export must not replace either, and why.
    struct HistoryOff
    {
        QString path;
        QString why;
    };
    // What the window needs from outside to show another shop. `open` puts both panes on the shop's
    // profile and returns its history (null when this run keeps none), which lives until the next open.
    // The first shop is on `firstSiteRoot`, the site this run was given; every other shop keeps to its
    // own.
    struct Shops
    {
        shops::ShopList *list = nullptr;
        std::function<history::HistoryStore *(const shops::Shop &shop)> open;
        QString firstSiteRoot;
        // Why the shop opened last has no history though the run keeps one; empty otherwise.
        std::function<HistoryOff()> historyOff = {};
        // What keeps the window out of a shop's profile (another program reads through it); empty when
        // it is free, and then the window holds it.
        std::function<QString(const shops::Shop &shop)> profileBusy = {};
    };
    // A shop the window goes into: its history, or why it has none, and its site.
    struct Opened
    {
        history::HistoryStore *store = nullptr;
        HistoryOff off;
        QString siteRoot;
    };
    using ShowMessage = std::function<QMessageBox *(const QString &text, QMessageBox::Icon icon)>;

    ShopSwitch(StatusLine *status, ShowMessage show, QObject *parent = nullptr);

    // Offers the shops in the chooser, made on the first call; `current` is the shop shown now.
    void setShops(const Shops &shops, const shops::Shop &current, const QString &siteRoot);
    const Shops &shops() const { return m_shops; }
    const shops::Shop &current() const { return m_current; }
    ShopChooser *chooser() const { return m_chooser; }
    // Why the shop opened last has no history; none when nobody says.
    HistoryOff historyOff() const { return m_shops.historyOff ? m_shops.historyOff() : HistoryOff {}; }
    void setSiteRoot(const QString &siteRoot);

    // Goes into `shop` and keeps it as the one to open next time. Nothing when it is the shop shown now,
    // when there is nowhere to go, or when `busyWith` names what keeps the window where it is (said in a
    // message).
    std::optional<Opened> open(const shops::Shop &shop, const QString &busyWith);

signals:
    // The chooser asks for `shop`.
    void chosen(const shops::Shop &shop);
    // The shop shown now has a new name.
    void renamed(const shops::Shop &shop);

private:
    StatusLine *m_status;
    ShowMessage m_show;
    Shops m_shops;
    shops::Shop m_current;
    ShopChooser *m_chooser = nullptr;
};
