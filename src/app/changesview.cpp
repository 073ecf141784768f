// SPDX-License-Identifier: MIT
#include "changesview.h"

#include "app/changesmodel.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>
#include <QStyle>

#include <algorithm>

// Answers only the role a header view asks for when a section is first sorted; everything else
// comes from the source model.
QVariant ChangesHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return int(ChangesModel::isCountColumn(section) ? Qt::DescendingOrder : Qt::AscendingOrder);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

void TrendDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style first draws the cell without its text, so background, selection and focus look as
    // in the other columns; the line then goes on top.
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    item.text.clear(); // the figures are the tooltip and what a screen reader says
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    // A work without a trend gives an invalid variant, hence an empty list, and keeps the plain
    // cell. The return also guards minmax_element, whose iterators are dereferenced below.
    const QList<double> values = index.data(ChangesModel::TrendRole).value<QList<double>>();
    if (values.isEmpty())
        return;
    const QRectF area = QRectF(option.rect).adjusted(4, 3, -4, -3);
    const auto range = std::minmax_element(values.cbegin(), values.cend());
    const double low = *range.first;
    const double span = *range.second - low;
    // The y axis points down, so the lowest value sits at the bottom. For 2, 4, 6 in a height of
    // 20, 4 lies (4 - 2) / 4 * 20 = 10 above it. Equal values have no span to divide by and run
    // through the middle.
    const auto yOf = [&](double v) {
        return span > 0 ? area.bottom() - (v - low) / span * area.height() : area.center().y();
    };
    QPolygonF line;
    // A single value becomes a flat line over the full width; the spacing below would divide by
    // size - 1, which is zero here. Five values stand at 0, 1/4, 1/2, 3/4 and 1 of the width.
    if (values.size() == 1) {
        line << QPointF(area.left(), yOf(values.first())) << QPointF(area.right(), yOf(values.first()));
    } else {
        for (qsizetype i = 0; i < values.size(); ++i)
            line << QPointF(
                area.left() + area.width() * double(i) / double(values.size() - 1), yOf(values.at(i)));
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(
        QPen(selected ? option.palette.highlightedText().color() : QColor(0x1f, 0x77, 0xb4), 1.5));
    painter->drawPolyline(line);
    painter->restore();
}

QSize TrendDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The empty index keeps the figures' text out of the measurement, as paint() doesn't draw it.
    // The height follows the font and the width is 18 times that of an x.
    QSize size = QStyledItemDelegate::sizeHint(option, QModelIndex());
    size.setWidth(option.fontMetrics.horizontalAdvance(u'x') * 18);
    Q_UNUSED(index)
    return size;
}
