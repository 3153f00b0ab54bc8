#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "settings/SynthSettings.h"

// A fresh record must not switch anything on by surprise: only the lip radiation filter starts
// on, every size, rate and level is zero until the panel and the engine fill them in, and the
// two borrowed pointers are null so nobody reads a shape or slider table that is not there.
TEST(SynthSettingsTest, FreshRecordHasOnlyTheLipFilterOnAndEverythingElseEmpty) {
    // Built over dirty memory, so the zeros must come from the record itself.
    alignas(SynthSettings) unsigned char storage[sizeof(SynthSettings)];
    std::fill(std::begin(storage), std::end(storage), static_cast<unsigned char>(0xA5));
    auto* settings = new (storage) SynthSettings;

    EXPECT_TRUE(settings->lipFilterOn.load());

    EXPECT_FALSE(settings->streamOpen);
    EXPECT_FALSE(settings->glottisOn.load());
    EXPECT_FALSE(settings->noiseOn.load());
    EXPECT_FALSE(settings->dumpSources);
    EXPECT_FALSE(settings->writeOutput.load());
    EXPECT_EQ(settings->recordingPath, "Output.wav");
    EXPECT_EQ(settings->recordingFadeSeconds, 0.0f);

    EXPECT_EQ(settings->sampleRate, 0u);
    EXPECT_EQ(settings->dumpPeriods, 0);
    EXPECT_EQ(settings->tractSections, 0);
    EXPECT_EQ(settings->tractWidthJunctions, 0);
    EXPECT_EQ(settings->dimension, 0);
    EXPECT_EQ(settings->sliderCount, 0);
    EXPECT_EQ(settings->sliderRange, 0);
    EXPECT_EQ(settings->lfPreset, 0u);

    EXPECT_EQ(settings->spatialStep, 0.0f);
    EXPECT_EQ(settings->glottalFrequency, 0.0f);
    EXPECT_EQ(settings->glottalMix.load(), 0.0f);
    EXPECT_EQ(settings->tractLength, 0.0f);
    EXPECT_EQ(settings->tractWidth, 0.0f);
    EXPECT_EQ(settings->nasalLength, 0.0f);
    EXPECT_EQ(settings->nasalWidth, 0.0f);
    EXPECT_EQ(settings->velumArea.load(), 0.0f) << "the velum starts closed";
    EXPECT_EQ(settings->areaPower.load(), 0.0f);
    EXPECT_EQ(settings->maxArea, 0.0f);
    EXPECT_EQ(settings->minArea, 0.0f);
    EXPECT_EQ(settings->sliderScale.load(), 0.0f);
    EXPECT_EQ(settings->sectionsPerSlider, 0.0f);

    EXPECT_EQ(settings->currentArea, nullptr);
    EXPECT_EQ(settings->areaSliders, nullptr);

    settings->~SynthSettings();
}
