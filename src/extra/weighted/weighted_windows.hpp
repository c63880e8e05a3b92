#pragma once

#include <cstdlib>
#include <optional>

#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/weighted/weights.hpp"

namespace valdor {

// The window estimators with a weight on each value. The windows are those
// of the unweighted estimators, [c - h, c + h] around each value c of
// positive weight, and their members are the values v of positive weight
// with c + h >= v && v >= c - h; a value of weight zero is neither a centre
// nor a member. Every sum below runs over a window's members (or over the
// values of positive weight) in index order from +0.0.
//
// The weight of a window is W = sum w_j (the member count, with unit
// weights). The mean of a window is fl(A / W), A = sum fl(w_j * v_j).
// Windows of equal weight are settled as the unweighted ones are: a later
// window's mean a replaces the current estimate b only when
//     sum fl(w_j * fl(fl(v_j - b)^2)) > sum fl(w_j * fl(fl(v_j - a)^2))
// over the values of positive weight (strictly, so the first of equals
// stays).
//
// The distance-weighted mean of a window weighs a member by
//     k_j = fl(w_j * fl(1 - fl(d_j / S))),  d_j = fl(fl(v_j - c)^2),
// S = sum d_j the window's (unweighted) scatter, which keeps 1 - d_j / S in
// [0, 1] whatever the weights; the estimate is fl(sum fl(v_j * k_j) /
// sum k_j). Of windows of equal weight the one of strictly smaller S wins.
//
// With every weight 1, W is the member count exactly (a sum of fewer than
// 2^53 ones), fl(1 * x) = x, and each estimate is the unweighted one, bit
// for bit. Both return nothing when no window has a member (a NaN
// half-width, a negative one on distinct values, no value of positive
// weight that is not NaN).
//
// Only the windows of the largest weight are summed in index order; a bound
// over a sorted copy (weighted_windows.cpp, with its proof) leaves out the
// others, and without its scratch every window is summed, with the same
// result. The plain versions sum every window (for the tests).
std::optional<double> weighted_window_mean_mode(Sample sample, Weights weights, double half_width,
                                                Reallocate reallocate = std::realloc) noexcept;
std::optional<double> weighted_distance_window_mode(Sample sample, Weights weights, double half_width,
                                                    Reallocate reallocate = std::realloc) noexcept;
std::optional<double> weighted_window_mean_plain(Sample sample, Weights weights, double half_width) noexcept;
std::optional<double> weighted_distance_window_plain(Sample sample, Weights weights, double half_width) noexcept;

// The automatic width of the weighted window estimators, over the values of
// positive weight of an ascending sample:
//     fl(fl(q(0.975) - q(0.025)) / pow(n_eff, 0.5)),
// q the weighted type 6 quantile (weighted_quantile) and n_eff the
// effective count fl(W / fl(W2 / W)) of the weighted rule of thumb. Unit
// weights give n_eff = n and the unweighted automatic width's bits.
double weighted_automatic_width(Sample ascending, Weights weights) noexcept;

}  // namespace valdor
