// SPDX-License-Identifier: MIT
#include "statstab.h"

#include "app/design.h"
#include "scan/listingreader.h"
#include "scan/statstable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

StatsTab::StatsTab(StatsTable *table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    auto *totals = new QHBoxLayout;
    lblTotalNumber = totalsBox(totals, u"lblTotalNumber"_s, u"Label1"_s, u"Total Number"_s);
    design::addGap(totals, u"lblTotalNumber-lblTotalViewsx", this);
    lblTotalViews = totalsBox(totals, u"lblTotalViews"_s, u"lblTotalViewsx"_s, u"Total Views"_s);
    design::addGap(totals, u"lblTotalViews-Label2", this);
    lblTotalPublic = totalsBox(totals, u"lblTotalPublic"_s, u"Label2"_s, u"Total Public"_s);
    design::addGap(totals, u"lblTotalPublic-Label3", this);
    lblTotalPrivate = totalsBox(totals, u"lblTotalPrivate"_s, u"Label3"_s, u"Total Private"_s);
    totals->addStretch(1);

    cmdEditImage = design::button(u"cmdEditImage"_s, u"Edit Item"_s, this);
    cmdEditPage = design::button(u"cmdEditPage"_s, u"Edit Page"_s, this);
    cmdExport = design::button(u"cmdExport"_s, u"Export"_s, this);
    auto *buttons = new QHBoxLayout;
    design::addGap(buttons, u"left-cmdEditImage", this);
    buttons->addWidget(cmdEditImage);
    design::addGap(buttons, u"cmdEditImage-cmdEditPage", this);
    buttons->addWidget(cmdEditPage);
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);

    makeTable();

    auto *v = new QVBoxLayout(this);
    v->addLayout(totals);
    v->addLayout(buttons);
    v->addWidget(lvMonitor, 1);

    connect(cmdEditImage, &QPushButton::clicked, this, [this] {
        const QString item = selectedCell(StatsTable::Item);
        item.isEmpty() ? emit nothingSelected() : emit editItemClicked(item);
    });
    connect(cmdEditPage, &QPushButton::clicked, this, [this] {
        const QString page = selectedCell(StatsTable::Page);
        page.isEmpty() ? emit nothingSelected() : emit editPageClicked(page);
    });
    connect(cmdExport, &QPushButton::clicked, this, &StatsTab::exportClicked);
}

QLabel *StatsTab::totalsBox(
    QHBoxLayout *row, const QString &name, const QString &captionName, const QString &caption)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(captionName);
    auto *box = new QLabel(this);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText); // the totals are page text
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setMinimumWidth(design::twipsToPixels(this, design::widthTwips(name)));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setText(u"tbd"_s);
    row->addWidget(label);
    row->addWidget(box);
    return box;
}

void StatsTab::makeTable()
{
    lvMonitor = new QTreeView(this);
    lvMonitor->setObjectName(u"lvMonitor"_s);
    lvMonitor->setModel(m_table);
    lvMonitor->setRootIsDecorated(false);
    lvMonitor->setUniformRowHeights(true); // keeps a table of many thousand rows quick
    lvMonitor->setAllColumnsShowFocus(true);
    lvMonitor->setAlternatingRowColors(true);
    lvMonitor->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMonitor->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMonitor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = lvMonitor->header();
    header->setStretchLastSection(false);
    // The designed widths, but never narrower than the header's text or a five-digit number in this font.
    const int fiveDigits = lvMonitor->fontMetrics().horizontalAdvance(u"000000"_s) + 8;
    for (int c = 0; c < StatsTable::ColumnCount; ++c) {
        int width = std::max(
            design::twipsToPixels(this, StatsTable::columnWidthTwips(c)), header->sectionSizeHint(c));
        if (StatsTable::isNumericColumn(c))
            width = std::max(width, fiveDigits);
        header->resizeSection(c, width);
    }

    // One direction for the whole table, reversed on every header click.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &StatsTab::sortByColumn);
    connect(m_table, &StatsTable::sortedBy, header, [header](int column, Qt::SortOrder order) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, order);
    });
}

void StatsTab::sortByColumn(int column)
{
    m_table->SortByColumn(column);
}

void StatsTab::showTotals(const ListingTotals &totals)
{
    const std::pair<const std::optional<QString> &, QLabel *> boxes[] = {
        {totals.totalNumber, lblTotalNumber},
        {totals.totalPublic, lblTotalPublic},
        {totals.totalPrivate, lblTotalPrivate},
        {totals.totalViews, lblTotalViews},
    };
    for (const auto &[total, box] : boxes) {
        if (total)
            box->setText(*total);
    }
}

QString StatsTab::selectedCell(int column) const
{
    const QModelIndexList rows = lvMonitor->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : m_table->cell(rows.first().row(), column);
}

void StatsTab::setEditingEnabled(bool enabled)
{
    cmdEditImage->setEnabled(enabled);
    cmdEditPage->setEnabled(enabled);
}

void StatsTab::clearSortIndicator()
{
    lvMonitor->header()->setSortIndicatorShown(false);
}

void StatsTab::focusTable()
{
    lvMonitor->setFocus(Qt::OtherFocusReason);
}
