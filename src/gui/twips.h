/// \file VB6 measures forms in twips: 1440 a logical inch, so 15 twips a pixel at 96 DPI. The
/// windows are laid out in the twips of their VB6 design, scaled for the screen.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace tolvane::gui {

/// Pixels for a length in twips on the primary screen (15 twips a pixel at 96 DPI).
int twips(int value);
QRect twipsRect(int left, int top, int width, int height);
QSize twipsSize(int width, int height);
/// Pixels for a length in pixels of the 96-DPI design.
int designPixels(int value);

/// "MS Sans Serif" at the given size, or the system's sans serif face where it is missing.
QFont msSansSerif(double pointSize, bool bold);

/// A VB colour literal (&H00BBGGRR&) as a QColor value.
constexpr unsigned vbColor(unsigned bgr)
{
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

/// &H00C0FFFF&: the light yellow of the add-in's lists.
inline constexpr unsigned kListBackground = vbColor(0x00C0FFFFu);
/// &H00E0E0E0&: the separator lines of the result window.
inline constexpr unsigned kSeparatorColor = vbColor(0x00E0E0E0u);

} // namespace tolvane::gui
