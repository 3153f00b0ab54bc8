#include "models/airflow/Airflow.h"

#include <algorithm>
#include <cmath>

#include "models/physical/TubeAcoustics.h"
#include "settings/SynthSettings.h"

Airflow::Airflow(const SynthSettings* settings, std::size_t junctions, double sampleRate,
                 double sectionLength)
    : settings_(settings),
      n_(junctions),
      sampleRate_(sampleRate),
      length_(sectionLength),
      constrictionSource_(sampleRate, settings->turbulenceSeed),
      // The default seed gives the glottis' source 0xD1B54A32D192ED03, another seed another draw.
      glottisSource_(sampleRate, settings->turbulenceSeed ^ (0x9E3779B97F4A7C15ull ^ 0xD1B54A32D192ED03ull)),
      area_(junctions + 1, 1.0),
      diameter_(junctions + 1, 1.0),
      profile_(junctions + 1, 1.0f),
      interval_(static_cast<unsigned>(std::max(1.0, std::round(reshapeSeconds * sampleRate)))),
      sinceReshape_(interval_) {
    flow_.resize(junctions + 1, sectionLength, sampleRate);
    glottisPole_ = std::exp(-1.0 / (glottisSeconds * sampleRate));
    lungPole_ = std::exp(-1.0 / (lungSeconds * sampleRate));
}

void Airflow::setNasalPort(std::size_t junction) {
    // The port opens onto junction k, between points k and k + 1: air behind point k + 1 can leave
    // through the nose.
    flow_.setNasalPort(junction + 1);
}

void Airflow::clear() {
    flow_.clear();
    constrictionSource_.clear();
    glottisSource_.clear();
    flowProxy_ = lastFlow_ = noiseWave_ = flowWave_ = lung_ = 0.0;
    flowPeak_ = 1e-9;
}

void Airflow::reshape(const float* profile) {
    if (n_ == 0) return;
    std::copy(profile, profile + n_ + 1, profile_.begin());
    pending_ = true;
    if (sinceReshape_ >= interval_) takeShape();
}

void Airflow::takeShape() {
    pending_ = false;
    sinceReshape_ = 0;
    for (std::size_t i = 0; i <= n_; ++i) {
        diameter_[i] = tube::diameterOf(profile_[i]);
        area_[i] = tube::areaOf(profile_[i]);
    }
    flow_.reshape(area_.data(), diameter_.data());
    // Junction m lies between points m and m + 1: the first one downstream of the constriction.
    const std::size_t m = flow_.constriction();
    const std::size_t last = n_ - 1;
    exit_ = std::min(m, last);
    const auto offset = static_cast<std::size_t>(std::lround(obstacleDistance / length_));
    source_ = std::min(m + offset, last);
    outside_ = m + offset > last;
    // A closure of the lip point itself opens straight into the open air: its flow leaves the
    // tube there and radiates directly (the junction behind it would send it back into the mouth).
    flowOutside_ = m >= n_;
    exitImpedance_ = tube::airDensity * tube::soundSpeed / (area_[exit_] + area_[exit_ + 1]);
    exitScale_ = exitImpedance_ / pressureRateScale;
    obstacle_ = static_cast<double>(n_ - m) * length_ <= obstacleZone;
}

double Airflow::step(double e) {
    const auto airway = static_cast<GlottisAirway>(settings_->glottisAirway.load());
    const double target = airway == GlottisAirway::Voiced   ? voicedGlottis
                          : airway == GlottisAirway::Spread ? spreadGlottis
                                                            : closedGlottis;
    glottisArea_ = target + glottisPole_ * (glottisArea_ - target);
    const double voiced = airway == GlottisAirway::Voiced ? 1.0 : 0.0;
    voicing_ = voiced + glottisPole_ * (voicing_ - voiced);

    // The lungs reach a new pressure smoothly (dyn/cm^2): a speaker's breath does not step.
    const double lungTarget = 10.0 * std::max(0.0, static_cast<double>(settings_->lungPressure.load()));
    lung_ = lungTarget + lungPole_ * (lung_ - lungTarget);
    const double lung = lung_;
    const double port = std::max(0.0, static_cast<double>(settings_->velumArea.load()));
    flow_.step(lung, glottisArea_, port);

    // The voice follows the pressure across the glottis.
    const double across = lung - flow_.cavityPressure();
    const double threshold = 10.0 * phonationThreshold;
    const double reference = 10.0 * defaultLungPressure - threshold;
    const double drive = std::sqrt(std::max(0.0, across - threshold) / reference);
    const double voice = e * drive * voicing_;

    // The glottal flow's shape while voiced, for the noise it modulates: a leaky integral of the
    // flow derivative, normalised by its slowly decaying peak.
    flowProxy_ = 0.995 * flowProxy_ + voice;
    flowPeak_ = std::max(std::fabs(flowProxy_), flowPeak_ * 0.9999);
    const double modulation = 1.0 + 0.5 * voicing_ * std::clamp(flowProxy_ / flowPeak_, -1.0, 1.0);

    // The constriction's noise and the release's flow transient.
    const double uc = flow_.constrictionFlow();
    constrictionNoise_ = TurbulenceNoise::sourcePressure(uc * modulation, flow_.constrictionArea()) *
                         (obstacle_ ? 1.0 : wallSourceFactor);
    noiseWave_ =
        constrictionSource_.next(constrictionNoise_, TurbulenceNoise::corner(uc, flow_.constrictionArea())) /
        pressureRateScale;
    // The air in the constriction has mass: its inertance L = rho l / A against the jet's
    // differential resistance 2 k U + r sets how fast the flow can follow the quasi-static one,
    // tau = L / (2 k U + r). The transient is the rate of change of that flow.
    const double area = flow_.constrictionArea();
    const double inertance = tube::airDensity * length_ / area;
    const double resistance = tube::airDensity * std::fabs(uc) / (area * area) + 1e-3;
    // One backward-Euler step of L dU/dt = R (Uc - U): stable for any tau.
    const double ratio = resistance / (inertance * sampleRate_);
    const double follow = ratio / (1.0 + ratio);
    const double moved = follow * (uc - lastFlow_);
    lastFlow_ += moved;
    // The jet is no ideal flow source: the pressure its flow raises at the exit pushes back on it
    // through its own differential resistance R. Against the junction's impedance
    // Z = rho c / (A_left + A_right) it delivers the pressure U R Z / (R + Z), not U Z: as the
    // release opens the jet's resistance falls below the tract's and the transient weakens.
    // At the lips the load is the radiation's, far below the jet's resistance: the whole flow
    // leaves, as the lip opening's own flow does (rho c U / A_lips in the output's waves).
    if (flowOutside_) {
        flowWave_ = moved * sampleRate_ * tube::airDensity * tube::soundSpeed / area_[n_] / pressureRateScale;
    } else {
        const double load = resistance / (resistance + exitImpedance_);
        flowWave_ = load * moved * sampleRate_ * exitScale_;
    }

    // Aspiration: the jet of a glottis opened beyond its voiced mean opening.
    const double spread =
        std::clamp((glottisArea_ - voicedGlottis) / (spreadGlottis - voicedGlottis), 0.0, 1.0);
    aspirationNoise_ =
        spread * wallSourceFactor * TurbulenceNoise::sourcePressure(flow_.glottalFlow(), glottisArea_);
    const double aspiration =
        glottisSource_.next(aspirationNoise_, TurbulenceNoise::corner(flow_.glottalFlow(), glottisArea_)) /
        pressureRateScale;
    return voice + aspiration;
}
