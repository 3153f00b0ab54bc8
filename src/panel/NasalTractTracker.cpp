#include "panel/NasalTractTracker.h"

#include <cstdint>

#include "analysis/TubeShape.h"
#include "area/AreaFunction.h"
#include "engine/SynthEngine.h"
#include "engine/TractGrid.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/nose/NasalBranch.h"
#include "settings/SynthSettings.h"

namespace {

// The nasal area function the branch is built from (Dang, Honda and Suzuki 1994).
constexpr const char* nasalShapeName = "XRay\\Nasal";

const NasalBranch* branchOf(TractModel* model) {
    if (const auto* chain = dynamic_cast<const WaveguideChain*>(model)) return &chain->nasalBranch();
    if (const auto* mesh = dynamic_cast<const WaveguideMesh*>(model)) return &mesh->nasalBranch();
    return nullptr;
}

}  // namespace

void NasalTractTracker::attach(SynthEngine* engine, const SynthSettings* settings) {
    // Without a run the last tract stays on screen, as the oral shape does after Stop.
    branch_ = nullptr;
    portRead_ = 0.0f;
    TractModel* model = engine && settings ? engine->model() : nullptr;
    const NasalBranch* branch = branchOf(model);
    if (!branch) return;
    nasalAreas_.clear();
    oralAreas_.clear();
    geometry_ = {};
    zeros_.clear();
    portArea_ = 0.0;
    calculatedPort_ = -1.0;
    if (branch->sectionCount() < 2) return;
    branch_ = branch;
    step_ = 100.0 * static_cast<double>(settings->spatialStep);
    speed_ = 100.0 * TractGrid::speedOfSound;
    // The branch's points past the port, as the branch loads them.
    const AreaFunction nasal(nasalShapeName, static_cast<std::uint16_t>(branch->sectionCount() - 1));
    nasalAreas_ = TubeShape(nasal, static_cast<double>(settings->spatialStep)).areas();
}

void NasalTractTracker::readPort() {
    portRead_ = branch_ ? branch_->portArea() : 0.0f;
}

void NasalTractTracker::update(const TubeShape& oral) {
    if (!branch_ || oral.size() < 2) return;
    portArea_ = static_cast<double>(portRead_);
    if (oral.areas() == oralAreas_ && portArea_ == calculatedPort_) return;
    oralAreas_ = oral.areas();
    calculatedPort_ = portArea_;
    geometry_ = BranchedTube::fromGrid(oralAreas_, step_, branch_->portJunction(), portArea_, nasalAreas_);
    const BranchedTube tube(geometry_, speed_);
    zeros_ = tube.antiResonances(topHz);
}
