/*
 * Gives the whole application one dark look by installing the Fusion style and then a palette
 * built from a few fixed colours. darkPalette() first fills the roles for every state and then
 * overrides some of them for disabled controls.
 */
#include "app/darktheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace aurevant {

namespace {

// The colours of the skin's artwork.
const QColor kWindow(0x2b, 0x35, 0x40);
// Also the text colour on highlighted items, where dark text stands on the bright accent.
const QColor kBase(0x1f, 0x26, 0x2e);
const QColor kAlternateBase(0x29, 0x32, 0x3c);
const QColor kButton(0x3d, 0x49, 0x57);
const QColor kText(0xe8, 0xee, 0xf4);
const QColor kDisabledText(0x6f, 0x7d, 0x8c);
const QColor kAccent(0x35, 0xc8, 0xd8);
const QColor kLink(0x7f, 0xe3, 0xf0);

QPalette darkPalette()
{
    QPalette palette;
    // setColor() without a group writes the active, inactive and disabled groups alike, so the
    // disabled overrides have to come after these lines or they would be lost.
    palette.setColor(QPalette::Window, kWindow);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::Base, kBase);
    palette.setColor(QPalette::AlternateBase, kAlternateBase);
    palette.setColor(QPalette::ToolTipBase, kButton);
    palette.setColor(QPalette::ToolTipText, kText);
    palette.setColor(QPalette::PlaceholderText, kDisabledText);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Button, kButton);
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, kAccent);
    palette.setColor(QPalette::HighlightedText, kBase);
    palette.setColor(QPalette::Link, kLink);
    palette.setColor(QPalette::LinkVisited, kLink);
    // The bevel shades are derived, so they follow a change of the base colours. The factors are
    // percentages of brightness: 130 takes kButton's HSV value from 87 to about 113, and
    // darker(120) takes kWindow's from 64 to about 53.
    palette.setColor(QPalette::Light, kButton.lighter(130));
    palette.setColor(QPalette::Midlight, kButton.lighter(115));
    palette.setColor(QPalette::Mid, kWindow.darker(120));
    palette.setColor(QPalette::Dark, kBase.darker(120));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role :
        {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, kDisabledText);
    // Disabled fields and buttons take the window's colour and so sink into the background.
    palette.setColor(QPalette::Disabled, QPalette::Base, kWindow);
    palette.setColor(QPalette::Disabled, QPalette::Button, kWindow);
    return palette;
}

} // namespace

void applyDarkTheme()
{
    // Fusion draws every control from the palette, so no desktop theme can bring light boxes back.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Set after the style, because a change of style can bring its own colours back. It is also
    // set when Fusion could not be created.
    QApplication::setPalette(darkPalette());
}

} // namespace aurevant
