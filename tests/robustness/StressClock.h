#pragma once

#include <cstdlib>
#include <string>

// Durations of the long-running robustness tests: a default fit for every build, which a
// developer or CI can lengthen through the environment (e.g. PHONARIUM_STRESS_SECONDS=60).
namespace StressClock {

inline double secondsFromEnvironment(const char* variable, double fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    return end != text && seconds > 0.0 ? seconds : fallback;
}

// Sanitizer builds run many times slower; their long tests are shortened by this factor.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace StressClock
