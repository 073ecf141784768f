// SPDX-License-Identifier: MIT
#pragma once

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

// How the History tab's view shows the changes model.

// A count column's first click sorts the largest first, which is what a person looking for rising works
// wants; the title and the state start from A.
class ChangesHeaderModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// The trend cell: the work's gains per day as a small line, lowest to highest over the cell's height.
class TrendDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
