#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "area/AreaFunction.h"
#include "models/reference/ReferenceSinus.h"
#include "models/reference/ReferenceTract.h"

class SynthSettings;

// The oracle of the nasal branch, written as plainly as the chain's: M = trunc(nasalLength / step)
// junctions over the nasal area function "XRay\Nasal" (port to nostrils), the first section the
// port whose area the velum sets, the nostrils reflecting like the lips. The port opens onto the
// tract junction nearest 45 % of the way from the glottis, which becomes a three-port junction:
// p = 2 (Y_glottis a + Y_lips b + Y_port c) / (Y_glottis + Y_lips + Y_port), every port sending
// back p less what arrived. The port's area glides to the settings' velumArea over 0.05 s, one
// step per sample after the waves moved. A port that arrives at 0 leaves the tract's junction a
// two-port one again, while the branch rings on behind it for 0.3 s (nothing entering the port's
// section, whose closed area reflects at the velum), and is then silenced; a closed branch that
// is not ringing is not computed at all. With the settings' sinuses on, the junctions the paranasal
// sinuses hang from (ReferenceSinus.h) solve their pressure with the sinuses' flow,
// p = (2 (a / z0 + b / z1) - s H) / (1 / z0 + 1 / z1 + s G), the sinus flow converted to the
// junction's admittances by s = (1 / z0 + 1 / z1) / (A0 + A1), its sections' admittance per cm^2.
// The port's section has the area A c T / l of a port l = c / 44100 long, so that a small opening
// constricts alike at every rate.
class ReferenceNasal {
public:
    // The nostrils reflect with `nostrilReflection` (the model's lips' factor).
    ReferenceNasal(SynthSettings* settings, int oralSections, float nostrilReflection);

    bool open() const { return open_; }
    bool ringing() const { return ringing_; }
    int portJunction() const { return portJunction_; }

    // Reflection coefficients from the area power (the port's from its present area).
    void shapeChanged();
    // The three-port junction and one sample of the branch; returns what the nostrils radiate.
    double advance(double zGlottis, double zLips, float fromGlottis, float fromLips, float& toLips,
                   float& toGlottis, bool filterOn, const ReferenceTract::Biquad& lipFilter);
    // The port opening across a row of the mesh: the junction where the row's fifth ports, of
    // admittances `admittance`, meet the branch, whose port section is as wide as the row (its
    // admittance their sum). Takes the waves the row sent to it, writes those it sends back, runs
    // the branch without a radiation filter and returns the nostrils' output scaled by their
    // diameter (20 / profile value) as the mesh scales its lips'.
    double advanceRow(const std::vector<double>& admittance, const std::vector<float>& fromRow,
                      std::vector<float>& toRow);
    // One sample of the branch ringing behind the shut port; returns what the nostrils radiate (the
    // mesh's row: scaled by their diameter as advanceRow's).
    double ringDown(bool filterOn, const ReferenceTract::Biquad& lipFilter);
    double ringDownRow();
    // The port's powered impedance, from its present area.
    double portImpedance() const;
    // One step of the port's glide towards the settings' velum area.
    void followVelum();

private:
    void scatterBranch();
    void silence();
    void rang();
    double propagateBranch(float toNasal, bool filterOn, const ReferenceTract::Biquad* lipFilter);
    float nostrilReflection_;

    SynthSettings* settings_;
    int sections_ = 0;
    int portJunction_ = 0;
    std::unique_ptr<AreaFunction> shape_;
    std::vector<float> reflection_;
    std::vector<float> rightIn_, leftIn_, rightOut_, leftOut_;
    float portIn_ = 0.0f;
    float power_ = 2.0f;
    ReferenceTract::Biquad nostrils_;
    ReferenceSinuses sinuses_;

    bool open_ = false;
    bool ringing_ = false;
    std::uint32_t rung_ = 0;
    bool gliding_ = false;
    float area_ = 0.0f;
    float from_ = 0.0f;
    float target_ = 0.0f;
    std::uint32_t count_ = 0;
    std::uint32_t length_ = 0;
};
