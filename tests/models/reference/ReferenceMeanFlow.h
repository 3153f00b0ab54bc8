#pragma once

#include <vector>

// The oracle of the airflow's mean-flow solver (MeanFlow), written from the equations in the most
// plain way: the glottis, the narrowest section past the first 2.5 cm and an open velopharyngeal
// port as jets (dP = rho U^2 / (2 A^2)) and viscous channels (glottis 12 mu d l^2 / A^3 with
// d = 0.3 cm and l = 1.4 cm; every section 8 pi mu l / A^2; the nose 2 dyn s/cm^5), the cavity
// behind the constriction storing air in V / (rho c^2) + W / K, one backward-Euler step per sample
// solved by 200 bisections of the flow balance; the jet's area opens at most 100 cm^2/s.
class ReferenceMeanFlow {
public:
    ReferenceMeanFlow(double sectionLength, double sampleRate) : l_(sectionLength), fs_(sampleRate) {}

    // Areas (cm^2) of the profile points, glottis first; `nasalPoint` the first point in front of
    // the port.
    void setShape(const std::vector<double>& areas, int nasalPoint = 1 << 30);
    void step(double lungPressure, double glottisArea, double portArea);

    double cavityPressure() const { return p_; }
    double glottalFlow() const { return ug_; }
    double constrictionFlow() const { return uc_; }
    int constriction() const { return m_; }

private:
    double l_, fs_;
    std::vector<double> a_;
    int m_ = 0;
    int nasal_ = 1 << 30;
    double jetArea_ = 1e-6;
    double p_ = 0.0, ug_ = 0.0, uc_ = 0.0;
};
