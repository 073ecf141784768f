// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class LineList;
class QTreeView;

// The "Debugging" tab: the lines of the last page read, with their numbers.
class DebuggingTab : public QWidget
{
    Q_OBJECT
public:
    explicit DebuggingTab(LineList *lines, QWidget *parent = nullptr);

private:
    QTreeView *lvList = nullptr;
};
