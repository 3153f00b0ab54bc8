#pragma once

#include <array>
#include <atomic>

// Controller moves that must go through the window (or the renderer) rather than straight into
// the settings: the area sliders, which glide the tract under the engine lock and show on the
// panel, and the volume, which sets the model's gain. The MIDI thread posts the latest value of
// each; the owner takes them on its timer. Lock-free and fixed in size; a value posted twice
// before it is taken counts once (the later one), like a fader that moved on.
class ControllerMailbox {
public:
    static constexpr int kSliders = 15;
    static constexpr int kNone = -1;

    void postSlider(int index, int position) {
        if (index >= 0 && index < kSliders)
            sliders_[static_cast<std::size_t>(index)].store(position, std::memory_order_relaxed);
    }
    void postVolume(int percent) { volume_.store(percent, std::memory_order_relaxed); }

    // The slider's newest position, or kNone when it has not moved since the last take.
    int takeSlider(int index) {
        if (index < 0 || index >= kSliders) return kNone;
        return sliders_[static_cast<std::size_t>(index)].exchange(kNone, std::memory_order_relaxed);
    }
    int takeVolume() { return volume_.exchange(kNone, std::memory_order_relaxed); }

private:
    std::array<std::atomic<int>, kSliders> sliders_{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                                    kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    std::atomic<int> volume_{kNone};
};
