// SPDX-License-Identifier: MIT
// What a screen reader reads of a table: one interface per cell, kept while the rows stay as they are
// (Qt's tree views made a new one at every question and kept them all), the cells of the rows as they
// are after a change.

#include "app/accessibility.h"

#include <QAccessible>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumns = 2;

// A cell's place among the view's children: the header's sections first, then row by row.
int childIndex(int row, int column)
{
    return (row + 1) * kColumns + column;
}

QList<QStandardItem *> rowOf(const QString &title, int views)
{
    return {new QStandardItem(title), new QStandardItem(QString::number(views))};
}

// Three works in a tree view as the program's tables are: flat, shown, its cells kept.
struct Works
{
    Works()
    {
        for (const auto &[title, views] :
            {std::pair {u"Harbour"_s, 7}, {u"Meadow"_s, 3}, {u"Lighthouse"_s, 5}})
            model.appendRow(rowOf(title, views));
        view.setModel(&model);
        view.setRootIsDecorated(false);
        accessibility::keepCellInterfaces(&view);
        view.show();
        table = QAccessible::queryAccessibleInterface(&view);
    }

    QStandardItemModel model;
    QTreeView view;
    QAccessibleInterface *table = nullptr;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void cellsKeptWhileTheRowsStay();
    void cellsOfTheRowsAfterAChange_data();
    void cellsOfTheRowsAfterAChange();
};

void TestAccessibility::cellsKeptWhileTheRowsStay()
{
    Works works;
    QTreeView &view = works.view;
    QStandardItemModel &model = works.model;
    QAccessibleInterface *table = works.table;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(table && table->tableInterface());

    QAccessibleInterface *cell = table->child(childIndex(1, 0));
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), u"Meadow"_s);
    QCOMPARE(cell->parent(), table);
    // Asked again, in any of the ways a screen reader asks: the same interface.
    QCOMPARE(table->child(childIndex(1, 0)), cell);
    QCOMPARE(table->tableInterface()->cellAt(1, 0), cell);
    QCOMPARE(table->child(0), table->child(0)); // a header section
    view.setCurrentIndex(model.index(1, 0));
    QCOMPARE(table->focusChild(), cell);
    view.selectionModel()->select(
        model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QList<QAccessibleInterface *> selected = table->tableInterface()->selectedCells();
    QCOMPARE(selected.size(), kColumns);
    QVERIFY(selected.contains(cell));
    QVERIFY(selected.contains(table->child(childIndex(1, 1))));
    const QRect place = cell->rect();
    QVERIFY(!place.isEmpty());
    QCOMPARE(table->childAt(place.center().x(), place.center().y()), cell);
}

void TestAccessibility::cellsOfTheRowsAfterAChange_data()
{
    using Change = std::function<void(QStandardItemModel &)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("secondRow"); // the title a screen reader reads in the second row after
    QTest::newRow("sorted") << Change([](QStandardItemModel &m) { m.sort(0); }) << u"Lighthouse"_s;
    QTest::newRow("sorted by another column")
        << Change([](QStandardItemModel &m) { m.sort(1, Qt::DescendingOrder); }) << u"Lighthouse"_s;
    QTest::newRow("a row put before")
        << Change([](QStandardItemModel &m) { m.insertRow(0, rowOf(u"Dunes"_s, 1)); }) << u"Harbour"_s;
    QTest::newRow("a row taken out") << Change([](QStandardItemModel &m) { m.removeRow(0); })
                                     << u"Lighthouse"_s;
    QTest::newRow("all rows anew") << Change([](QStandardItemModel &m) {
        m.clear();
        for (const QString &title : {u"Orchard"_s, u"Quarry"_s})
            m.appendRow(rowOf(title, 2));
    }) << u"Quarry"_s;
}

void TestAccessibility::cellsOfTheRowsAfterAChange()
{
    QFETCH(std::function<void(QStandardItemModel &)>, change);
    QFETCH(QString, secondRow);
    Works works;
    QAccessibleInterface *table = works.table;
    QVERIFY(QTest::qWaitForWindowExposed(&works.view));
    QAccessibleInterface *before = table->child(childIndex(1, 0));
    QCOMPARE(before->text(QAccessible::Name), u"Meadow"_s);
    const QAccessible::Id beforeId = QAccessible::uniqueId(before);

    change(works.model);
    // The kept cells went with the rows they were of; the row there now is read (once the view has laid
    // out its rows again, which it does before it paints).
    QVERIFY(!QAccessible::accessibleInterface(beforeId));
    works.view.doItemsLayout();
    QAccessibleInterface *after = table->child(childIndex(1, 0));
    QVERIFY(after);
    QCOMPARE(after->text(QAccessible::Name), secondRow);
    QCOMPARE(table->tableInterface()->cellAt(1, 0), after);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
