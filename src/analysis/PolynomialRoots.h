#pragma once

#include <complex>
#include <vector>

// The roots of a polynomial with real coefficients, found all at once by the Aberth-Ehrlich
// iteration (each estimate moves by Newton's step corrected for the pull of all the others), which
// converges from a ring of starting points without deflation, so the small and the large roots of
// an all-pole predictor come out equally accurate. The formant finder turns the roots of its
// predictor polynomial into resonance frequencies and bandwidths.
namespace PolynomialRoots {

// Roots of c[0] z^n + c[1] z^(n-1) + ... + c[n]; empty if c[0] is zero or n is 0. Complex roots
// of a real polynomial come in conjugate pairs.
std::vector<std::complex<double>> find(const std::vector<double>& descending);

}  // namespace PolynomialRoots
