#pragma once

#include "sources/ExcitationSource.h"

// A table of uniform white noise in -0.25 .. 0.25, `seconds` long at the run's rate.
class NoiseSource : public ExcitationSource {
public:
    NoiseSource(SynthSettings* settings, float seconds);
    ~NoiseSource() override;
};
