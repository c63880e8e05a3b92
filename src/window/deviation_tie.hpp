#pragma once

#include <optional>

#include "base/sample.hpp"

namespace valdor {

// The tie-break of the window-mean estimator: does the candidate a replace
// the current estimate b, that is, is D(b) > D(a), where D(x) is the sum over
// the whole sample of (v - x) * (v - x), from +0.0 in ascending index order?
//
// Forming both sums costs a pass over the sample per tie, and on a sorted
// sample ties are most of the work. Most ties are far from even, though, and
// a bound on the rounding errors of the two sums proves their outcome from a
// few numbers that one pass at the first tie provides (see deviation_tie.cpp);
// only the ties inside the bound are summed.
class DeviationTie {
public:
    explicit DeviationTie(Sample sample) noexcept : sample_(sample) {}

    // Exactly D(current) > D(candidate) as the two sums compare.
    bool candidate_wins(double current, double candidate) noexcept;

    // The outcome of D(current) > D(candidate) when the error bound proves
    // it, nothing when the two sums are too close to tell, and always
    // nothing for a sample with NaNs, infinities or values beyond 2^480.
    std::optional<bool> proven(double current, double candidate) noexcept;

private:
    enum class Kind { unknown, has_nan, has_infinity, too_large, bounded };

    void survey() noexcept;
    bool summed(double current, double candidate) const noexcept;

    Sample sample_;
    Kind kind_ = Kind::unknown;
    // For Kind::bounded: a point near the mean, and the sums over the sample
    // of d = v - centre, of |d| and of d * d, and of |d| and d * d weighted
    // by the number of partial sums each value enters, each as computed.
    double centre_ = 0.0;
    double residual_ = 0.0;
    double absolute_ = 0.0;
    double squares_ = 0.0;
    double weighted_absolute_ = 0.0;
    double weighted_squares_ = 0.0;
};

}  // namespace valdor
