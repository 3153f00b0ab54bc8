#pragma once

#include "sources/ExcitationSource.h"

// The mesh's weighting across the tract width: the complement of a Hann window over
// tractWidthJunctions entries, 0 at the centre column and rising towards 1 at the side walls.
class RaisedCosineSource : public ExcitationSource {
public:
    explicit RaisedCosineSource(SynthSettings* settings);
    ~RaisedCosineSource() override;

    // Fills the table and writes "RaisedCosine.wav".
    void build();
};
