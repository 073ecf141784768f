// SPDX-License-Identifier: MIT
#include "messagebox.h"

#include <QGridLayout>
#include <QSpacerItem>
#include <QTimer>

using namespace Qt::StringLiterals;

QMessageBox *openMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    auto *box = new QMessageBox(icon, u"Tallywick Stats"_s, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // A short message makes a box narrower than its title, which the window manager then cuts: the box
    // is at least as wide as the title with room for the frame's icon and buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QFontMetrics metrics = box->fontMetrics();
        const int width = metrics.horizontalAdvance(box->windowTitle()) + 12 * metrics.height();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
            0, 1, grid->columnCount());
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QTimer::singleShot(0, box, [box] { box->open(); });
    return box;
}
