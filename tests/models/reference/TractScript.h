#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "settings/SynthSettings.h"

// What a user does to the tract while it sounds, as a timed script that drives a fast model and
// the reference oracle through exactly the same changes: vowel changes (shape glides), area slider
// moves (single-point glides), area power changes and the lip filter switch. The script acts the
// way the engine and the panel do: a vowel glide lasts trunc(rate x seconds) samples toward a
// vowel-table shape, a slider glides its profile point over 0.01 s, and a new area power is
// followed at once by a recomputation of the coefficients.
namespace tractscript {

struct Step {
    enum class Action { Vowel, Slider, AreaPower, LipFilter, Velum };

    double atSeconds;
    Action action;
    std::string vowel = {};  // Vowel: the shape's name as the vowel table names it
    float seconds = 0.5f;    // Vowel, Slider: glide time
    double place = 0.0;      // Slider: where along the tract, 0 (glottis) .. 1 (lips)
    double factor = 1.0;     // Slider: new profile value as a multiple of the present one
    float value = 0.0f;      // AreaPower: the new exponent; LipFilter: 1 on, 0 off; Velum: port cm²
};

// The vowel-table shapes a script glides toward, loaded with the run's number of sections.
class Shapes {
public:
    Shapes(const std::vector<Step>& script, std::uint16_t sections,
           AreaFunction::Placement placement = AreaFunction::Placement::Spread) {
        for (const Step& step : script) {
            if (step.action == Step::Action::Vowel && !shapes_.count(step.vowel)) {
                shapes_[step.vowel] = std::make_unique<AreaFunction>(step.vowel, sections, placement);
            }
        }
    }
    const AreaFunction* find(const std::string& name) const {
        const auto found = shapes_.find(name);
        return found == shapes_.end() ? nullptr : found->second.get();
    }

private:
    std::map<std::string, std::unique_ptr<AreaFunction>> shapes_;
};

inline std::uint32_t samplesOf(const SynthSettings& settings, double seconds) {
    return static_cast<std::uint32_t>(static_cast<double>(settings.sampleRate) * seconds);
}

// Carries out one step on a tract (a TractModel or a ReferenceTract: both offer the same glide
// set-up and shapeChanged).
template <typename Tract>
void apply(const Step& step, Tract& tract, SynthSettings& settings, const Shapes& shapes) {
    switch (step.action) {
        case Step::Action::Vowel:
            tract.beginShapeGlide(
                shapes.find(step.vowel),
                static_cast<std::uint32_t>(settings.sampleRate * static_cast<double>(step.seconds)));
            break;
        case Step::Action::Slider: {
            const auto point = static_cast<std::uint16_t>(step.place * settings.tractSections);
            const float value = static_cast<float>(tract.workingShape().value(point) * step.factor);
            tract.beginSectionGlide(
                point, value,
                static_cast<std::uint32_t>(settings.sampleRate * static_cast<double>(step.seconds)));
            break;
        }
        case Step::Action::AreaPower:
            settings.areaPower = step.value;
            tract.shapeChanged();
            break;
        case Step::Action::LipFilter:
            settings.lipFilterOn = step.value != 0.0f;
            break;
        case Step::Action::Velum:
            settings.velumArea = step.value;
            break;
    }
}

// Plays `count` samples of a script on a tract whose coefficients are already computed, calling
// `sink` with each output sample. The steps must be in time order.
template <typename Tract, typename Sink>
void play(Tract& tract, SynthSettings& settings, const std::vector<Step>& script, const Shapes& shapes,
          std::uint32_t count, Sink&& sink) {
    std::size_t next = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        while (next < script.size() && samplesOf(settings, script[next].atSeconds) <= n) {
            apply(script[next], tract, settings, shapes);
            ++next;
        }
        sink(tract.nextSample());
    }
}

// Two seconds of a user at work: overlapping vowel glides, slider moves during and between
// them, two area power changes (a quarter step and an integer one) and the lip filter switched
// off and on again. Every kind of coefficient update the models know happens in it.
inline std::vector<Step> userAtWork() {
    using A = Step::Action;
    return {
        {0.00, A::Vowel, "MRI\\Additional\\i-beet", 0.5f},
        {0.30, A::Vowel, "MRI\\Additional\\u-food", 0.5f},  // interrupts the first glide
        {0.40, A::Slider, {}, 0.01f, 0.5, 1.6},             // during the vowel glide
        {0.55, A::LipFilter, {}, 0.0f, 0.0, 1.0, 0.0f},
        {0.90, A::Slider, {}, 0.01f, 0.85, 0.6},
        {0.91, A::Slider, {}, 0.01f, 0.25, 1.3},  // overlaps the previous slider glide
        {1.00, A::AreaPower, {}, 0.0f, 0.0, 1.0, 2.75f},
        {1.05, A::Vowel, "MRI\\JASAPaper\\ae-bat", 0.5f},
        {1.20, A::LipFilter, {}, 0.0f, 0.0, 1.0, 1.0f},
        {1.40, A::AreaPower, {}, 0.0f, 0.0, 1.0, 3.0f},  // while the glide runs
        {1.60, A::Vowel, "MRI\\JASAPaper\\O-ball", 0.3f},
        {1.70, A::Slider, {}, 0.01f, 0.7, 0.8},
    };
}

// Lips that shut and part again: a glide to the closure of /p/ and back, the lip filter switched
// while they are shut, and the lip slider closing them to a slit and opening them again, so that
// the lips pass through every opening between shut and open, both ways, in glides of either kind.
inline std::vector<Step> lipsAtWork() {
    using A = Step::Action;
    return {
        {0.10, A::Vowel, "MRI\\JASAPaper\\p-pet", 0.1f},   {0.30, A::LipFilter, {}, 0.0f, 0.0, 1.0, 0.0f},
        {0.40, A::Vowel, "MRI\\Additional\\A-bart", 0.1f}, {0.60, A::LipFilter, {}, 0.0f, 0.0, 1.0, 1.0f},
        {0.70, A::Slider, {}, 0.05f, 1.0, 30.0},  // about 0.006 cm²
        {0.90, A::Slider, {}, 0.05f, 1.0, 1.0 / 30.0},     {1.05, A::Vowel, "MRI\\JASAPaper\\p-pet", 0.5f},
    };
}

// A speaker saying nasals: the velum lowers while the tract glides to the closed lips of /m/, rises
// and lowers again part way (a nasalised vowel), is moved while it still glides, the lip filter
// and the area power change while the port is open, and the port closes at the end, so that the
// branch opens, glides, radiates, rings down behind the shut port, opens again while still ringing,
// and at the end rings down to silence (0.3 s after the port arrives shut, before 1.3 s).
inline std::vector<Step> nasalsAtWork() {
    using A = Step::Action;
    return {
        {0.00, A::Velum, {}, 0.0f, 0.0, 1.0, 1.0f},
        {0.05, A::Vowel, "MRI\\JASAPaper\\m-mit", 0.2f},
        {0.35, A::Velum, {}, 0.0f, 0.0, 1.0, 0.0f},  // closes completely
        {0.40, A::Vowel, "MRI\\Additional\\A-bart", 0.2f},
        {0.45, A::Velum, {}, 0.0f, 0.0, 1.0, 0.6f},
        {0.47, A::Velum, {}, 0.0f, 0.0, 1.0, 1.8f},  // while the port still glides
        {0.60, A::LipFilter, {}, 0.0f, 0.0, 1.0, 0.0f},
        {0.70, A::AreaPower, {}, 0.0f, 0.0, 1.0, 2.75f},
        {0.75, A::Vowel, "MRI\\JASAPaper\\n-not", 0.2f},
        {0.80, A::Slider, {}, 0.01f, 0.45, 1.4},  // the tract at the port itself
        {0.90, A::LipFilter, {}, 0.0f, 0.0, 1.0, 1.0f},
        {0.92, A::Velum, {}, 0.0f, 0.0, 1.0, 0.0f},
    };
}

}  // namespace tractscript
