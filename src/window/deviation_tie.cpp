#include "window/deviation_tie.hpp"

#include <cstddef>
#include <limits>

#include "base/arithmetic.hpp"

namespace valdor {
namespace {

// Why a tie can be decided without its two sums.
//
// Notation: n values v_i; u = 2^-53, the unit roundoff; eta = 2^-1074, the
// smallest subnormal; gamma_k = k u / (1 - k u). fl(.) is one rounded
// operation. For round to nearest, |fl(y) - y| <= u |y| and <= u |fl(y)|,
// plus at most eta / 2 for a product in the subnormal range; a sum or
// difference whose result is subnormal is exact.
//
// 1. Error of a deviation sum. The estimator forms, for a point x,
//    D^(x) = fl-sum over i, in index order, of p_i = fl(d_i * d_i), with
//    d_i = fl(v_i - x). Then d_i = (v_i - x)(1 + e1), p_i = d_i^2 (1 + e2) + h2
//    with |e1|, |e2| <= u and |h2| <= eta, so |p_i - (v_i - x)^2| <= gamma_3
//    (v_i - x)^2 + eta. The terms are >= 0, so recursive summation in any
//    order errs by at most gamma_(n-1) times the sum of the terms. With
//    D(x) the exact sum of (v_i - x)^2:
//        |D^(x) - D(x)| <= gamma_(n+2) D(x) + 2 n eta.                     (1)
//    (No overflow: every |v_i| and |x| is at most 2^480 below, so every term
//    is below 2^962 and D below 2^993.)
//
// 2. The exact difference. For any point c (we take c = fl(fl-sum v / n),
//    near the mean), with r = sum (v_i - c) and g = (c - a) + (c - b):
//        D(x) = Q + 2 (c - x) r + n (c - x)^2,  Q = sum (v_i - c)^2,
//        D(b) - D(a) = (a - b) (2 r + n g) = (a - b) K.                    (2)
//    In exact arithmetic D(b) > D(a) exactly when (a - b) K > 0.
//
// 3. A bound that follows the partial sums. The bound (1) charges every
//    addition with the whole sum D(x); on a heavy-tailed sample D is a few
//    huge terms, and that is far too much for the additions made before
//    they come. Charge each addition instead with what it adds up:
//    - with y_k = s^_(k-1) + p_k, the exact sum that the k-th addition
//      rounds (terms >= 0, so y_k >= 0), s^_k = fl(y_k) errs by at most
//      u y_k, and D^(x) - sum p_k is the sum of those errors:
//          |D^(x) - sum p_k| <= u sum_k y_k;
//    - by induction s^_j <= (1 + u)^j P_j, P_j = p_1 + ... + p_j, so
//      y_k <= (1 + u)^n P_k, and P_k <= (1 + gamma_3) T_k + k eta, where
//      T_k = sum over i <= k of (v_i - x)^2;
//    - for the point c of (2), T_k = Q_k + 2 (c - x) R_k + k (c - x)^2 with
//      Q_k, R_k, L_k the sums over i <= k of (v_i - c)^2, v_i - c and
//      |v_i - c|, so T_k <= Q_k + 2 |c - x| L_k + k (c - x)^2;
//    - summed over k: A2 = sum_k Q_k = sum_i (n - i + 1) (v_i - c)^2 and
//      A1 = sum_k L_k = sum_i (n - i + 1) |v_i - c| (i from 1), each a
//      weighted sum that one pass forms, and sum_k k = n (n + 1) / 2.
//    Together with |sum p_k - D(x)| <= gamma_3 D(x) + n eta from (1):
//        |D^(x) - D(x)| <= gamma_3 D(x) + n eta + u (1 + u)^n [(1 + gamma_3)
//                          (A2 + 2 |c - x| A1 + (c - x)^2 n (n + 1) / 2)
//                          + n (n + 1) eta / 2] =: E(x).                   (3)
//    On a sorted sample the weights n - i + 1 fall along the sample, so the
//    largest values, at its end, are charged for the few additions after
//    them; on any order A2 <= n Q, and E is then about u (n Q / 2 +
//    n^2 (c - x)^2 / 2) against about 8 u (n Q + n^2 (c - x)^2) before.
//
// 4. Deciding. If |D(b) - D(a)| > E(a) + E(b), then D^(b) - D^(a) has the
//    sign of D(b) - D(a), and the comparison of the two sums as computed is
//    known: D^(b) > D^(a) exactly when a > b and K > 0, or a < b and K < 0.
//    Below, every quantity on the left of that test is rounded down and
//    every one on the right rounded up:
//    - one pass gives c, and as computed r^ = sum fl(v_i - c),
//      L^ = sum |fl(v_i - c)|, Q^ = sum fl(d * d), and the weighted A1^ and
//      A2^ (weights exact: integers below 2^31); as for (1),
//      |r - r^| <= (gamma_(n-1) + u) sum |d_i| <= gamma_(n+1) L^,
//      Q <= Q^ (1 + gamma_(n+2)) + 2 n eta, and A1, A2 <= A1^, A2^ times
//      (1 + gamma_(n+3)), plus 2^-1000 for products that underflow (each
//      at most 2^31 eta / 2, at most 2^31 of them);
//    - g^ = fl(fl(c - a) + fl(c - b)) errs by at most 2 u (|c - a|^ + |c - b|^);
//      K^ = fl(2 r^ + fl(n g^)) by at most 2 |r - r^| + n |g - g^| +
//      u (n |g^| + |K^|), plus eta for a product that underflows;
//    - D(x) <= 2 Q + 2 n (c - x)^2, since (p + q)^2 <= 2 p^2 + 2 q^2.
//    We use gamma = 2 (n + 8) u for every gamma_k with k > 3 above (n u <
//    2^-22, so it is at least gamma_(n+3) with room to spare), 3.5 u for
//    gamma_3, 1 + 2^-20 for (1 + u)^n (1 + gamma_3), a floor of 2^-1020 for
//    all the eta terms of (3) together (n eta + n^2 eta u < 2^-1041; the
//    floors of A1 and A2 enter multiplied by u), and a factor 1 +- 2^-20 on
//    each side of the test for the dozen roundings of the bound itself. A
//    bound that overflows is +inf or NaN, and the test then decides nothing.
//
// How often it decides: E(a) + E(b) is about u (A2 + n^2 (c - x)^2) on
// points near the mean, at most n^2 u s^2 for a sample of variance s^2, and
// |D(b) - D(a)| = n |a - b| |a + b - 2 mean|; a tie goes to the sums only
// when |a - b| |a + b - 2 mean| < A2 u / n, about 1e-12 s^2 at n = 10^4:
// candidates almost exactly symmetric about the mean.

constexpr double unit_roundoff = 0x1p-53;
constexpr double bounded_magnitude = 0x1p480;
constexpr double underflow_floor = 0x1p-1020;
constexpr double weighted_floor = 0x1p-1000;
constexpr double slack = 0x1p-20;

}  // namespace

void DeviationTie::survey() noexcept {
    bool nan = false;
    bool infinite = false;
    bool bounded = true;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const double v : sample_) {
        nan |= v != v;
        infinite |= (v == infinity) | (v == -infinity);
        bounded &= within(v, bounded_magnitude);
    }
    if (nan) {
        kind_ = Kind::has_nan;
        return;
    }
    if (infinite) {
        kind_ = Kind::has_infinity;
        return;
    }
    if (!bounded || sample_.empty()) {
        kind_ = Kind::too_large;
        return;
    }
    // These sums only feed the bound, so their order is free: four partial
    // sums keep the adder busy. The bound of recursive summation holds for
    // any order of the additions.
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    const std::size_t n = sample_.size();
    for (; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) s[k] = s[k] + sample_[i + k];
    }
    for (; i < n; ++i) s[0] = s[0] + sample_[i];
    centre_ = ((s[0] + s[1]) + (s[2] + s[3])) / as_double(n);

    double r[4] = {0.0, 0.0, 0.0, 0.0};
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    double q[4] = {0.0, 0.0, 0.0, 0.0};
    double wa[4] = {0.0, 0.0, 0.0, 0.0};
    double wq[4] = {0.0, 0.0, 0.0, 0.0};
    // Value i (from 0) is in the partial sums k = i + 1 .. n: n - i of them.
    const auto accumulate = [&](std::size_t lane, std::size_t index) {
        const double d = sample_[index] - centre_;
        const double weight = as_double(n - index);
        r[lane] = r[lane] + d;
        a[lane] = a[lane] + magnitude(d);
        q[lane] = q[lane] + d * d;
        wa[lane] = wa[lane] + weight * magnitude(d);
        wq[lane] = wq[lane] + weight * (d * d);
    };
    for (i = 0; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) accumulate(k, i + k);
    }
    for (; i < n; ++i) accumulate(0, i);
    residual_ = (r[0] + r[1]) + (r[2] + r[3]);
    absolute_ = (a[0] + a[1]) + (a[2] + a[3]);
    squares_ = (q[0] + q[1]) + (q[2] + q[3]);
    weighted_absolute_ = (wa[0] + wa[1]) + (wa[2] + wa[3]);
    weighted_squares_ = (wq[0] + wq[1]) + (wq[2] + wq[3]);
    kind_ = Kind::bounded;
}

std::optional<bool> DeviationTie::proven(double current, double candidate) noexcept {
    if (kind_ == Kind::unknown) survey();
    if (kind_ != Kind::bounded) return std::nullopt;
    if (!within(current, bounded_magnitude) || !within(candidate, bounded_magnitude)) return std::nullopt;

    const double n = as_double(sample_.size());
    const double gamma = 2.0 * (n + 8.0) * unit_roundoff;
    const double b = current;
    const double a = candidate;

    const double from_a = magnitude(centre_ - a);
    const double from_b = magnitude(centre_ - b);
    const double g = (centre_ - a) + (centre_ - b);
    const double k = 2.0 * residual_ + n * g;
    const double residual_error = gamma * absolute_;
    const double g_error = 2.0 * unit_roundoff * (from_a + from_b);
    const double k_error =
        2.0 * residual_error + n * g_error + unit_roundoff * (n * magnitude(g) + magnitude(k)) + underflow_floor;
    const double k_low = magnitude(k) - k_error * (1.0 + slack);
    if (!(k_low > 0.0)) return std::nullopt;
    const double difference = magnitude(a - b) * k_low * (1.0 - slack);

    const double q_up = squares_ * (1.0 + gamma) + underflow_floor;
    const double a1_up = weighted_absolute_ * (1.0 + gamma) + weighted_floor;
    const double a2_up = weighted_squares_ * (1.0 + gamma) + weighted_floor;
    const double triangle = n * (n + 1.0) * 0.5;
    const auto error_up = [&](double from) {
        const double reach = from * (1.0 + slack);
        const double d_up = 2.0 * q_up + 2.0 * n * (reach * reach);
        const double charged = a2_up + 2.0 * reach * a1_up + (reach * reach) * triangle;
        return 3.5 * unit_roundoff * d_up + unit_roundoff * (1.0 + slack) * charged + underflow_floor;
    };
    const double errors = (error_up(from_a) + error_up(from_b)) * (1.0 + slack);
    if (!(difference > errors)) return std::nullopt;
    return (a > b) == (k > 0.0);
}

bool DeviationTie::summed(double current, double candidate) const noexcept {
    double current_deviations = 0.0;
    double candidate_deviations = 0.0;
    for (const double v : sample_) {
        current_deviations = current_deviations + squared_distance(v, current);
        candidate_deviations = candidate_deviations + squared_distance(v, candidate);
    }
    return current_deviations > candidate_deviations;
}

bool DeviationTie::candidate_wins(double current, double candidate) noexcept {
    if (kind_ == Kind::unknown) survey();
    // A NaN value makes its term, and so every deviation sum, NaN: no tie
    // replaces the estimate.
    if (kind_ == Kind::has_nan) return false;
    // An infinite value with a finite point gives the term +inf, and no term
    // is NaN or negative, so both sums are +inf and neither is greater.
    if (kind_ == Kind::has_infinity && is_finite(current) && is_finite(candidate)) return false;
    if (const std::optional<bool> outcome = proven(current, candidate)) return *outcome;
    return summed(current, candidate);
}

}  // namespace valdor
