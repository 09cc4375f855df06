/*
 * Converts lengths from the VB6 design, in twips or 96-DPI pixels, into pixels for the primary
 * screen, scaled by its logical DPI over 96. It also picks the form font or the nearest installed
 * face.
 */
#include "gui/twips.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tolvane::gui {

namespace {

double screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen the design DPI of 96 is used, so the scale is 1.
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // A DPI that is not positive also gives scale 1 and never divides to zero.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

} // namespace

int twips(int value)
{
    // Worked: 1440 twips give 96 px at 96 DPI and 144 px at 144 DPI; 100 twips give 6.67, which
    // rounds to 7.
    return static_cast<int>(std::lround(value / 15.0 * screenScale()));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}

QSize twipsSize(int width, int height)
{
    return {twips(width), twips(height)};
}

int designPixels(int value)
{
    // Worked: 10 design pixels at 120 DPI give 12.5, which lround rounds away from zero to 13.
    return static_cast<int>(std::lround(value * screenScale()));
}

QFont msSansSerif(double pointSize, bool bold)
{
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        font.setFamily(QStringLiteral("MS Sans Serif"));
    } else {
        // The bitmap face of Windows is rarely installed here: the closest common faces.
        font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                          QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        // When none of the listed faces is installed, the hint still leads Qt to a sans serif
        // face.
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace tolvane::gui
