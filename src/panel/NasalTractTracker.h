#pragma once

#include <vector>

#include "analysis/BranchedTube.h"

class NasalBranch;
class SynthEngine;
class SynthSettings;
class TubeShape;

// Follows the run's nasal tract for the analysis window: the nasal area function on the branch's
// own grid (loaded once per run), the velopharyngeal port's area as the model glides it, and the
// anti-resonances of the branched tube that the tract on screen and the port make, recalculated
// only when one of them changed. The port's area is read from the model under the engine lock,
// like the working shape; everything else runs on the window thread outside it.
class NasalTractTracker {
public:
    // Calculated anti-resonances stop here: above about 5 kHz the tract's cross-modes begin and
    // a plane-wave tube no longer describes it.
    static constexpr double topHz = 5000.0;

    // Takes the nasal branch of the engine's model, or lets go of it (no engine, or no model: the
    // last tract and its anti-resonances stay, as the oral shape stays on screen after Stop).
    void attach(SynthEngine* engine, const SynthSettings* settings);

    // True when there is a nasal tract to draw.
    bool known() const { return !nasalAreas_.empty(); }
    // Copies the port's area as the model has it now. Call with the engine lock held.
    void readPort();
    // Lays the branched tube along the oral shape on screen and recalculates its anti-resonances
    // if the shape or the port changed since the last call.
    void update(const TubeShape& oral);

    // The tract with its branch (the port's section first, at the port's area; 0 while closed).
    const BranchedTube::Geometry& geometry() const { return geometry_; }
    double portArea() const { return portArea_; }  // cm², 0 = closed
    // Anti-resonances below topHz (Hz, rising); empty while the port is closed.
    const std::vector<double>& antiResonances() const { return zeros_; }

private:
    const NasalBranch* branch_ = nullptr;  // owned by the engine's model
    double step_ = 0.0;                    // cm
    double speed_ = 0.0;                   // cm/s
    std::vector<double> nasalAreas_;       // cm², the branch's points past the port
    float portRead_ = 0.0f;                // as copied under the lock
    double portArea_ = 0.0;
    std::vector<double> oralAreas_;  // the shape the zeros were calculated for
    double calculatedPort_ = -1.0;
    BranchedTube::Geometry geometry_;
    std::vector<double> zeros_;
};
