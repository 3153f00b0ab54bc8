/*
 * Builds a Hann window and a 0 dB reference once, allocates FFTW buffers and plans a real
 * transform of twice the frame length under one shared planner lock; each analyze call then fills
 * the input's first half, executes the plan and squares the bins into power_, which the next call
 * overwrites.
 */
#include "analysis/SpectrumAnalyzer.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// FFTW's planner keeps process-wide state and is not thread-safe (executing a plan is); every
// planning and destroying in the program goes through this one lock.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

struct SpectrumAnalyzer::Plan {
    double* input = nullptr;
    fftw_complex* output = nullptr;
    fftw_plan plan = nullptr;
};

SpectrumAnalyzer::SpectrumAnalyzer(double sampleRate, std::size_t frameLength)
    : sampleRate_(sampleRate),
      frameLength_(frameLength < 2 ? 2 : frameLength),
      window_(frameLength_),
      power_(frameLength_ + 1, 0.0),
      plan_(std::make_unique<Plan>()) {
    double sum = 0.0;
    for (std::size_t n = 0; n < frameLength_; ++n) {
        // The half-sample offset centres the window in the frame; its values then sum to exactly
        // N/2 for any N ≥ 2, e.g. 512 for N = 1024.
        window_[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(n) + 0.5) /
                                          static_cast<double>(frameLength_));
        sum += window_[n];
    }
    // A unit sine centred on a bin peaks at |X| = sum / 2, so its power is sum² / 4: 65536 for N =
    // 1024.
    fullScalePower_ = 0.25 * sum * sum;

    const std::size_t n = fftLength();
    std::lock_guard<std::mutex> guard(plannerLock());
    plan_->input = fftw_alloc_real(n);
    plan_->output = fftw_alloc_complex(n / 2 + 1);
    plan_->plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), plan_->input, plan_->output, FFTW_ESTIMATE);
    // analyze writes only the first frameLength_ values, so this zero fill is what keeps the
    // padding half zero.
    for (std::size_t i = 0; i < n; ++i) plan_->input[i] = 0.0;
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
    // Destroying a plan touches the planner too, so it takes the same lock as construction.
    std::lock_guard<std::mutex> guard(plannerLock());
    if (plan_->plan) fftw_destroy_plan(plan_->plan);
    fftw_free(plan_->input);
    fftw_free(plan_->output);
}

const std::vector<double>& SpectrumAnalyzer::analyze(const float* frame) {
    // The second half of the input stays zero from construction on.
    for (std::size_t i = 0; i < frameLength_; ++i) plan_->input[i] = window_[i] * frame[i];
    fftw_execute(plan_->plan);
    for (std::size_t k = 0; k < power_.size(); ++k) {
        power_[k] = plan_->output[k][0] * plan_->output[k][0] + plan_->output[k][1] * plan_->output[k][1];
    }
    return power_;
}
