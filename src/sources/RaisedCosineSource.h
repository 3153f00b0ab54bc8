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
    // The two halves of build: the table alone, and then the file (the engine writes it once the
    // sound has started, so that the disk's sync does not delay the first buffer).
    void fill();
    void writeDump();
};
