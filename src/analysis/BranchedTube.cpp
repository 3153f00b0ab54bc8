#include "analysis/BranchedTube.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace {

using Complex = std::complex<double>;

// Pressure and volume velocity at one place along the tube, with the characteristic impedance
// rho c taken as 1 (only ratios of these values are ever used).
struct State {
    Complex pressure;
    Complex flow;
};

// Narrower than this a section counts as closed; its impedance stays finite so the arithmetic does.
constexpr double narrowestArea = 1e-6;  // cm²
constexpr double lowestHz = 40.0;       // below the lowest resonance of any tract
constexpr int bisections = 32;          // the scan's 5 Hz interval narrowed to about a nanohertz

// The cosine and sine of k l for the last length seen: the sections of a grid share one length
// (the ends half of it), so the walk along a tract takes a few of them instead of one per section.
class Phase {
public:
    explicit Phase(double k) : k_(k) {}
    void of(double length) {
        if (length == length_) return;
        length_ = length;
        cos_ = std::cos(k_ * length);
        sin_ = std::sin(k_ * length);
    }
    double cos() const { return cos_; }
    double sin() const { return sin_; }

private:
    double k_;
    double length_ = -1.0, cos_ = 1.0, sin_ = 0.0;
};

// From the far end of a lossless section to its near end: the transmission-line matrix
// [cos kl, j Z0 sin kl; j sin kl / Z0, cos kl], Z0 = rho c / A.
State through(const TubeSection& section, Phase& phase, const State& far) {
    const double area = std::max(section.area, narrowestArea);
    phase.of(section.length);
    const double c = phase.cos();
    const double s = phase.sin();
    const Complex j(0.0, 1.0);
    return {c * far.pressure + j * (s / area) * far.flow, j * (s * area) * far.pressure + c * far.flow};
}

// The state at an open end that lets one unit of volume velocity out, and how much it lets out: a
// closed end (a last section of no area) lets out none and holds a pressure; an open end presses
// the flow through the inertance of a baffled piston of the end's area, j k (8 a / 3 pi) / A.
std::pair<State, double> endState(const std::vector<TubeSection>& side, double k) {
    if (side.empty() || !(side.back().area > 0.0)) return {{1.0, 0.0}, 0.0};
    const double area = side.back().area;
    const double radius = std::sqrt(area / std::numbers::pi);
    const double endCorrection = 8.0 * radius / (3.0 * std::numbers::pi);
    return {{Complex(0.0, k * endCorrection / area), 1.0}, 1.0};
}

// Walks from the far end of `side` to its near end.
State walk(const std::vector<TubeSection>& side, Phase& phase, State state) {
    for (auto section = side.rbegin(); section != side.rend(); ++section)
        state = through(*section, phase, state);
    return state;
}

// In a lossless network every value is real up to a phase that is the same at every frequency
// (0 or 90 degrees): the sum of the two parts is the value with its sign.
double signedValue(Complex value) {
    return value.real() + value.imag();
}

}  // namespace

double BranchedTube::Geometry::portDistance() const {
    double distance = 0.0;
    for (const TubeSection& section : glottisSide) distance += section.length;
    return distance;
}

BranchedTube::BranchedTube(Geometry geometry, double speedOfSound)
    : geometry_(std::move(geometry)), speed_(speedOfSound) {}

BranchedTube::Geometry BranchedTube::fromGrid(const std::vector<double>& oralAreas, double step,
                                              std::size_t portJunction, double portArea,
                                              const std::vector<double>& nasalAreas) {
    Geometry geometry;
    const std::size_t points = oralAreas.size();
    if (points < 2 || !(step > 0.0)) return geometry;
    portJunction = std::min(portJunction, points - 2);
    for (std::size_t i = 0; i < points; ++i) {
        const double length = i == 0 || i + 1 == points ? step / 2.0 : step;
        (i <= portJunction ? geometry.glottisSide : geometry.lipSide).push_back({oralAreas[i], length});
    }
    if (nasalAreas.empty()) return geometry;
    geometry.branch.push_back({std::max(0.0, portArea), step});
    for (std::size_t i = 0; i < nasalAreas.size(); ++i)
        geometry.branch.push_back({nasalAreas[i], i + 1 == nasalAreas.size() ? step / 2.0 : step});
    return geometry;
}

BranchedTube::Values BranchedTube::at(double hertz) const {
    const double k = 2.0 * std::numbers::pi * hertz / speed_;
    Phase phase(k);
    const auto [lipEnd, lipFlow] = endState(geometry_.lipSide, k);
    const State oral = walk(geometry_.lipSide, phase, lipEnd);
    State port = oral;
    Complex output = lipFlow;
    if (branched()) {
        // Scale the oral and the nasal solutions to one pressure at the port (each by the other's
        // pressure, which never divides by zero); their volume velocities then add up.
        const auto [nostrilEnd, nostrilFlow] = endState(geometry_.branch, k);
        const State nasal = walk(geometry_.branch, phase, nostrilEnd);
        const Complex oralScale = nasal.pressure;
        const Complex nasalScale = oral.pressure;
        port = {oralScale * oral.pressure, oralScale * oral.flow + nasalScale * nasal.flow};
        output = oralScale * lipFlow + nasalScale * nostrilFlow;
    }
    const State glottis = walk(geometry_.glottisSide, phase, port);
    return {signedValue(output), signedValue(glottis.flow)};
}

double BranchedTube::refine(double Values::*which, double low, double high, bool lowNegative) const {
    for (int i = 0; i < bisections; ++i) {
        const double middle = 0.5 * (low + high);
        const double there = at(middle).*which;
        if (there == 0.0) return middle;
        ((there < 0.0) == lowNegative ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

BranchedTube::Roots BranchedTube::roots(double topHz) const {
    // One scan finds the sign changes of both functions; bisection narrows each on its own. A
    // value exactly zero holds no sign: the last sign seen stands, and the bracket widens over it.
    Roots found;
    Values lastSign = at(lowestHz);
    Values lastHz{lowestHz, lowestHz};
    for (double hertz = lowestHz + scanStepHz; hertz <= topHz; hertz += scanStepHz) {
        const Values value = at(hertz);
        for (const auto& [which, zeros] :
             {std::pair{&Values::output, &found.output}, std::pair{&Values::glottis, &found.glottis}}) {
            const double now = value.*which;
            if (now == 0.0) continue;
            const double before = lastSign.*which;
            if (before != 0.0 && (now < 0.0) != (before < 0.0))
                zeros->push_back(refine(which, lastHz.*which, hertz, before < 0.0));
            lastSign.*which = now;
            lastHz.*which = hertz;
        }
    }
    return found;
}

std::vector<double> BranchedTube::antiResonances(double topHz) const {
    if (!branched()) return {};
    Roots found = roots(topHz);
    std::vector<double>& zeros = found.output;
    // A zero within a per cent of a pole all but cancels it and leaves no trace in the sound: the
    // resonances of a cavity behind a closure (the front of the mouth in /N/), barely coupled to the
    // rest through the closure's tiny opening, appear as such pairs a few hertz apart.
    const std::vector<double>& poles = found.glottis;
    std::erase_if(zeros, [&](double zero) {
        return std::any_of(poles.begin(), poles.end(),
                           [zero](double pole) { return std::abs(pole - zero) < cancellingFraction * zero; });
    });
    return zeros;
}

std::vector<double> BranchedTube::resonances(double topHz) const {
    return roots(topHz).glottis;
}
