#pragma once

#include <cstdint>
#include <vector>

// A counted array with forgiving ends: reading an index outside 0 .. count-1 yields zero and
// writing there does nothing. The resampling reads one point past the raw areas, the models read
// the profile at both ends of the tract, and an empty excitation table simply reads as silence;
// all of them rely on this instead of testing bounds themselves.
template <typename T>
class CountedArray {
public:
    CountedArray() = default;
    explicit CountedArray(std::int32_t count)
        : values_(count > 0 ? static_cast<std::size_t>(count) : 0u, T{}) {}

    std::int32_t count() const { return static_cast<std::int32_t>(values_.size()); }
    bool empty() const { return values_.empty(); }

    T get(std::int32_t index) const {
        return index >= 0 && index < count() ? values_[static_cast<std::size_t>(index)] : T{};
    }
    void set(std::int32_t index, T value) {
        if (index >= 0 && index < count()) values_[static_cast<std::size_t>(index)] = value;
    }

    // Direct access for loops that have already checked their range.
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }

private:
    std::vector<T> values_;
};
