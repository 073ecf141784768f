// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

// The busy pointer, held while the guard lives: every pointer set is restored once, on every path.
class BusyPointer
{
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
    BusyPointer(BusyPointer &&) = delete;
    BusyPointer &operator=(BusyPointer &&) = delete;
};
