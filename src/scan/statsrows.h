// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The columns of the statistics table, in their order.
struct StatsColumns
{
    enum Column {
        Seq = 0,
        Title,
        Page,
        Item,
        Saleable,
        Sales,
        SalesPercent,
        Comments,
        CommentsPercent,
        Favourtings,
        FavourtingsPercent,
        Views,
        ColumnCount
    };
};

// The rows of the statistics table, kept small: the sequence, page and counts as numbers with their
// width, the three ratios made from the counts when read, titles and addresses packed into blocks of
// text shared by every row (of an address only what names the work, its site and last step kept
// once), each availability text once. A cell text none of those forms gives back as it was is kept
// beside its row, so every cell reads back exactly as written. A copy shares the texts with the rows
// it was made from.
class StatsRows : public StatsColumns
{
public:
    // One row as texts, the form rows are handed in and out in.
    using Row = std::array<QString, ColumnCount>;

    StatsRows();
    explicit StatsRows(const QList<Row> &rows);

    qsizetype size() const { return m_packed.size(); }
    bool isEmpty() const { return m_packed.isEmpty(); }
    Row at(qsizetype row) const;
    // A cell's text; the row and column must be in the table.
    QString cell(qsizetype row, int column) const;
    // The same text as a view, made in `scratch` where it is not kept as it is: valid until
    // `scratch` or the rows change. Writing a file this way makes no text per cell.
    QStringView cellView(qsizetype row, int column, QString &scratch) const;
    // A count (Sales, Comments, Favourtings, Views) as the number the row keeps, read without its
    // text: nothing for an empty cell, a text kept beside the row (not plain digits), or another
    // column, where the caller reads the cell's text instead. The row must be in the table.
    std::optional<qint64> count(qsizetype row, int column) const;
    // What each row sorts by in a numeric column, in the rows' order: a number kept as such is its own
    // value, any other cell is read as its text shows it.
    std::vector<double> numberKeys(int column) const;

    void append(const Row &row);
    void setCell(qsizetype row, int column, const QString &text);
    void removeAt(qsizetype row);
    void clear();
    // Makes the rows this copy's own, so that a change later copies nothing.
    void detach();
    // The finishing pass: every row gets its three ratios, and the works `isNotPublic` names are
    // removed unless private works are kept. Rows it neither removes nor changes stay shared with
    // a copy made before it.
    void finish(bool includePrivate, bool (*isNotPublic)(QStringView saleable));
    // Gives back the room held for rows still to come; no cell changes.
    void squeeze();

    class const_iterator
    {
    public:
        using value_type = Row;
        const_iterator(const StatsRows *rows, qsizetype at)
            : m_rows(rows)
            , m_at(at)
        {
        }
        Row operator*() const { return m_rows->at(m_at); }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_at == o.m_at; }
        bool operator!=(const const_iterator &o) const { return m_at != o.m_at; }

    private:
        const StatsRows *m_rows;
        qsizetype m_at;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    bool operator==(const StatsRows &other) const;
    bool operator!=(const StatsRows &other) const { return !(*this == other); }

private:
    friend class StatsTable; // which puts the packed rows in the order of a sort
    struct Packed
    {
        quint32 textAt; // where in the blocks the title starts, the address after it
        quint16 textLength[2]; // Title, Item
        quint16 saleable; // index of the availability text
        quint8 frame; // index of the address's frame; 0: the whole address is in the blocks
        quint8 textFlags; // per text: stored as UTF-16, kept beside the row
        quint32 number[6]; // Seq, Page, Sales, Comments, Favourtings, Views
        quint32 extra; // index of the texts kept beside the row
        quint8 widths[3]; // digits of each number, two to a byte; none: an empty cell
        quint8 ratios; // per ratio: not written, written empty, kept beside the row
    };

    void storeTexts(Packed &p, QStringView title, QStringView item);
    quint32 textStart(const Packed &p, int slot) const;
    QString text(const Packed &p, int slot) const;
    QStringView textView(const Packed &p, int slot, QString &scratch) const;
    quint8 frameOf(QStringView prefix, QStringView suffix);
    void storeNumber(Packed &p, int column, const QString &text);
    QString ratio(const Packed &p, int column) const;
    // What a ratio cell reads as: empty, made from the counts, or a text kept beside the row.
    quint8 ratioOf(const Packed &p, int slot) const;
    qint64 countOf(const Packed &p, int column) const;
    // Keeps the ratios made from the counts as texts, before a count changes.
    void freezeRatios(Packed &p);
    Row &extraOf(Packed &p);
    QString extraCell(const Packed &p, int column) const;

    QList<Packed> m_packed;
    QList<QByteArray> m_blocks;
    QList<QString> m_saleables; // 0: none
    QHash<QString, quint16> m_saleableIndex;
    // What the addresses share, each once: the site and first folder before what names the work,
    // the last step after it.
    struct Frame
    {
        QString prefix;
        QString suffix;
    };
    QList<Frame> m_frames; // 0: none
    QHash<QString, quint8> m_frameIndex;
    quint8 m_lastFrame = 0;
    QList<Row> m_extra;
    bool m_finished = false; // the finishing pass has run: a ratio nobody wrote is made
};
