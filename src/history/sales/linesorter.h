// SPDX-License-Identifier: MIT
#pragma once
// A report's lines put in the order of the table of the lines (order day, then the key of the six
// fields their identity shares), those with the same day and key in the order of the file, for the
// sales ledger's writer alone. The lines are held in memory, packed, up to a bound; beyond it each
// bound's worth is sorted and written to a temporary file as a run, and the runs are merged as they
// are read back. So a report of any size takes the bound and one buffer a run, and a report in any
// order the same work.

#include "history/sales/salescodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace history::sales {

class LineSorter
{
public:
    // What the lines of a report hold in memory at most before they go to disk.
    static constexpr qsizetype kDefaultBound = qsizetype(32) << 20;

    explicit LineSorter(qsizetype bound = kDefaultBound);
    ~LineSorter();
    LineSorter(const LineSorter &) = delete;
    LineSorter &operator=(const LineSorter &) = delete;

    // The next line of the file, with the key of its six fields. False when a run could not be
    // written (errorString()).
    bool add(QByteArrayView shared, const PackedLine &line);
    // After the last add(): the lines are read back in order from here on.
    bool sort();
    // The next line in order and its key; false after the last one, or on a fault (failed()).
    bool next(QByteArray &shared, PackedLine &line);

    bool failed() const { return !m_errorString.isEmpty(); }
    QString errorString() const { return m_errorString; }
    // How many runs went to disk: none while a report fits in the bound.
    qsizetype runsOnDisk() const { return m_runs.size(); }

private:
    struct Entry
    {
        qint64 day;
        quint32 offset; // of the record in m_arena
        quint32 keySize;
    };
    struct Run
    {
        qint64 start;
        qint64 end;
    };
    class RunReader;

    QByteArrayView keyOf(const Entry &entry) const;
    void sortHeld();
    bool spill();
    // Whether run `a`'s current line comes after run `b`'s: the merge's heap keeps the least on top.
    bool runLater(int a, int b) const;
    bool fail(const QString &why);

    qsizetype m_bound;
    QByteArray m_arena; // the lines held: per line its key's size, its packed size, its key, its packed form
    std::vector<Entry> m_held;
    bool m_heldInOrder = true;
    std::unique_ptr<QTemporaryFile> m_file;
    QList<Run> m_runs;
    // Reading back: the held lines by their place in m_held, or the runs' readers merged by a heap.
    size_t m_nextHeld = 0;
    std::vector<std::unique_ptr<RunReader>> m_readers;
    std::vector<int> m_heap;
    bool m_sorted = false;
    QString m_errorString;
};

} // namespace history::sales
