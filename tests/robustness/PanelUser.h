#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

#include "area/AreaFunction.h"
#include "area/AreaSliderMapping.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "settings/SynthSettings.h"
#include "support/PanelRunSettings.h"

// A user at the control panel of a running engine, reduced to what the panel's handlers do with
// the engine, the model and the settings: the same calls, values and locking, without a window.
// Each call of act() performs one user action chosen at random. The stress test runs it on a
// thread of its own, standing for the window thread; the soak runs it between audio buffers.
class PanelUser {
public:
    enum Action {
        Vowel,       // a vowel button: a 0.5 s glide to the vowel-table shape
        AreaSlider,  // an area slider drag step: one profile point glides in 0.01 s
        AreaPower,   // the area power slider: new exponent, coefficients, gain and slider scale
        ShowShape,   // the panel reading the working shape under the lock to place its sliders
        Glottis,     // the switches: each flips its setting, as the check box or key does
        Noise,
        LipFilter,
        Record,
        Mute,
        Balance,  // the glottal/noise balance slider
        Volume,   // the volume slider: the model's gain
        actionCount
    };

    PanelUser(SynthEngine& engine, PanelRunSettings& run, std::uint32_t seed)
        : engine_(engine), run_(run), random_(seed) {}

    Action act() {
        const auto action = static_cast<Action>(pick(actionCount));
        act(action);
        return action;
    }

    void act(Action action) {
        SynthSettings& settings = run_.settings;
        TractModel& model = *engine_.model();
        switch (action) {
            case Vowel:
                engine_.changeVowel(pick(VowelTable::vowelIndexCount), 0.5f);
                break;
            case AreaSlider:
                applySectionSlider(pick(settings.sliderCount), pick(settings.sliderRange));
                break;
            case AreaPower: {
                const std::uint32_t q = pick(13);
                settings.areaPower = static_cast<float>((12 - q) * 0.25 + 1.0);
                engine_.refreshShape();
                applyVolume();
                settings.sliderScale = AreaSliderMapping::sliderScale(
                    settings.maxArea, settings.minArea, settings.areaPower, settings.sliderRange);
                showAreaShape();
                break;
            }
            case ShowShape:
                showAreaShape();
                break;
            case Glottis:
                settings.glottisOn = !settings.glottisOn;
                if (settings.glottisOn) model.glottalPos = 0;
                break;
            case Noise:
                settings.noiseOn = !settings.noiseOn;
                if (settings.noiseOn) model.noisePos = 0;
                break;
            case LipFilter:
                settings.lipFilterOn = !settings.lipFilterOn;
                break;
            case Record:
                settings.writeOutput = !settings.writeOutput;
                break;
            case Mute:
                model.muted = !model.muted;
                break;
            case Balance:
                settings.glottalMix = static_cast<float>(pick(101)) * 0.01f;
                break;
            case Volume:
                volume_ = pick(101);
                applyVolume();
                break;
            case actionCount:
                break;
        }
    }

    // The loudest gain this user has set so far: no frame of the engine may exceed it. Published
    // before the gain itself, so an audio thread that reads it after a frame has its bound.
    float loudestGain() const { return loudestGain_.load(std::memory_order_acquire); }

    // Slider positions the last showAreaShape computed (checked by the stress test's reader).
    const std::array<std::int32_t, 15>& shownPositions() const { return shown_; }

private:
    std::uint32_t pick(std::uint32_t count) {
        return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random_);
    }

    // Volume position v (0 at the top is 100 %) times the area power, as the panel sets it.
    void applyVolume() {
        const float gain = static_cast<float>(100 - volume_) * 0.01f * run_.settings.areaPower;
        if (gain > loudestGain_.load(std::memory_order_relaxed))
            loudestGain_.store(gain, std::memory_order_release);
        engine_.model()->setGain(gain);
    }

    void applySectionSlider(std::uint32_t slider, std::uint32_t position) {
        const SynthSettings& settings = run_.settings;
        const float value = AreaSliderMapping::valueFor(static_cast<int>(position), settings.sliderScale,
                                                        settings.areaPower, settings.sliderRange);
        if (!(value > 0.0f)) return;  // no usable scale: the panel leaves the shape alone
        const auto point =
            static_cast<std::uint16_t>(settings.sectionsPerSlider * static_cast<float>(slider));
        engine_.setSectionArea(value, point, 0.01f);
    }

    void showAreaShape() {
        const SynthSettings& settings = run_.settings;
        const float power = settings.areaPower;
        const float scale = settings.sliderScale;
        std::lock_guard<EngineLock> guard(engine_.lock());
        const AreaFunction& shape = engine_.model()->workingShape();
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            const float x = static_cast<float>(i) * settings.sectionsPerSlider;
            shown_[i] = AreaSliderMapping::positionFor(AreaSliderMapping::poweredValueAt(shape, x, power),
                                                       scale, settings.sliderRange);
        }
    }

    SynthEngine& engine_;
    PanelRunSettings& run_;
    std::mt19937 random_;
    std::uint32_t volume_ = 50;
    std::atomic<float> loudestGain_{0.5f};  // the model's gain before the panel first sets it
    std::array<std::int32_t, 15> shown_{};
};
