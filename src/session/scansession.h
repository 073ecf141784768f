// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// What becomes of a finished scan: saved to the shop's history, compared with the scan before, told to
// whoever subscribes. The window and batch mode hold one each.
class ScanSession : public QObject
{
    Q_OBJECT
public:
    explicit ScanSession(QObject *parent = nullptr);
};
