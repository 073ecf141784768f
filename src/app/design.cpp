// SPDX-License-Identifier: MIT
#include "design.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace design {
namespace {

// Looks up a control or a gap by name in one table of twips and turns the figure into pixels for
// the screen a given widget is on. button() and addGap() join these two steps to build the parts
// of a row, while windowGeometry() needs only the second. Names must match the table exactly.
struct Size
{
    QStringView name;
    int widthTwips;
    int heightTwips;
};

// Every size of the design, in twips.
constexpr Size kSizes[] = {
    // RedBubble
    {u"cmdGO", 2295, 375},
    {u"cmdGO-chkIncludePrivate", 225, 0},
    {u"chkIncludePrivate-optArt", 105, 0},
    // Stats: the totals
    {u"lblTotalNumber", 1335, 0},
    {u"lblTotalViews", 2415, 0},
    {u"lblTotalPublic", 1575, 0},
    {u"lblTotalPrivate", 1575, 0},
    {u"lblTotalNumber-lblTotalViewsx", 465, 0},
    {u"lblTotalViews-Label2", 945, 0},
    {u"lblTotalPublic-Label3", 345, 0},
    // Stats: the buttons
    {u"cmdEditImage", 1215, 375},
    {u"cmdEditPage", 1215, 375},
    {u"cmdExport", 1215, 375},
    {u"left-cmdEditImage", 1200, 0},
    {u"cmdEditImage-cmdEditPage", 2025, 0},
    // Debugging: the first column of the list
    {u"lvList.0", 1440, 0},
    // Download
    {u"cmdSelectAll", 1215, 375},
    {u"cmdDeselectAll", 1095, 375},
    {u"cmdDOWNLOAD", 1095, 375},
    {u"cmdSelectAll-cmdDeselectAll", 3705, 0},
    // The status bar
    {u"progress", 3000, 0},
};

Size size(QStringView name)
{
    for (const Size &s : kSizes) {
        if (s.name == name)
            return s;
    }
    // An unknown name stops a debug build here; with asserts off it measures 0 by 0, so the
    // control or gap has no design size.
    Q_ASSERT_X(false, "design::size", "a name without a design size");
    return {name, 0, 0};
}

} // namespace

int widthTwips(QStringView name)
{
    return size(name).widthTwips;
}

int heightTwips(QStringView name)
{
    return size(name).heightTwips;
}

int twipsToPixels(const QWidget *onScreenOf, int twips)
{
    const QScreen *s
        = onScreenOf && onScreenOf->screen() ? onScreenOf->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, 96 dpi is assumed: 1215 twips are then 1215 * 96 / 1440 = 81 pixels.
    const qreal dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return qRound(twips * dpi / 1440.0);
}

QPushButton *button(const QString &name, const QString &caption, const QWidget *onScreenOf)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    // The design size is a lower bound: a caption that needs more room still gets it, and the
    // fixed policy below keeps a layout from stretching the button.
    b->setMinimumSize(
        twipsToPixels(onScreenOf, widthTwips(name)), twipsToPixels(onScreenOf, heightTwips(name)));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

void addGap(QBoxLayout *row, QStringView name, const QWidget *onScreenOf)
{
    // The Preferred policy lets the spacer shrink to nothing; a Fixed one would add its width to
    // the window's minimum.
    row->addSpacerItem(new QSpacerItem(
        twipsToPixels(onScreenOf, widthTwips(name)), 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
}

} // namespace design

QRect design::windowGeometry(const QWidget *window)
{
    const QScreen *s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // At 96 dpi this is 915 by 634 pixels.
    QRect normal(0, 0, twipsToPixels(window, kWindowWidthTwips), twipsToPixels(window, kWindowHeightTwips));
    if (s)
        normal.moveCenter(s->availableGeometry().center());
    return normal;
}
