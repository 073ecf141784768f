// SPDX-License-Identifier: MIT
#pragma once
// The works one scan read, in its order, as one compact blob: for each place the reading it shows
// (a reading is kept once and shown by every scan that read the work so), and the "Seq" and "Page"
// cells of each place, which change with the place and not with the work. Consecutive numbers and
// repeated pages are kept as runs, so a scan of 10,000 works takes a few kilobytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace history::layout {

class WorkListEncoder
{
public:
    void add(qint64 readingId, const QString &seq, const QString &page);
    // The blob; the encoder is spent.
    QByteArray finish();
    qsizetype size() const { return m_count; }

private:
    // Texts at consecutive places: the same text again (pages), or a number counting up by one in
    // the same width (the sequence).
    struct Run
    {
        qsizetype length = 0;
        bool numeric = false;
        qint64 first = 0;
        int width = 0;
        QString text;
    };
    static void extend(QList<Run> &runs, const QString &text, bool countsUp);
    static void appendRuns(QByteArray &out, const QList<Run> &runs, bool countsUp);

    QByteArray m_ids;
    qint64 m_lastId = 0;
    qsizetype m_count = 0;
    QList<Run> m_seqs, m_pages;
};

// The readings a blob shows, place by place; none for a blob that does not decode.
std::optional<QList<qint64>> readingIdsOf(QByteArrayView blob);

// The first of `sortedIds` the blob shows, in place order: 0 for none; none for a blob that does not
// decode.
std::optional<qint64> firstShownOf(QByteArrayView blob, const QList<qint64> &sortedIds);

struct WorkList
{
    QList<qint64> readingIds;
    QStringList seqs, pages;
};
std::optional<WorkList> decodeWorkList(QByteArrayView blob);

} // namespace history::layout
