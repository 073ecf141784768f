// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A message of the window, "Tallywick Stats" in its title, opened once back in the event loop and never
// waited for: the window goes on handling its events while it stands. Its text is plain text (it carries
// addresses and reasons from pages and files). It deletes itself when closed.
QMessageBox *openMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::Warning);
