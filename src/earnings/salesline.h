// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QString>

namespace earnings {

// An amount of money in hundredths of the currency unit: sums stay exact.
using Cents = qint64;

// One line of a sales report: one product sold, as the marketplace reports it.
struct SalesLine
{
    // What the sums read of every line comes first, within two cache lines: a pass over a hundred
    // thousand lines reads no more of each.
    QDate orderDate;
    qint64 quantity = 0;
    Cents retailPrice = 0; // the line's totals
    Cents artistMargin = 0;
    QString status; // "paid", "pending", "to be paid", "cancelled", or whatever else the report says
    QString currency; // the code the report's price headers name: "USD", "AUD", ...
    QString work; // workText with its character references decoded once; may end in a space

    qsizetype lineNumber = 0; // the 1-based line of its file the line begins on
    QDate shipDate; // null when the report says "N/A"
    QString workText; // the Work field as the file holds it, HTML escapes and all
    qint64 orderNumber = 0;
    QString product;
    QString fulfilmentCountry; // a country, or for a cancelled line a sentence
    QString destinationCountry;
    QString destinationState; // may be "none" or "Select a region..."
    Cents manufacturingPrice = 0;

    // A cancelled line counts in no sum.
    bool isCancelled() const;
};

} // namespace earnings
