#pragma once

#include <cstddef>
#include <vector>

// The slow airflow of speech: the mean flow from the lungs through the glottis and the tract's
// narrowest place, and the pressure in the cavity between them (Stevens 1998 ch. 1-2, the
// two-resistance model; Rothenberg 1968). The lungs hold the subglottal pressure Ps; the glottis
// (kinetic and viscous resistance of its slit, Ishizaka and Flanagan 1972) lets Ug into the cavity
// behind the constriction; the constriction (kinetic resistance of its jet, viscous resistance of
// the sections) lets Uc out to the open air, and an open velopharyngeal port lets air out through
// the nose beside it. The cavity between them stores air in the compressibility of its volume,
// V / (rho c^2), and in the yield of its walls, W / K (the walls' stiffness per unit area, the
// same walls the acoustics let yield), so
//
//     C dPo/dt = Ug(Ps - Po) - Uc(Po).
//
// For an open vowel Po stays a few pascal and Ug = Uc; behind a full closure Uc vanishes and Po
// rises towards Ps within a few tens of milliseconds as the walls give way; at the release the
// stored pressure drives the burst's brief high flow. One backward-Euler step per sample (the
// equation is stiff: with an open tract its time constant is far below a sample), solved by a
// safeguarded Newton iteration, so it stays stable however the shape moves.
//
// The constriction is the narrowest section beyond the larynx tube (the first `larynxLength` cm
// belong to the glottis' own airway; their narrow epilarynx is in the viscous sum but makes no
// jet of its own). Nothing allocates after resize.
class MeanFlow {
public:
    // Epilarynx length that is not searched for the oral constriction, cm.
    static constexpr double larynxLength = 2.5;
    // The glottis' slit: its thickness along the flow and its length (Ishizaka and Flanagan 1972).
    static constexpr double glottisDepth = 0.3;   // cm
    static constexpr double glottisLength = 1.4;  // cm
    // The nasal passages' own viscous resistance (dyn s/cm^5), beside the port's jet.
    static constexpr double noseViscous = 2.0;
    // The solve stops when the flows balance to this fraction (or after this many steps).
    static constexpr double tolerance = 1e-7;
    static constexpr int maxIterations = 40;
    // The jet's area opens at most this fast (cm^2/s). The glides move the profile's inverse
    // diameters linearly, so a closure's area stays near zero for most of a release glide and
    // then opens within a fraction of a millisecond; articulators open a closure at about
    // 100 cm^2/s (Stevens 1998 ch. 7). The flow sees the area open at that rate; closing is
    // not limited.
    static constexpr double openingRate = 100.0;

    // Tables for `points` profile points, sections `sectionLength` cm long, one step per sample.
    void resize(std::size_t points, double sectionLength, double sampleRate);
    // The tract's shape: the area (cm^2) and diameter (cm) of every profile point, glottis first.
    // Finds the constriction and recomputes the resistances and the cavity's compliance.
    void reshape(const double* area, const double* diameter);
    // The section (profile point) of the velopharyngeal port, or past the end when there is none.
    void setNasalPort(std::size_t point) { nasalPort_ = point; }

    // One sample: lungs at `lungPressure`, glottis open to `glottisArea`, velopharyngeal port open
    // to `portArea` (cm^2 and dyn/cm^2). Updates the flows and the cavity pressure.
    void step(double lungPressure, double glottisArea, double portArea);
    void clear();

    double glottalFlow() const { return glottalFlow_; }            // Ug, cm^3/s
    double constrictionFlow() const { return constrictionFlow_; }  // Uc through the mouth, cm^3/s
    double cavityPressure() const { return cavityPressure_; }      // Po, dyn/cm^2
    std::size_t constriction() const { return constriction_; }     // profile point of the narrowest place
    // The constriction's area as the flow sees it (see openingRate), cm^2.
    double constrictionArea() const { return constrictionArea_; }
    double compliance() const { return compliance_; }  // cm^5/dyn

private:
    std::size_t points_ = 0;
    double length_ = 0.0;
    double dt_ = 0.0;
    std::size_t firstOral_ = 0;
    std::size_t nasalPort_ = static_cast<std::size_t>(-1);
    std::size_t constriction_ = 0;
    double constrictionArea_ = 0.0;  // what the jet sees
    double geometricArea_ = 0.0;     // the shape's
    double kinetic_ = 0.0;           // of the constriction's jet
    double viscous_ = 0.0;           // of all the sections
    double compliance_ = 1e-9;       // of the cavity behind the constriction
    double glottalFlow_ = 0.0;
    double constrictionFlow_ = 0.0;
    double cavityPressure_ = 0.0;
};
