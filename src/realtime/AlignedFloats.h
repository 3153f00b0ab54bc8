#pragma once

#include <cstddef>
#include <memory>
#include <new>

// A fixed block of floats that starts on a cache-line boundary. The vector loops of the models
// read and write eight floats at a time; when a table starts on a 64-byte boundary no such access
// straddles two cache lines, which would cost the processor a second access for each.
class AlignedFloats {
public:
    static constexpr std::size_t alignment = 64;

    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t count, float value = 0.0f)
        : data_(static_cast<float*>(::operator new[](count * sizeof(float), std::align_val_t{alignment}))),
          count_(count) {
        for (std::size_t i = 0; i < count; ++i) data_[i] = value;
    }

    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    std::size_t size() const { return count_; }
    float& operator[](std::size_t i) { return data_[i]; }
    float operator[](std::size_t i) const { return data_[i]; }

private:
    struct Release {
        void operator()(float* block) const { ::operator delete[](block, std::align_val_t{alignment}); }
    };
    std::unique_ptr<float[], Release> data_;
    std::size_t count_ = 0;
};
