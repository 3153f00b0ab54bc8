#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures the panel draws for itself: the diagrams of the two acoustic models shown beside
// the dimension choice, and the application icon. They are painted at start-up rather than
// shipped as image files, so they stay sharp and need nothing installed beside the program.
namespace PanelArtwork {

constexpr int pictureWidth = 198;
constexpr int pictureHeight = 89;

// The one-dimensional model: a Kelly-Lochbaum chain whose section impedances are set from the
// area curve. The area curve A from glottis to lips, cut into sections by vertical lines, above
// the row of scattering junctions of the chain.
QPixmap chainPicture();

// The two-dimensional model: a rectangular waveguide mesh whose impedance contour follows the
// tract's width, narrowing and widening between glottis and lips.
QPixmap meshPicture();

// The application icon: a vocal tract outline over a sound wave, at 16, 32, 48 and 64 pixels.
QIcon appIcon();

}  // namespace PanelArtwork
