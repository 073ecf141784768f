// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

class StatsTable;

// The works a download run may save: one edit page address per item, each with a tick. The ticks are
// the record of a run's progress: a saved work loses its tick, a work not saved keeps it.
class DownloadList : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Empties the list and, for written works only, fills it with the "Item" cell of every row in the
    // table's current order: empty cells and repeats included, nothing ticked.
    void refill(const StatsTable &table, bool writing);

    qsizetype count() const { return m_items.size(); }
    // An item's address; an item outside the list reads as empty.
    QString text(qsizetype item) const;
    bool isTicked(qsizetype item) const;
    void setTicked(qsizetype item, bool ticked);
    void setAllTicked(bool ticked);
    qsizetype tickedCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Item
    {
        QString address;
        bool ticked = false;
    };
    QList<Item> m_items;
};
