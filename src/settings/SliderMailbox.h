#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Hands the area slider positions that the model computes during a vowel glide from the audio
// thread to the window thread without either of them waiting. The audio thread stores every
// position and raises the "changed" mark; the window thread, on a timer, takes the mark and reads
// the positions. A reader that races a writer may see a mix of two consecutive feedback rounds,
// which is harmless: the next round (200 samples later) or the glide's final round corrects it.
class SliderMailbox {
public:
    static constexpr int capacity = 32;

    // Audio thread: publish positions for sliders 0 .. count-1 (count is clamped to capacity).
    void post(const std::int32_t* positions, int count) {
        if (count > capacity) count = capacity;
        for (int i = 0; i < count; ++i) positions_[i].store(positions[i], std::memory_order_relaxed);
        if (count > count_.load(std::memory_order_relaxed)) count_.store(count, std::memory_order_relaxed);
        changed_.store(true, std::memory_order_release);
    }

    // Window thread: if new positions arrived since the last call, copy them and return how many
    // sliders they cover; otherwise return 0 and leave `positions` alone.
    int take(std::array<std::int32_t, capacity>& positions) {
        if (!changed_.exchange(false, std::memory_order_acquire)) return 0;
        const int count = count_.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) positions[i] = positions_[i].load(std::memory_order_relaxed);
        return count;
    }

private:
    std::array<std::atomic<std::int32_t>, capacity> positions_{};
    std::atomic<int> count_{0};
    std::atomic<bool> changed_{false};
};
