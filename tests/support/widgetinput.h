// SPDX-License-Identifier: MIT
#pragma once

// What the widget tests do as a person does: find a control by its caption, drag a splitter's handle.

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QString>
#include <QWidget>

// The child of `parent` of type T whose text() is `text`; null when there is none.
template<typename T> T *childWithText(const QWidget *parent, const QString &text)
{
    for (T *child : parent->findChildren<T *>()) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}

// Drags the handle between the first two parts of `split` by `dy` pixels, as the mouse does.
inline void dragSplitter(QSplitter *split, int dy)
{
    QSplitterHandle *handle = split->handle(1);
    const QPoint from(handle->width() / 2, handle->height() / 2);
    const QPoint to = from + QPoint(0, dy);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(
        QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}
