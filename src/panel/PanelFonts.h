#pragma once

#include <QFont>

// The panel's four fonts. The controls use a small sans serif dialog font; the headings, the
// area power exponent and the "r" of the area power use Verdana at fixed point sizes.
//
// The dialog font of the original layout, 8 pt "MS Sans Serif", is a bitmap font that Linux does
// not have. An Arial-metric sans (Liberation Sans, Arimo, Arial or arkpandora's Aerial) at 8 pt
// has the very same dialog base units, 6 x 13 pixels at 96 dpi, so the window keeps the size and
// proportions it was laid out for and every caption fits the room it was given. Where none of
// those is installed, DejaVu Sans at 8 pt is used; it is wider (base units 7 x 13), and since
// the layout is measured in dialog units the window simply grows with it.
//
// Verdana is requested by name: fonts-arkpandora supplies a Verdana-metric face ("Veranda")
// under that alias, and fontconfig falls back to DejaVu Sans, the family Verdana's design shares.
namespace PanelFonts {

QFont dialogFont();
QFont verdana(int pointSize);

}  // namespace PanelFonts
