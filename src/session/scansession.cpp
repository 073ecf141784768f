// SPDX-License-Identifier: MIT
#include "scansession.h"

ScanSession::ScanSession(QObject *parent)
    : QObject(parent)
{
}
