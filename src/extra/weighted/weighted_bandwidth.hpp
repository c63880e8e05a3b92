#pragma once

#include "base/sample.hpp"
#include "extra/weighted/weights.hpp"

namespace valdor {

// The weighted rule-of-thumb bandwidth of an ascending sample (ascending
// values, each with its weight), over the values of positive weight:
//     (0.51 / n_eff^0.2) * min(sd, (q3 - q1) / 1.349).
// In this order of operations, every sum in index order from +0.0:
//     W = sum w_j, W2 = sum fl(w_j * w_j), ratio = fl(W2 / W),
//     n_eff = fl(W / ratio)                          (the effective count)
//     mean = fl(sum fl(w_j * v_j) / W)
//     S = sum fl(w_j * fl(fl(v_j - mean)^2))
//     sd = pow(fl(S / fl(W - ratio)), 0.5)
// and the quartiles are weighted type 6 quantiles (weighted_quantile). The
// standard deviation term and the quartile term are compared as the
// unweighted rule compares them (strictly: the quartile term on equality or
// NaN). With every weight 1, ratio = 1, n_eff = n, W - ratio = n - 1 and
// the quartiles are type 6's: the result is rule_of_thumb_bandwidth's bits.
double weighted_rule_of_thumb_bandwidth(Sample values, Weights weights) noexcept;

// The weighted type 6 quantile of an ascending sample, over the values of
// positive weight. The weights are first brought to a mean of 1,
// c_j = fl(w_j / fl(W / m)), m the number of positive weights, and the
// k-th of those values (from 1) is placed at the cumulative sum C_k of the
// c_j (from +0.0); the quantile of probability p is the broken line through
// the points (C_k, v_k) at P = fl(p * fl(C_m + 1.0)): between two points,
// C_k < P < C_(k+1), it is
//     v_k + fl(fl(v_(k+1) - v_k) * fl(fl(P - C_k) / fl(C_(k+1) - C_k)));
// a P on a point, at or below C_1 or at or above C_m takes that point's v
// as fl(v + fl(fl(v - v) * 0)), as sample_quantile forms a clamped position.
// Unit weights give C_k = k and this is sample_quantile's type 6, bit for
// bit. NaN for no positive weight or a non-finite p.
double weighted_quantile(Sample values, Weights weights, double prob) noexcept;

}  // namespace valdor
