// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

class QBoxLayout;
class QRect;
class QPushButton;
class QString;
class QWidget;

// The window's design: the sizes of its controls and the room between them, in twips (1440 to the
// inch), turned into pixels on the screen the window is on.
namespace design {

// The window's inner area in the design.
inline constexpr int kWindowWidthTwips = 13725;
inline constexpr int kWindowHeightTwips = 9510;

// The design's width (and height; 0 leaves the control its own) of a control or of a gap, by name. A
// gap is named after the two controls it separates.
int widthTwips(QStringView name);
int heightTwips(QStringView name);

int twipsToPixels(const QWidget *onScreenOf, int twips);
// The window restored: its design size, centred on the screen it is on.
QRect windowGeometry(const QWidget *window);

// A button of the design's size that keeps it.
QPushButton *button(const QString &name, const QString &caption, const QWidget *onScreenOf);
// The design's room between two controls of a row, by the gap's name; it gives way when the window is
// narrower than the design, so the window can always take its design size.
void addGap(QBoxLayout *row, QStringView name, const QWidget *onScreenOf);

} // namespace design
