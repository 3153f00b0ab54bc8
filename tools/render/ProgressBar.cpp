/*
 * Draws a one-line text progress bar with an estimate of the time left on stderr, and only when it
 * is enabled and stderr is a terminal. finish, which the destructor also runs, blanks the line and
 * turns drawing off, so update does nothing afterwards.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled && ::isatty(STDERR_FILENO) == 1),
      begin_(std::chrono::steady_clock::now()),
      lastDraw_(begin_) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::finish() {
    if (drawn_) std::fprintf(stderr, "\r%60s\r", "");
    drawn_ = false;
    enabled_ = false;
}

void ProgressBar::update(double fraction) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - begin_ < std::chrono::seconds(1) || now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    if (fraction < 0.0) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    constexpr int width = 40;
    const int filled = static_cast<int>(fraction * width);
    const double elapsed = std::chrono::duration<double>(now - begin_).count();
    // The estimate is linear: at 0.25 after 10 s, 10 * 0.75 / 0.25 = 30 s left, with 10 of 40
    // marks filled.
    const double remaining = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    std::fprintf(stderr, "\r[%s%s] %3d %%  %.0f s left ", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), static_cast<int>(fraction * 100.0), remaining);
    std::fflush(stderr);
    drawn_ = true;
}
