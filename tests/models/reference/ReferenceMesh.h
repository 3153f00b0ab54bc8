#pragma once

#include <vector>

#include "models/reference/ReferenceNasal.h"
#include "models/reference/ReferenceTract.h"

// The oracle of the two-dimensional tract: a rectilinear waveguide mesh of N rows (glottis to
// lips) by W columns, each junction a four-port scattering junction, every table a list of rows.
// The impedance of each waveguide is the mean of the two corner impedances it joins; a corner
// carries the powered profile value of its row edge, pulled towards the smallest impedance of the
// loaded shape by the raised-cosine weight of its column edge. The admittances are taken from the
// impedances afresh at every scatter. With the velum open, every junction of the port's row has a
// fifth port, of admittance sqrt(2) (1/zPort) / (1/zGlottisSide + 1/zLipSide) (1/zUp + 1/zDown),
// and the fifth ports meet the nasal branch (ReferenceNasal) in one junction half a step away; the
// nostrils' output joins the lips'.
class ReferenceMesh : public ReferenceTract {
public:
    explicit ReferenceMesh(SynthSettings* settings);

    void shapeChanged() override;

    static constexpr float glottisReflection = 0.97f;
    static constexpr float lipReflection = -0.9f;
    static constexpr float wallReflection = 0.94f;

protected:
    double advance() override;

private:
    using Table = std::vector<std::vector<float>>;

    int rows_;
    int columns_;
    Table pressure_;
    Table inUp_, outUp_, inDown_, outDown_;
    Table inLeft_, outLeft_, inRight_, outRight_;
    Table zUp_, zDown_, zLeft_, zRight_;
    ReferenceNasal nasal_;
    std::vector<float> inPort_, outPort_;  // the port row's fifth ports: arriving, leaving

    // The admittance of each fifth port of the port row, from the present shape and port area.
    std::vector<double> portAdmittances() const;
};
