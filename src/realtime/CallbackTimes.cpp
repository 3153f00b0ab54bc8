#include "realtime/CallbackTimes.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::int64_t CallbackTimes::lowestIn(int bin) {
    if (bin < 2 * stepsPerDoubling) return std::max(bin, 0);
    const int shift = bin / stepsPerDoubling - 1;
    return static_cast<std::int64_t>(bin % stepsPerDoubling + stepsPerDoubling) << shift;
}

std::int64_t CallbackTimes::highestIn(int bin) {
    if (bin >= binCount - 1) return std::numeric_limits<std::int64_t>::max();
    return lowestIn(bin + 1) - 1;
}

std::uint64_t CallbackTimes::count() const {
    std::uint64_t total = 0;
    for (const std::atomic<std::uint64_t>& bin : bins_) total += bin.load(std::memory_order_relaxed);
    return total;
}

namespace {

// The rank of the callback at `fraction`, counted from 1 (the median of 4 is the 2nd), looked up
// in one reading of the bins.
std::int64_t percentileOf(const std::array<std::uint64_t, CallbackTimes::binCount>& counts,
                          std::uint64_t total, std::int64_t longest, double fraction) {
    if (total == 0) return 0;
    const double wanted = std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(total));
    const std::uint64_t rank = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
    std::uint64_t seen = 0;
    for (int i = 0; i < CallbackTimes::binCount; ++i) {
        seen += counts[static_cast<std::size_t>(i)];
        if (seen >= rank) return std::min(CallbackTimes::highestIn(i), longest);
    }
    return longest;
}

}  // namespace

CallbackTimes::Counts CallbackTimes::read(std::uint64_t& total) const {
    Counts counts;
    total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = bins_[i].load(std::memory_order_acquire);
        total += counts[i];
    }
    return counts;
}

std::int64_t CallbackTimes::percentile(double fraction) const {
    std::uint64_t total = 0;
    const Counts counts = read(total);
    // Read after the bins: it holds at least every duration they hold (see record).
    return percentileOf(counts, total, longest(), fraction);
}

CallbackTimes::Summary CallbackTimes::summary() const {
    Summary s;
    const Counts counts = read(s.count);
    // Read after the bins: they hold nothing these two do not (see record).
    s.longest = longest();
    s.overLimit = overLimit_.load(std::memory_order_relaxed);
    s.median = percentileOf(counts, s.count, s.longest, 0.5);
    s.p99 = percentileOf(counts, s.count, s.longest, 0.99);
    s.p999 = percentileOf(counts, s.count, s.longest, 0.999);
    return s;
}
