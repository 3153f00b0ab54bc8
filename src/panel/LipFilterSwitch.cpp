/*
 * Decides from the dimension and acoustics whether the lip filter is used; showFor feeds usedBy
 * into the button's enabled state and, when the filter is unused, takes the tooltip from
 * whyUnused.
 */
#include "panel/LipFilterSwitch.h"

#include <QPushButton>

bool LipFilterSwitch::usedBy(int dimension, Acoustics acoustics) {
    return dimension == 1 && acoustics == Acoustics::Classic;
}

QString LipFilterSwitch::whyUnused(int dimension, Acoustics acoustics) {
    // The dimension is checked first, so a 2D run with physical acoustics gets the mesh's
    // explanation.
    if (dimension != 1)
        return QStringLiteral("The 2D mesh has no lip filter; the switch is kept for the next 1D run.");
    if (acoustics != Acoustics::Classic)
        return QStringLiteral(
            "Physical acoustics radiate through the lip opening's radiation impedance; the lip filter is "
            "not used, and the switch is kept for classic runs.");
    return QString();
}

void LipFilterSwitch::showFor(int dimension, Acoustics acoustics) {
    const bool used = usedBy(dimension, acoustics);
    button_->setEnabled(used);
    button_->setToolTip(used ? QStringLiteral("The lips' radiation filter of the 1D chain: on, or a plain "
                                              "reflection of -0.85")
                             : whyUnused(dimension, acoustics));
}
