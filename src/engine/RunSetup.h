#pragma once

#include <cstdint>

class SliderMailbox;
class SynthSettings;

// The parts of a run's settings that come from no control: the tract and slider geometry fixed
// at start-up, the glottal source's constants written at every Run, and the slider geometry that
// follows once the engine has loaded its shapes. The panel, the tools and the tests all start
// runs; they share these so that a rendered or tested run is the run the panel plays.
namespace RunSetup {

inline constexpr std::uint16_t sliderCount = 15;    // area sliders, glottis to lips
inline constexpr std::uint16_t sliderRange = 2000;  // positions 0 .. 1999 per area slider

// Start-up: a 17.5 cm by 5 cm oral tract, an 11 cm by 5 cm nasal tract, fifteen sliders of 2000
// positions whose feedback the model posts into `sliders` (may be null).
void setStartUpGeometry(SynthSettings& settings, SliderMailbox* sliders);

// Every Run: the 110 Hz LF pulse of preset 0, 40 periods if its table is dumped, no dumps.
void setSourceConstants(SynthSettings& settings);

// After the engine has started: profile points per slider from the model's working shape (when
// one was built) and the slider scale from the vowel table's extremes and the area power.
void setSliderGeometry(SynthSettings& settings);

// The model's output gain for a volume of `volumePercent` (0 .. 100): volume x area power / 100.
// The area power evens out the loudness of the classic impedances it shapes; the physical
// acoustics take their impedances from the areas themselves and ignore it, so their gain is that
// of the default power 2 whatever the Area Power slider says.
float outputGain(const SynthSettings& settings, int volumePercent);

}  // namespace RunSetup
