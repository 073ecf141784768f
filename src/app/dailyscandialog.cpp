// SPDX-License-Identifier: MIT
#include "dailyscandialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Builds the widgets, connects them, and only then fills them from the kept settings, since fill()
// writes to all of them. Nothing is saved until apply() runs.
DailyScanDialog::DailyScanDialog(shops::ShopList *list, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_kept(session::DailyScanSettings::load())
    , m_switch(new session::DailyScanSwitch(this))
{
    setObjectName(u"dailyScanDialog"_s);
    setWindowTitle(u"Daily scan"_s);
    m_on = new QCheckBox(u"Scan every category of the shops below once a day"_s, this);
    m_at = new QTimeEdit(this);
    m_at->setDisplayFormat(u"HH:mm"_s);
    m_at->setAccessibleName(u"Time of day"_s);
    m_shops = new QListWidget(this);
    m_shops->setAccessibleName(u"Shops"_s);
    m_includePrivate = new QCheckBox(u"Include Private Works"_s, this);
    m_notify = new QCheckBox(u"Notify me"_s, this);
    m_notify->setToolTip(u"A word on the desktop when something sold, or when a scan stopped."_s);
    m_state = new QLabel(this);
    m_state->setObjectName(u"dailyScanState"_s);
    // The state can carry an error message or a line to copy, so it wraps, can be selected with
    // the mouse, and is shown literally, never read as markup.
    m_state->setWordWrap(true);
    m_state->setTextFormat(Qt::PlainText);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, this);

    auto *form = new QFormLayout;
    form->addRow(u"Time of day:"_s, m_at);
    form->addRow(u"Shops:"_s, m_shops);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_on);
    layout->addLayout(form);
    layout->addWidget(m_includePrivate);
    layout->addWidget(m_notify);
    layout->addWidget(m_state);
    layout->addWidget(m_buttons);

    // OK runs apply() and not accept(), so the dialog stays open to show the outcome.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &DailyScanDialog::apply);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &DailyScanDialog::reject);
    // Connected before askStatus() below, so its answer finds showState() listening.
    connect(m_switch, &session::DailyScanSwitch::finished, this, &DailyScanDialog::showState);
    fill();
    // How it stands now: the next run, or why there is none.
    if (m_kept.on)
        m_switch->askStatus();
    else
        m_state->setText(session::statusText(m_kept, {}, {}, m_switch->program()));
}

// Returns at once, with the dialog still open. It deletes itself on closing, so a caller that
// keeps the pointer must expect it to go.
DailyScanDialog *DailyScanDialog::showFor(QWidget *parent, shops::ShopList *list)
{
    auto *dialog = new DailyScanDialog(list, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

void DailyScanDialog::fill()
{
    // Remembers whether the settings had the scan on, which tells apply() whether switching off
    // has a timer to remove.
    m_wasOn = m_kept.on;
    m_on->setChecked(m_kept.on);
    m_at->setTime(m_kept.at);
    m_includePrivate->setChecked(m_kept.includePrivate);
    m_notify->setChecked(m_kept.notify);
    m_shops->clear();
    // Without a list the dialog still opens, with no shops to tick, and apply() then refuses to
    // switch the scan on.
    if (!m_list)
        return;
    m_list->reload();
    for (const shops::Shop &shop : m_list->shops()) {
        auto *item = new QListWidgetItem(shop.name, m_shops);
        // The folder identifies the shop in the settings; the name is only for display.
        item->setData(Qt::UserRole, shop.folder);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // At first every shop; later the ones chosen.
        const bool covered = m_kept.shopFolders.isEmpty() || m_kept.shopFolders.contains(shop.folder);
        // Once folders have been kept, a shop added later starts unticked, because its folder
        // isn't among them.
        item->setCheckState(covered ? Qt::Checked : Qt::Unchecked);
    }
}

// With no shop ticked, shopFolders stays empty, which fill() reads as every shop. That is why
// apply() turns down an empty choice while the scan is on.
session::DailyScanSettings DailyScanDialog::chosen() const
{
    session::DailyScanSettings daily;
    daily.on = m_on->isChecked();
    daily.at = m_at->time();
    daily.includePrivate = m_includePrivate->isChecked();
    daily.notify = m_notify->isChecked();
    for (int i = 0; i < m_shops->count(); ++i) {
        if (m_shops->item(i)->checkState() == Qt::Checked)
            daily.shopFolders << m_shops->item(i)->data(Qt::UserRole).toString();
    }
    return daily;
}

QStringList DailyScanDialog::chosenNames() const
{
    QStringList names;
    for (int i = 0; i < m_shops->count(); ++i) {
        if (m_shops->item(i)->checkState() == Qt::Checked)
            names << m_shops->item(i)->text();
    }
    return names;
}

void DailyScanDialog::apply()
{
    // One change of the timer at a time: a call while the switch is still working is ignored.
    if (m_switch->isRunning())
        return;
    m_kept = chosen();
    if (m_kept.on && m_kept.shopFolders.isEmpty()) {
        m_state->setText(u"Tick at least one shop for the daily scan to cover."_s);
        return;
    }
    // The settings are saved before the timer is touched. OK then stays disabled until showState()
    // enables it again, so each path below has to end there.
    m_kept.save();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_state->setText(m_kept.on ? u"Setting the timer..."_s : u"Removing the timer..."_s);
    // Turning on is done even if the scan was on already, so a new time reaches the timer. If it
    // was off and stays off, there is no timer to remove and no finished signal to wait for, so
    // showState() is called directly with a made-up success.
    if (m_kept.on)
        m_switch->turnOn(m_kept.at);
    else if (m_wasOn)
        m_switch->turnOff();
    else
        showState({true, true, {}, {}});
    // Set without waiting for the outcome: after a failed turnOn(), switching off still calls
    // turnOff().
    m_wasOn = m_kept.on;
}

// Takes the answer to askStatus() as well as the results of turning on and off.
void DailyScanDialog::showState(const session::DailyScanState &state)
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    // When off, an error is shown only if the manager answered; without a manager the scan simply
    // counts as off.
    if (!m_kept.on) {
        m_state->setText(state.ok || !state.managerAnswers
                ? u"The daily scan is off."_s
                : u"The daily scan is off, but: %1"_s.arg(state.errorString));
        return;
    }
    m_state->setText(session::statusText(m_kept, chosenNames(), state, m_switch->program()));
}
