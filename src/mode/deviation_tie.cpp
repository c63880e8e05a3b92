#include "mode/deviation_tie.hpp"

#include <cstddef>
#include <limits>

#include "arithmetic.hpp"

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
// 3. Deciding. If |D(b) - D(a)| > E(a) + E(b), with E(x) the bound of (1),
//    then D^(b) - D^(a) has the sign of D(b) - D(a), and the comparison of
//    the two sums as computed is known: D^(b) > D^(a) exactly when a > b and
//    K > 0, or a < b and K < 0. Below, every quantity on the left of that
//    test is rounded down and every one on the right rounded up:
//    - one pass gives c, and as computed r^ = sum fl(v_i - c),
//      L^ = sum |fl(v_i - c)| and Q^ = sum fl(d * d); as for (1),
//      |r - r^| <= (gamma_(n-1) + u) sum |d_i| <= gamma_(n+1) L^, and
//      Q <= Q^ (1 + gamma_(n+2)) + 2 n eta;
//    - g^ = fl(fl(c - a) + fl(c - b)) errs by at most 2 u (|c - a|^ + |c - b|^);
//      K^ = fl(2 r^ + fl(n g^)) by at most 2 |r - r^| + n |g - g^| +
//      u (n |g^| + |K^|), plus eta for a product that underflows;
//    - D(x) <= 2 Q + 2 n (c - x)^2, since (p + q)^2 <= 2 p^2 + 2 q^2.
//    We use gamma = 2 (n + 8) u for every gamma_k above (n u < 2^-22, so it
//    is at least gamma_(n+2) with room to spare), a floor of 2^-1020 for all
//    the eta terms together (2 n eta < 2^-1041), and a factor 1 +- 2^-20 on
//    each side of the test for the dozen roundings of the bound itself.
//
// How often it decides: E(a) + E(b) is about 4 n^2 u s^2 for a sample of
// variance s^2, and |D(b) - D(a)| = n |a - b| |a + b - 2 mean|; a tie goes to
// the sums only when |a - b| |a + b - 2 mean| < 4 n u s^2, about 5e-12 s^2
// at n = 10^4: candidates almost exactly symmetric about the mean.

constexpr double unit_roundoff = 0x1p-53;
constexpr double bounded_magnitude = 0x1p480;
constexpr double underflow_floor = 0x1p-1020;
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
    for (i = 0; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double d = sample_[i + k] - centre_;
            r[k] = r[k] + d;
            a[k] = a[k] + magnitude(d);
            q[k] = q[k] + d * d;
        }
    }
    for (; i < n; ++i) {
        const double d = sample_[i] - centre_;
        r[0] = r[0] + d;
        a[0] = a[0] + magnitude(d);
        q[0] = q[0] + d * d;
    }
    residual_ = (r[0] + r[1]) + (r[2] + r[3]);
    absolute_ = (a[0] + a[1]) + (a[2] + a[3]);
    squares_ = (q[0] + q[1]) + (q[2] + q[3]);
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
    const double k_error = 2.0 * residual_error + n * g_error +
                           unit_roundoff * (n * magnitude(g) + magnitude(k)) + underflow_floor;
    const double k_low = magnitude(k) - k_error * (1.0 + slack);
    if (!(k_low > 0.0)) return std::nullopt;
    const double difference = magnitude(a - b) * k_low * (1.0 - slack);

    const double q_up = squares_ * (1.0 + gamma) + underflow_floor;
    const double reach_a = from_a * (1.0 + slack);
    const double reach_b = from_b * (1.0 + slack);
    const double d_up_a = 2.0 * q_up + 2.0 * n * (reach_a * reach_a);
    const double d_up_b = 2.0 * q_up + 2.0 * n * (reach_b * reach_b);
    const double errors = (gamma * (d_up_a + d_up_b) + 2.0 * underflow_floor) * (1.0 + slack);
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
