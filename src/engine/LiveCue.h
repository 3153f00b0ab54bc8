#pragma once

class SynthEngine;

// Something that acts on a running engine at exact samples from the audio thread itself: the
// panel's Speak window plays a score this way, so that its events fall on the sample they are due
// and not whenever the window thread wakes. The engine calls beforeSample once before every sample
// it renders, with the engine lock not held; the cue may ask for glides (which take the lock for a
// few words) and write the settings' atomics, and must neither allocate nor wait otherwise.
class LiveCue {
public:
    virtual ~LiveCue() = default;
    virtual void beforeSample(SynthEngine& engine) = 0;
};
