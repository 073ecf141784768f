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
    qsizetype lineNumber = 0; // the 1-based line of its file the line begins on
    QDate orderDate;
    QDate shipDate; // null when the report says "N/A"
    QString workText; // the Work field as the file holds it, HTML escapes and all
    QString work; // workText with its character references decoded once; may end in a space
    qint64 orderNumber = 0;
    QString product;
    QString fulfilmentCountry; // a country, or for a cancelled line a sentence
    QString destinationCountry;
    QString destinationState; // may be "none" or "Select a region..."
    QString status; // "paid", "pending", "to be paid", "cancelled", or whatever else the report says
    qint64 quantity = 0;
    Cents retailPrice = 0; // the line's totals
    Cents manufacturingPrice = 0;
    Cents artistMargin = 0;
    QString currency; // the code the report's price headers name: "USD", "AUD", ...

    // A cancelled line counts in no sum.
    bool isCancelled() const;
};

} // namespace earnings
