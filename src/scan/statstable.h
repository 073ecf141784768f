// SPDX-License-Identifier: MIT
#pragma once

#include "sortabletablemodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>

// A text from a page as a tooltip shows it: escaped, so it is never taken for markup.
QString plainTooltip(const QString &text);

// The statistics table: one row per work of a scan, twelve columns, every cell a display text.
// It is the one store of results: the listing reader writes the cells, the finishing pass, the CSV
// writer and the download list read them back as text.
class StatsTable : public SortableTableModel
{
    Q_OBJECT
public:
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
    // One row as texts, the form rows are handed in and out in.
    using Row = std::array<QString, ColumnCount>;

    // The rows themselves, kept small: the sequence, page and counts as numbers with their width, the
    // three ratios made from the counts when read, titles and addresses packed into blocks of text
    // shared by every row (of an address only what names the work, its site and last step kept once),
    // each availability text once. A cell text none of those forms gives back as
    // it was is kept beside its row, so every cell reads back exactly as written. A copy shares the
    // texts with the rows it was made from.
    class Rows
    {
    public:
        Rows();
        explicit Rows(const QList<Row> &rows);

        qsizetype size() const { return m_packed.size(); }
        bool isEmpty() const { return m_packed.isEmpty(); }
        Row at(qsizetype row) const;
        // A cell's text; the row and column must be in the table.
        QString cell(qsizetype row, int column) const;
        // The same text as a view, made in `scratch` where it is not kept as it is: valid until
        // `scratch` or the rows change. Writing a file this way makes no text per cell.
        QStringView cellView(qsizetype row, int column, QString &scratch) const;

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
            const_iterator(const Rows *rows, qsizetype at)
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
            const Rows *m_rows;
            qsizetype m_at;
        };
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

        bool operator==(const Rows &other) const;
        bool operator!=(const Rows &other) const { return !(*this == other); }

    private:
        friend class StatsTable;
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

    // The sort direction as the table keeps it: 0 ascending, 1 descending.
    enum SortDirection { Ascending = 0, Descending = 1 };

    explicit StatsTable(QObject *parent = nullptr);

    static QString headerText(int column);
    static int columnWidthTwips(int column);
    // Columns whose cells hold numbers (counts, page, ratios) and so sort by value.
    static bool isNumericColumn(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    qsizetype rows() const { return m_rows.size(); }
    // Appends a row whose "Seq" cell is `seq`; the other cells are empty. Returns its 0-based index.
    qsizetype appendRow(const QString &seq);
    // A cell's text; a cell nobody wrote, or one outside the table, reads as empty.
    QString cell(qsizetype row, int column) const;
    void setCell(qsizetype row, int column, const QString &text);
    void removeRowAt(qsizetype row);
    void clear();

    // Replaces the whole content in one step.
    void replaceRows(const QList<Row> &rows);
    void replaceRows(Rows rows);
    const Rows &allRows() const { return m_rows; }
    // Lets `edit` change or remove the rows in place, as one reset of the model: no copy.
    template<typename Edit> void editRows(Edit &&edit)
    {
        beginResetModel();
        edit(m_rows);
        endResetModel();
    }
    // Appends whole rows at the end, announced as one insertion (the listing reader adds a page at once).
    void appendRows(const QList<Row> &rows);
    // Gives back the room held for rows still to come; no cell changes, so no view is told.
    void squeeze() { m_rows.squeeze(); }

    // One header click: reverses the one direction of the whole table and sorts by `column`.
    void SortByColumn(int column);
    int SortOrder() const { return m_sortOrder; }
    void setSortOrder(int order) { m_sortOrder = order; }
    int SortKey() const { return m_sortKey; }
    bool Sorted() const { return m_sorted; }

signals:
    // After every sort, so a view can show the column and direction.
    void sortedBy(int column, Qt::SortOrder order);

private:
    Rows m_rows;
    bool m_sorted = false;
    int m_sortKey = Seq;
    int m_sortOrder = Descending; // so the first click sorts ascending
};
