// SPDX-License-Identifier: MIT
#include "sortabletablemodel.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

// The order that leaves every row in place: for 3 rows it is 0, 1, 2.
std::vector<qsizetype> identity(qsizetype n)
{
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    return order;
}

template<typename Key> std::vector<qsizetype> stableOrder(const std::vector<Key> &keys, bool descending)
{
    std::vector<qsizetype> order = identity(qsizetype(keys.size()));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        // Descending swaps the operands instead of reversing the result, which would also reverse
        // equal keys: 2, 5, 2 gives the order 1, 0, 2, not 1, 2, 0.
        return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
    });
    return order;
}

} // namespace

std::vector<qsizetype> SortableTableModel::orderByNumbers(const std::vector<double> &keys, bool descending)
{
    return stableOrder(keys, descending);
}

std::vector<qsizetype> SortableTableModel::orderByTexts(const QList<QString> &texts, bool descending)
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);

    // A collation key per distinct text only (titles repeat: "Untitled"), and each text's rank among
    // them, equal keys sharing one: the rows then sort by an integer, in the same order.
    const qsizetype n = texts.size();
    // The views point into `texts`, which must stay unchanged while this hash is in use.
    QHash<QStringView, qsizetype> distinct;
    distinct.reserve(n);
    std::vector<qsizetype> textOf(static_cast<size_t>(n));
    std::vector<QCollatorSortKey> keys;
    for (qsizetype i = 0; i < n; ++i) {
        const QString &text = texts.at(i);
        auto it = distinct.constFind(QStringView(text));
        if (it == distinct.constEnd()) {
            it = distinct.insert(QStringView(text), qsizetype(keys.size()));
            keys.push_back(collator.sortKey(text));
        }
        // For "b", "a", "b" this holds 0, 1, 0; the ranks are then 1 for "b" and 0 for "a", the
        // rows get 1, 0, 1 and the ascending order is 1, 0, 2.
        textOf[size_t(i)] = *it;
    }
    std::vector<qsizetype> byKey = identity(qsizetype(keys.size()));
    // An unstable sort is enough, since keys that compare equal get the same rank below.
    std::sort(byKey.begin(), byKey.end(),
        [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<qsizetype> rank(keys.size());
    for (size_t k = 0; k < byKey.size(); ++k) {
        // "Art" and "art" are distinct texts with equal keys: they share a rank, so their rows
        // keep their order.
        const bool same = k > 0 && keys[size_t(byKey[k - 1])].compare(keys[size_t(byKey[k])]) == 0;
        rank[size_t(byKey[k])] = k == 0 ? 0 : rank[size_t(byKey[k - 1])] + (same ? 0 : 1);
    }
    std::vector<qsizetype> rowRank(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        rowRank[size_t(i)] = rank[size_t(textOf[size_t(i)])];
    return stableOrder(rowRank, descending);
}
