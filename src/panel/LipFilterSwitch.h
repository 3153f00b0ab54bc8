#pragma once

#include <QString>

#include "settings/SynthSettings.h"

class QPushButton;

// Whether the panel's Lip Filter button means anything for the run it sets up. The lip filter is
// the classic chain's radiation at the lips: the 2D mesh has none, and the physical acoustics
// radiate through the radiation impedance of the lip opening instead. While the chosen model and
// acoustics do not use it the button is greyed and its tooltip says why; the switch itself keeps
// its value, so the next run that uses the filter finds it as the user left it.
class LipFilterSwitch {
public:
    explicit LipFilterSwitch(QPushButton* button) : button_(button) {}

    // True when a run of this dimension (1 chain, 2 mesh) and acoustics passes through the filter.
    static bool usedBy(int dimension, Acoustics acoustics);
    // Why the filter is not used (empty when it is).
    static QString whyUnused(int dimension, Acoustics acoustics);

    // Greys or restores the button for the model and acoustics chosen, and explains it.
    void showFor(int dimension, Acoustics acoustics);

private:
    QPushButton* button_;
};
