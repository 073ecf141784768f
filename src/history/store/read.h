// SPDX-License-Identifier: MIT
#pragma once
// The one form every read of the history answers in: its value, or why it failed.

#include <QString>

#include <utility>

namespace history {

// What a read of the history gives: its value, or why the history could not be read. A read that
// failed is never taken as a history without scans.
template<typename T> struct Read
{
    bool ok = false;
    QString errorString; // why the read failed, and what to do; empty when ok
    T value {};
};

template<typename T> Read<T> readFailed(const QString &why)
{
    Read<T> r;
    r.errorString = why;
    return r;
}

template<typename T> Read<T> readOk(T value)
{
    Read<T> r;
    r.ok = true;
    r.value = std::move(value);
    return r;
}

} // namespace history
