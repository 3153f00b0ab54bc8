#pragma once

#include <chrono>

// A one-line progress bar on standard error, for renders long enough to wonder about. It stays
// hidden unless standard error is a terminal and the work has already taken a second, so quick
// renders and redirected output show nothing. Cheap to call often: it redraws at most ten times
// a second.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();  // clears the line if it was drawn

    // `fraction` of the work is done (0 .. 1).
    void update(double fraction);
    // Clears the bar, before the caller prints its result.
    void finish();

private:
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point begin_;
    std::chrono::steady_clock::time_point lastDraw_;
};
