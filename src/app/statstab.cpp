// SPDX-License-Identifier: MIT
#include "statstab.h"

#include "app/accessibility.h"
#include "app/design.h"
#include "scan/listingreader.h"
#include "scan/statstable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// Shows the account's totals and the stats table, and turns clicks and keys into signals or sorts.
// A header click, the sort key, a menu entry and the accessibility action all end in
// sortByColumn(), which passes the column to the table; the header's arrow is drawn only when the
// table answers with sortedBy. The edit buttons read a cell of the selected row and emit it, or
// nothingSelected(). The table is not owned here: it must not be null and must stay alive while
// the tab is used.
StatsTab::StatsTab(StatsTable *table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"Stats"_s);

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
    cmdEditImage->setToolTip(u"Open the selected work's edit page on the \"Edits\" tab"_s);
    cmdEditPage = design::button(u"cmdEditPage"_s, u"Edit Page"_s, this);
    cmdEditPage->setToolTip(u"Open the listing page the selected work is on, on the \"Edits\" tab"_s);
    cmdExport = design::button(u"cmdExport"_s, u"Export"_s, this);
    cmdExport->setToolTip(
        u"Export the table to a CSV file (%1)"_s.arg(exportKey().toString(QKeySequence::NativeText)));
    auto *buttons = new QHBoxLayout;
    design::addGap(buttons, u"left-cmdEditImage", this);
    buttons->addWidget(cmdEditImage);
    design::addGap(buttons, u"cmdEditImage-cmdEditPage", this);
    buttons->addWidget(cmdEditPage);
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);

    // lvMonitor is null until this has run, so it comes before the layout and the tab order, which
    // both use it.
    makeTable();

    auto *v = new QVBoxLayout(this);
    v->addLayout(totals);
    v->addLayout(buttons);
    v->addWidget(lvMonitor, 1);

    // As the eye reads the tab: the totals, the buttons, the table.
    const QList<QWidget *> order = {lblTotalNumber, lblTotalViews, lblTotalPublic, lblTotalPrivate,
        cmdEditImage, cmdEditPage, cmdExport, lvMonitor};
    // setTabOrder() links one pair at a time, so the eight widgets need seven calls, and each call
    // continues the chain from the widget before.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(cmdEditImage, &QPushButton::clicked, this, [this] {
        const QString item = selectedCell(StatsTable::Item);
        // An empty cell counts as no selection: a selected row without an item also ends in
        // nothingSelected(), so a receiver of editItemClicked() gets no empty text.
        item.isEmpty() ? emit nothingSelected() : emit editItemClicked(item);
    });
    connect(cmdEditPage, &QPushButton::clicked, this, [this] {
        const QString page = selectedCell(StatsTable::Page);
        page.isEmpty() ? emit nothingSelected() : emit editPageClicked(page);
    });
    connect(cmdExport, &QPushButton::clicked, this, &StatsTab::exportClicked);
}

// `name` is both the box's object name and the key for its designed width, so renaming a box also
// changes which width is looked up. Both labels are children of the tab; the returned box is kept
// by the caller for later setTotal() calls.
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
    // Selectable from the keyboard too, so the figures can be reached with Tab.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // This must follow the flags above: with TextSelectableByKeyboard set, QLabel picks click
    // focus for itself, and Tab would then pass the box by.
    box->setFocusPolicy(Qt::StrongFocus);
    // Stored before the first setTotal() below, which reads it back to build the accessible name.
    box->setProperty("caption", caption);
    label->setBuddy(box); // the caption labels the box for a screen reader
    setTotal(box, u"tbd"_s);
    row->addWidget(label);
    row->addWidget(box);
    return box;
}

// The accessible name is rebuilt with every new text, because a screen reader reads it in place of
// the label's text. The caption "Total Views" with the text "1200" gives "Total Views: 1200".
void StatsTab::setTotal(QLabel *box, const QString &text)
{
    box->setText(text);
    box->setAccessibleName(box->property("caption").toString() + u": "_s + text);
}

void StatsTab::makeTable()
{
    lvMonitor = new QTreeView(this);
    lvMonitor->setObjectName(u"lvMonitor"_s);
    lvMonitor->setAccessibleName(u"Stats table"_s);
    lvMonitor->setToolTip(
        u"Click a column header to sort by it; %1 or the header's menu sorts by the column of "
        "the current cell"_s.arg(sortKey().toString(QKeySequence::NativeText)));
    // The header has no sections until the model is set, so the widths further down can only be
    // applied after this.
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
        // The largest need wins: with a designed width of 40 pixels, a header hint of 55 and
        // digits needing 50, a numeric column gets 55.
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
    // The column and direction come from the table, so the arrow shows what was really sorted,
    // whichever way the sort was asked for. The header is the context object, so the connection
    // ends with it even if the table lives on.
    connect(m_table, &StatsTable::sortedBy, header, [header](int column, Qt::SortOrder order) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, order);
    });

    // The same sort from the keyboard and from a menu, for the column of the current cell.
    auto *sortShortcut = new QShortcut(sortKey(), lvMonitor);
    // The key works only while the focus is in the table or a child of it; the default context
    // would let it act from elsewhere in the window.
    sortShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sortShortcut, &QShortcut::activated, this, [this] {
        const QModelIndex current = lvMonitor->currentIndex();
        // Without a current cell, as before the user has entered the table, the first column is
        // sorted.
        sortByColumn(current.isValid() ? current.column() : 0);
    });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &at) {
        const int column = header->logicalIndexAt(at);
        // logicalIndexAt() gives -1 to the right of the last column, where there is nothing to
        // sort by.
        if (column >= 0)
            showSortMenu(column, header->viewport()->mapToGlobal(at));
    });
    accessibility::addHeaderSortActions(lvMonitor, [this](int column) { sortByColumn(column); });
    // The filter sees a key before the tree view does, which would otherwise use Left and Right
    // for its own collapsing, expanding or scrolling.
    lvMonitor->installEventFilter(this);
    lvMonitor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvMonitor, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu key opens it at the current cell; the pointer, at the cell under it.
        QModelIndex index = lvMonitor->indexAt(at);
        if (!index.isValid())
            index = lvMonitor->currentIndex();
        showSortMenu(index.isValid() ? index.column() : 0, lvMonitor->viewport()->mapToGlobal(at));
    });
}

// Returning true consumes the key; returning false lets the tree view handle it as usual. Only a
// plain Left or Right with a current cell is taken, so Up, Down and combinations such as
// Shift+Right still reach the view.
bool StatsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lvMonitor || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int step = key->key() == Qt::Key_Right ? 1 : key->key() == Qt::Key_Left ? -1 : 0;
    const QModelIndex current = lvMonitor->currentIndex();
    if (step == 0 || key->modifiers() != Qt::NoModifier || !current.isValid())
        return false;
    // Clamping stops at the edges instead of wrapping: Left in column 0 asks for -1 and stays at
    // 0, and the key is still consumed.
    const QModelIndex next
        = current.siblingAtColumn(std::clamp(current.column() + step, 0, StatsTable::ColumnCount - 1));
    // The row stays selected; a screen reader reads the new cell.
    lvMonitor->selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    lvMonitor->scrollTo(next);
    return true;
}

void StatsTab::showSortMenu(int column, const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"sortMenu"_s);
    // popup() returns at once, so nobody here can delete the menu afterwards; it deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *sort = menu->addAction(u"Sort by \"%1\""_s.arg(StatsTable::headerText(column)));
    sort->setShortcut(sortKey());
    // `column` is captured by value because the action fires after this method has returned.
    connect(sort, &QAction::triggered, this, [this, column] { sortByColumn(column); });
    menu->popup(at); // not exec(): no event loop of its own
}

void StatsTab::sortByColumn(int column)
{
    m_table->SortByColumn(column);
}

void StatsTab::pressExport()
{
    if (cmdExport->isEnabled())
        cmdExport->click();
}

void StatsTab::showTotals(const ListingTotals &totals)
{
    // The pairs refer to the optionals in `totals` without copying them, which holds because
    // `totals` outlives this call.
    const std::pair<const std::optional<QString> &, QLabel *> boxes[] = {
        {totals.totalNumber, lblTotalNumber},
        {totals.totalPublic, lblTotalPublic},
        {totals.totalPrivate, lblTotalPrivate},
        {totals.totalViews, lblTotalViews},
    };
    for (const auto &[total, box] : boxes) {
        // Only a missing total leaves its box alone; a total that is present but empty still
        // replaces the old text.
        if (total)
            setTotal(box, *total);
    }
}

QString StatsTab::selectedCell(int column) const
{
    const QModelIndexList rows = lvMonitor->selectionModel()->selectedRows();
    // The view's row number is used directly on m_table, which is right only while the table is
    // the view's own model; a sorting proxy in between would need its indexes mapped first. Single
    // selection means there is at most one row.
    return rows.isEmpty() ? QString() : m_table->cell(rows.first().row(), column);
}

void StatsTab::setEditingEnabled(bool enabled)
{
    cmdEditImage->setEnabled(enabled);
    cmdEditPage->setEnabled(enabled);
}

// Only the arrow is hidden, the rows are not touched; the next sortedBy from the table shows it
// again.
void StatsTab::clearSortIndicator()
{
    lvMonitor->header()->setSortIndicatorShown(false);
}

void StatsTab::focusTable()
{
    lvMonitor->setFocus(Qt::OtherFocusReason);
}
