// SPDX-License-Identifier: MIT
#include "scansession.h"

#include "outputs/keptfiles.h"
#include "scan/scancontroller.h"
#include "session/salesimport.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The history the session shows is a kept file, if nobody has said so yet (a shop's history is kept
// under its shop's name).
void keepHistory(const history::HistoryStore *store)
{
    // A null store is allowed and skipped. A path that is already registered keeps the description
    // it was given first.
    if (store && !outputs::keptFileAt(store->path()))
        outputs::KeptFiles::keep(
            store->path(), u"the history of your scans"_s, outputs::KeptFile::Kind::Database);
}

} // namespace

ScanSession::ScanSession(history::HistoryStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    keepHistory(store);
}

void ScanSession::setStore(history::HistoryStore *store, const QString &offReason)
{
    m_store = store;
    // A reason is kept only when there is no store; saveScan() relies on this to tell a history
    // that is off from a run that keeps none.
    m_offReason = store ? QString() : offReason;
    keepHistory(store);
    emit storeChanged();
}

ScanSaved ScanSession::saveScan(const ScanOutcome &outcome)
{
    ScanSaved saved;
    // Leaves the kind at NotKept: the scan stopped early, or there is neither a store nor a reason
    // for its absence.
    if (!outcome.completed() || (!m_store && m_offReason.isEmpty()))
        return saved;
    // Either there is no store but a reason was given, or the store is there but not open; the
    // error text comes from whichever applies.
    if (!m_store || !m_store->isOpen()) {
        saved.kind = ScanSaved::Kind::Off;
        saved.result.errorString = m_store ? m_store->errorString() : m_offReason;
        return saved;
    }
    saved.result = m_store->saveScan(outcome.category, now(), outcome.everyWorkRead, outcome.includePrivate);
    saved.kind = saved.result.ok ? ScanSaved::Kind::Saved : ScanSaved::Kind::Failed;
    if (saved.ok())
        emit scanSaved(saved.result.scan);
    return saved;
}

// Looks the scan's id up in the store held now, so it belongs before any setStore(). For a scan
// that was not saved, the comparison carries only the save's own error text.
history::Comparison ScanSession::changesSincePrevious(const ScanSaved &saved, bool includePrivate) const
{
    if (!saved.ok() || !m_store) {
        history::Comparison none;
        none.errorString = saved.result.errorString;
        return none;
    }
    return m_store->compareWithPrevious(saved.result.scan.id, includePrivate);
}

QList<history::ImportResult> ScanSession::importExports(Category category, const QStringList &paths)
{
    if (!m_store)
        return {};
    QList<history::ImportResult> results = m_store->importExports(category, paths);
    const bool added = std::any_of(results.cbegin(), results.cend(),
        [](const history::ImportResult &r) { return r.outcome == history::ImportResult::Outcome::Imported; });
    // Emitted once for the whole batch, and only if at least one file was imported, so listeners
    // do not reload for nothing.
    if (added)
        emit scansImported(category);
    return results;
}

QList<history::SalesImportResult> ScanSession::importSalesReports(const QStringList &paths)
{
    if (!m_store)
        return {};
    // The namespace is needed: the plain name would find this member instead.
    QList<history::SalesImportResult> results = session::importSalesReports(*m_store, paths);
    const bool taken = std::any_of(
        results.cbegin(), results.cend(), [](const history::SalesImportResult &r) { return r.ok; });
    // One accepted report is enough for the signal, and the refused ones travel along in the same
    // list.
    if (taken)
        emit salesImported(results);
    return results;
}
