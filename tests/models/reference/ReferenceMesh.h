#pragma once

#include <vector>

#include "models/reference/ReferenceNasal.h"
#include "models/reference/ReferenceTract.h"

// The oracle of the two-dimensional tract: a rectilinear waveguide mesh of N rows (glottis to
// lips) by W columns, each junction a four-port scattering junction, every table a list of rows.
// The impedance of each waveguide is the mean of the two corner impedances it joins; a corner
// carries the powered profile value of its row edge, pulled towards the smallest impedance of the
// loaded shape by the raised-cosine weight of its column edge. The admittances are taken from the
// impedances afresh at every scatter. With the velum open, the right-hand wall of the port's row
// gives way to the nasal branch (ReferenceNasal) at its last junction; the wave coming back keeps
// the wall's loss, and the nostrils' output joins the lips'.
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
};
