// SPDX-License-Identifier: MIT
#pragma once

#include "session/dailyscan.h"
#include "shops/shoplist.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QTimeEdit;

// "Daily scan": on or off, its time of day, the shops it covers (a tick each), "Include Private Works"
// and "Notify me". OK sets or removes the timer (systemctl --user, without waiting in the event loop)
// and the dialog says how it went: the next run, or the crontab line where no user manager answers.
class DailyScanDialog : public QDialog
{
    Q_OBJECT
public:
    DailyScanDialog(shops::ShopList *list, QWidget *parent = nullptr);

    // Opens the dialog over `parent` without waiting for it; it goes when closed.
    static DailyScanDialog *showFor(QWidget *parent, shops::ShopList *list);

    session::DailyScanSwitch *timerSwitch() const { return m_switch; }
    // What the dialog would keep, as it is filled in now.
    session::DailyScanSettings chosen() const;

public slots:
    void apply();

private:
    void fill();
    void showState(const session::DailyScanState &state);
    QStringList chosenNames() const;

    shops::ShopList *m_list;
    session::DailyScanSettings m_kept;
    bool m_wasOn = false;
    session::DailyScanSwitch *m_switch = nullptr;
    QCheckBox *m_on = nullptr;
    QTimeEdit *m_at = nullptr;
    QListWidget *m_shops = nullptr;
    QCheckBox *m_includePrivate = nullptr;
    QCheckBox *m_notify = nullptr;
    QLabel *m_state = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
