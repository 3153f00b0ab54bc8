// A woman's and a child's tract from the measured man's shapes: the pharynx shortened more than the
// mouth, the man's scale changing nothing, and a uniform tube made shorter resonating higher in
// proportion.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "models/ModelTestSupport.h"
#include "models/SpeakerScale.h"
#include "models/classic/WaveguideChain.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

// The split point of the shape, the velum, lands where the pharynx's new share ends; both ends stay
// where they were; the share is smaller than the man's for the woman and smaller still for the child.
TEST(SpeakerScaleTest, ThePharynxTakesASmallerShareOfAShorterTract) {
    const SpeakerScale man = SpeakerScale::of(Speaker::Man);
    EXPECT_TRUE(man.identity());
    EXPECT_EQ(man.lengthFactor(), 1.0);
    double previousShare = SpeakerScale::pharynxShare;
    for (Speaker speaker : {Speaker::Woman, Speaker::Child}) {
        const SpeakerScale scale = SpeakerScale::of(speaker);
        EXPECT_LT(scale.pharynx, scale.mouth) << SpeakerScale::nameOf(speaker);
        const double share = SpeakerScale::pharynxShare * scale.pharynx / scale.lengthFactor();
        EXPECT_LT(share, previousShare) << SpeakerScale::nameOf(speaker);
        previousShare = share;
        EXPECT_DOUBLE_EQ(scale.shapeFraction(0.0), 0.0);
        EXPECT_DOUBLE_EQ(scale.shapeFraction(1.0), 1.0);
        EXPECT_NEAR(scale.shapeFraction(share), SpeakerScale::pharynxShare, 1e-12);
        EXPECT_EQ(SpeakerScale::parse(SpeakerScale::nameOf(speaker)), speaker);
    }
    EXPECT_NEAR(SpeakerScale::of(Speaker::Woman).lengthFactor(), 0.855, 1e-3);
    EXPECT_NEAR(SpeakerScale::of(Speaker::Child).lengthFactor(), 0.748, 1e-3);
    EXPECT_FALSE(SpeakerScale::parse("giant"));
}

class SpeakerTract : public ScratchDirectoryTest {
protected:
    // The first three resonances of the physical chain's impulse response on the uniform 3 cm^2
    // tube, at 88.2 kHz, for this speaker (through the engine, which sizes the grid).
    std::vector<double> resonances(Speaker speaker) {
        prepare(settings, 88200, 1);
        settings.acoustics = Acoustics::Physical;
        settings.speaker = speaker;
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        writeUniformTube(scratch, 3.0);
        const SpeakerScale scale = SpeakerScale::of(speaker);
        settings.tractSections = static_cast<std::uint16_t>(
            std::trunc(settings.tractLength * scale.lengthFactor() / settings.spatialStep));
        const std::size_t length = 88200;
        Driven<WaveguideChain> chain(&settings);
        chain.buildSources();
        chain.feedGlottal(&settings, impulse(length + 1, 0.01));
        chain.shapeChanged();
        std::vector<double> out;
        for (std::size_t n = 0; n < length; ++n) out.push_back(chain.nextSample());
        sections = settings.tractSections;
        return resonancePeaks(magnitudeSpectrum(out), 1.0, 3, 150.0);
    }
    SynthSettings settings;
    std::uint16_t sections = 0;
};

// A uniform tube stays uniform when shortened, however unevenly: the woman's and the child's are
// shorter by their length factors and narrower, and their F2 and F3 rise by the inverse of the
// length on the grid (within 3 %: the lip end correction shrinks with the narrower opening).
TEST_F(SpeakerTract, AShorterUniformTubeResonatesHigherInProportion) {
    const std::vector<double> man = resonances(Speaker::Man);
    const std::uint16_t manSections = sections;
    ASSERT_EQ(man.size(), 3u);
    for (Speaker speaker : {Speaker::Woman, Speaker::Child}) {
        const std::vector<double> other = resonances(speaker);
        ASSERT_EQ(other.size(), 3u);
        const double shorter = static_cast<double>(manSections) / sections;
        for (std::size_t n = 1; n < 3; ++n)
            EXPECT_NEAR(other[n] / man[n], shorter, 0.03 * shorter)
                << SpeakerScale::nameOf(speaker) << " F" << n + 1;
    }
}

}  // namespace
