#pragma once

// Where the air is turbulent at this moment, for display (the analysis window marks it on the
// tract): the constriction's noise source and the aspiration at a spread glottis, with their rms
// source pressures. A model without airflow reports none.
struct NoiseSources {
    bool airflow = false;         // the model lets air flow at all
    double constrictionPa = 0.0;  // rms source pressure past the constriction, Pa (0: laminar jet)
    double sourceCm = 0.0;        // where that noise enters, cm from the glottis
    bool outside = false;         // ... or just outside the lips (/f/, a labial release)
    double aspirationPa = 0.0;    // rms source pressure at the glottis, Pa (0: not spread)
};
