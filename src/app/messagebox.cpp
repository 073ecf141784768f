// SPDX-License-Identifier: MIT
#include "messagebox.h"

#include <QTimer>

using namespace Qt::StringLiterals;

QMessageBox *openMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    auto *box = new QMessageBox(icon, u"Tallywick Stats"_s, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QTimer::singleShot(0, box, [box] { box->open(); });
    return box;
}
