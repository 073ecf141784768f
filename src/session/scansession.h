// SPDX-License-Identifier: MIT
#pragma once

#include "history/historystore.h"
#include "site/category.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct ScanOutcome;

// What became of a finished scan in the history.
struct ScanSaved
{
    enum class Kind {
        NotKept, // this run keeps no history (--no-history), or the scan stopped before its last page
        Off, // the shop's history is off: offReason() of the session says why
        Saved,
        Failed, // the history refused it: result.errorString says why
    };
    Kind kind = Kind::NotKept;
    history::SaveResult result;

    bool ok() const { return kind == Kind::Saved; }
};

// What follows a scan or an import, for the window and batch mode alike: the scan is saved to the shop's
// history, compared with the one before, and whoever shows the history hears of it through the signals.
// The tabs subscribe to it themselves; nobody relays a change of the store by hand.
class ScanSession : public QObject
{
    Q_OBJECT
public:
    // `store` may be null: the run keeps no history.
    explicit ScanSession(history::HistoryStore *store = nullptr, QObject *parent = nullptr);

    // Another shop's history, or none: null with `offReason` (why it is off, it could not be opened or
    // moved), or without (this run keeps none). The store is not the session's.
    void setStore(history::HistoryStore *store, const QString &offReason = {});
    history::HistoryStore *store() const { return m_store; }
    // Why the run's history is off; empty while there is one or the run keeps none.
    QString offReason() const { return m_offReason; }

    // When a finished scan was taken, as the history records it (the demo's market has days of its own).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }

    // Saves a scan that read every page; a stopped one is not the account's list and is not kept.
    ScanSaved saveScan(const ScanOutcome &outcome);
    // The changes since the scan before `saved`, as batch mode writes them.
    history::Comparison changesSincePrevious(const ScanSaved &saved, bool includePrivate) const;

    // Earlier CSV exports of `category`, taken in as scans.
    QList<history::ImportResult> importExports(Category category, const QStringList &paths);
    // Sales reports, taken in in their order.
    QList<history::SalesImportResult> importSalesReports(const QStringList &paths);

signals:
    // The session shows another store (or none).
    void storeChanged();
    // A finished scan is in the history.
    void scanSaved(const history::ScanInfo &scan);
    // Imported exports added scans of `category`: the works' latest readings may have changed.
    void scansImported(Category category);
    // Sales reports went in; `results` says what became of each file.
    void salesImported(const QList<history::SalesImportResult> &results);

private:
    history::HistoryStore *m_store = nullptr;
    QString m_offReason;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
};
