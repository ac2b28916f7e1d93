#pragma once

#include <QIcon>
#include <QStyle>

class QPalette;

namespace aurevant {

// An icon of the desktop's icon theme, or the style's own when the theme has none, drawn in one
// colour of `palette` with its lines kept: the text colour, the disabled text colour when
// disabled and the highlighted text colour when selected. Icons of a light theme are black and
// vanish on a dark one; a single colour taken from the palette reads on either. Made anew when the
// palette changes.
QIcon themedIcon(
    const QString& themeName, QStyle::StandardPixmap fallback, const QStyle& style, const QPalette& palette);

} // namespace aurevant
