#include "kernel/kernel_bound.hpp"

#include <cmath>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/window_bound.hpp"

namespace valdor {
namespace {

// The members of bins [low, high).
std::size_t window_members(std::span<const Bin> bins, std::size_t low, std::size_t high) noexcept {
    std::size_t members = 0;
    for (std::size_t b = low; b < high; ++b) members += bins[b].end - bins[b].begin;
    return members;
}

}  // namespace

// How much the kernel can grow over a bin's reach: for |t - tau| <= r,
// t^2 >= tau^2 - 2 |tau| r (from (|tau| - r)^2 when |tau| >= r, and as the
// right side is negative otherwise), so K(t) <= e^(|tau| r) K(tau). Given
// the computed x = fl(r |tau|), a factor above e^x by a fifth or more, which
// covers the roundings of x, of K(tau) and of the few products it is taken
// into (some units in 2^-52 each): 2 > 1.2 e^(1/2), 3.3 > 1.2 e^1, 9 >
// 1.2 e^2 and 24.5 > 1.2 e^3. +inf beyond (the global maximum serves).
double growth_over_reach(double x) noexcept {
    if (x <= 0.5) return 2.0;
    if (x <= 1.0) return 3.3;
    if (x <= 2.0) return 9.0;
    if (x <= 3.0) return 24.5;
    return std::numeric_limits<double>::infinity();
}

// The statistics of a bin are bounds in exact arithmetic on the computed
// offsets o_j, which the bound below takes as the members' positions.
//
// residual: e = sum (o_j - centre). The computed differences d_j =
// fl(o_j - centre) are within 2^-53 |o_j - centre| of the exact ones, and
// the sum of m of them within (m - 1) 2^-53 sum |d_j| (recursive summation,
// first order; m <= 2^31 keeps the second order far below the factor 2
// below). So |e| <= |fl sum d_j| + (m + 1) 2^-53 a (1 + 2^-20), a the
// computed sum of |d_j|; residual takes (m + 4) 2^-52 a, which also covers
// the rounding of that product.
//
// scatter: Q = sum (o_j - centre)^2. Each computed square is within a
// factor (1 +- 2^-53)^3 of the exact one, or within 2^-1075 of it when it
// is subnormal, and the sum rounds by (m - 1) 2^-53 more; the scatters take
// the computed sum times 1 +- (m + 4) 2^-52 and m 2^-1070 either way.
//
// skew: Z = sum (o_j - centre)^3. With d_j = (o_j - centre)(1 + delta),
// |delta| <= 2^-53, the computed cube fl(fl(d_j d_j) d_j) is within a
// factor (1 +- 2^-53)^5 of the exact cube, or within 2^-1074 of d_j^3 when
// a product is subnormal (|d_j| < 1, so two roundings of at most 2^-1075
// each, the first one times |d_j|), and the signed sum of m of them is
// within (m - 1) 2^-53 of the sum of their magnitudes (first order, as for
// the residual): |Z - fl sum| <= (m + 5) 2^-53 (1 + 2^-20) a3 + m 2^-1073,
// a3 the computed sum of the cubes' magnitudes (which rounds down by a
// factor 1 - (m - 1) 2^-53 at most). skew_error takes (m + 6) 2^-52 a3 and
// m 2^-1070, which also covers the rounding of those products.
//
// fourth: W = sum (o_j - centre)^4. fl(fl(d_j d_j)^2) is within a factor
// (1 +- 2^-53)^6 of the exact power, or within 2^-1073 of it when
// subnormal, and the sum of m of them, all >= 0, within (m - 1) 2^-53;
// fourth_low and fourth_high take the computed sum times 1 -+ (m + 8)
// 2^-52 and m 2^-1070 either way.
namespace {

// split_into_bins for one set of moments, fixed when compiled.
template <Expansion expansion, typename Members>
bool split_with_moments(const Members& members, std::size_t begin, std::size_t end, double bandwidth, double width,
                        bool alive, ScratchBuffer<Bin>& bins, ScratchBuffer<BinMoments>* moments) noexcept {
    std::size_t i = begin;
    while (i < end) {
        const double first = members[i].value;
        double total = 0.0;
        double span = 0.0;
        std::size_t j = i;
        for (; j < end; ++j) {
            const double offset = (members[j].value - first) / bandwidth;
            if (!(offset <= width)) break;
            total = total + offset;
            span = offset;
        }
        const double count = as_double(j - i);
        const double centre = total / count;
        double residual = 0.0;
        double absolute = 0.0;
        double scatter = 0.0;
        double skew = 0.0;
        double skew_absolute = 0.0;
        double fourth = 0.0;
        for (std::size_t k = i; k < j; ++k) {
            const double d = (members[k].value - first) / bandwidth - centre;
            residual = residual + d;
            absolute = absolute + magnitude(d);
            const double square = d * d;
            scatter = scatter + square;
            if constexpr (expansion == Expansion::fourth_order) {
                const double cube = square * d;
                skew = skew + cube;
                skew_absolute = skew_absolute + magnitude(cube);
                fourth = fourth + square * square;
            }
        }
        const double relative = (count + 4.0) * 0x1p-52;
        const double subnormal = count * 0x1p-1070;
        Bin bin{};
        bin.begin = i;
        bin.end = j;
        bin.first = first;
        bin.last = members[j - 1].value;
        bin.span = span;
        bin.centre = centre;
        bin.residual = magnitude(residual) + relative * absolute;
        bin.scatter_low = larger(0.0, scatter * (1.0 - relative) - subnormal);
        bin.scatter_high = scatter * (1.0 + relative) + subnormal;
        bin.alive = alive;
        if (!bins.push(bin)) return false;
        if constexpr (expansion == Expansion::fourth_order) {
            const double fourth_relative = (count + 8.0) * 0x1p-52;
            BinMoments higher{};
            higher.skew = skew;
            higher.skew_error = ((count + 6.0) * 0x1p-52) * skew_absolute + subnormal;
            higher.fourth_low = larger(0.0, fourth * (1.0 - fourth_relative) - subnormal);
            higher.fourth_high = fourth * (1.0 + fourth_relative) + subnormal;
            if (!moments->push(higher)) return false;
        }
        i = j;
    }
    return true;
}

}  // namespace

bool split_into_bins(std::span<const Member> members, std::size_t begin, std::size_t end, double bandwidth,
                     double width, bool alive, ScratchBuffer<Bin>& bins) noexcept {
    return split_with_moments<Expansion::second_order>(members, begin, end, bandwidth, width, alive, bins, nullptr);
}

bool split_into_bins(std::span<const Member> members, std::size_t begin, std::size_t end, double bandwidth,
                     double width, bool alive, ScratchBuffer<Bin>& bins, ScratchBuffer<BinMoments>& moments) noexcept {
    return split_with_moments<Expansion::fourth_order>(members, begin, end, bandwidth, width, alive, bins, &moments);
}

bool split_into_bins(AscendingMembers members, std::size_t begin, std::size_t end, double bandwidth, double width,
                     bool alive, ScratchBuffer<Bin>& bins) noexcept {
    return split_with_moments<Expansion::second_order>(members, begin, end, bandwidth, width, alive, bins, nullptr);
}

bool split_into_bins(AscendingMembers members, std::size_t begin, std::size_t end, double bandwidth, double width,
                     bool alive, ScratchBuffer<Bin>& bins, ScratchBuffer<BinMoments>& moments) noexcept {
    return split_with_moments<Expansion::fourth_order>(members, begin, end, bandwidth, width, alive, bins, &moments);
}

// What the bound covers.
//
// kernel_density forms S = sum over the sample, in index order from +0.0,
// of t_j = fl(fl(exp(a_j)) * c), a_j = fl(-fl(u_j * u_j) * 0.5), u_j =
// fl(fl(v_j - x) / h), c = 0.39894228037538715; x is the member's value.
// Let d_j = (v_j - x) / h exactly and K(d) = exp(-d^2 / 2).
//
// 1. One term. u_j is d_j times (1 +- 2^-53)^2, or within 2^-1075 of it
//    when subnormal; u_j^2 and the halving round once more, so
//    a_j <= -(d_j^2 / 2)(1 - 2^-50) + 2^-1075. For d_j^2 <= 1500 that makes
//    exp(a_j) <= K(d_j) e^(750 2^-50) < K(d_j)(1 + 2^-40.4); beyond,
//    a_j < -749 and exp gives at most its smallest subnormal. Granting exp an error below one unit in the
//    last place (as the term-skip proof does) and the product its rounding:
//        t_j <= c K(d_j)(1 + 2^-40) + 2^-1073.
//    A non-finite v_j has d_j infinite, exp(-inf) = +0 and t_j = +0.
// 2. The sum. Every t_j >= +0, so each partial sum rounds up by at most a
//    factor 1 + 2^-53, and S <= (1 + 2^-53)^(n-1) sum t_j <=
//    (1 + n 2^-52) sum t_j for n <= 2^31. That charges every addition with
//    the rounding of the whole sum; 2b charges far less.
// 2b. The rounding of the sum, where it can happen. Let s_k be the sum
//    after the k-th addition that kernel_density makes (it skips terms, and may stop
//    early: both only leave additions out), t_k the term added, x_k =
//    s_(k-1) + t_k exactly and e_k = s_k - x_k its rounding, so that
//    S = sum of the added t_k + sum e_k <= sum of all t_j + sum e_k. Two
//    facts about one addition of t_k >= 0 to s_(k-1) >= 0, rounded to
//    nearest:
//    - e_k <= t_k: s_(k-1) is a double at distance t_k from x_k, and the
//      nearest one is no farther. (A term below half an ulp of the sum
//      gives e_k = -t_k.)
//    - e_k <= 2^(E-53) when s_k < 2^(E+1): rounding up lands s_k on the
//      double next above x_k, at most half the gap below s_k away, and
//      that gap is at most 2^(E-52). A subnormal s_k is exact (e_k = 0).
//    With P_k the exact sum of all terms of index <= k (skipped ones too),
//    s_k <= (1 + 2^-53)^k P_k <= (1 + 2^-20) P_k for k <= 2^32 (by
//    induction, every operand >= 0). On an ascending sample the index
//    order is the members' sorted order, so every term of index <= k, for
//    an addition from bin B, has its member in B or left of it, or outside
//    the window (a run of equal values is never split, and equal values
//    are in index order; the infinities of an ascending sample are +inf
//    at its end, with terms of +0 whose additions are exact).
//    The terms of bin B sum to at most U_B + m_B 2^-1073 (m_B its count),
//    with U_B = c' M_B, M_B the second-order bound of 5b on sum_B K at the
//    model positions, whatever the signs, and c' = c (1 + 2^-36), which
//    covers steps 1 and 3 and the rounding of M_B (6). The
//    terms outside the window sum to at most c' (their count) tail_kernel
//    plus their 2^-1073 each. With T = c' (outside count) tail_kernel +
//    n 2^-1073, every addition from bin B has
//        s_k <= Y_B = (1 + 2^-20) (T + sum of U_B' over B' <= B).
//    In any other order P_k is at most the sum of all the terms, and Y_B
//    is taken as that of the window's last bin, Y = (1 + 2^-20) (T + sum
//    of every U_B), for every B (`any`). Either way the additions of B
//    round by at most
//        R_B + m_B 2^-1073,  R_B = min(m_B 2^(E_B - 53), U_B),
//    2^E_B <= Y_B < 2^(E_B+1): the first for their count, the second for
//    e_k <= t_k summed. The additions outside the window and the m_B
//    2^-1073 of the window round by at most T altogether. So
//        S <= sum t_j + T + sum over the window of R_B.
//    On the left the partial sums are small, and so is the first charge;
//    on the right, beyond where terms reach half an ulp of the sum, U_B is
//    small (no such addition can round up at all). Only the bins near the
//    target pay the full half ulp of the whole sum per member. Every
//    quantity here is finite and non-negative, below n c (1 + 2^-16) <
//    2^31, whatever the bandwidth in [2^-500, 2^500]: nothing overflows and
//    no NaN is formed.
//    Computing it: Y_B is formed as fl(fl(running sum) (1 + 2^-19)) (for
//    `any`, the U_B wait in the bins' terms_bound for a second pass), each
//    of its at most 2^32 additions of non-negative terms rounding down by a
//    factor 1 - 2^-53 at most, so it is at least the Y_B above;
//    half_unit_of_binade then gives 2^(E_B - 53) exactly (a power of two,
//    and m_B times it is exact), except at E_B = -1022, where 2^-1075 may
//    become 0: the additions of that binade round by at most 2^-1075 each,
//    n 2^-1075 altogether, left to the absolute term of 7. The products
//    c' M_B underflow by at most 2^-1075 each (at most n of them): the U_B
//    fall short by n 2^-1075 in all, and so may Y_B, which takes it below
//    the binade of s_k only where s_k is within that of 2^-1022, whose
//    additions round by at most 2^-1075 each; both are left to 7 as well.
//    The sum of the R_B and T is formed in the same way and multiplied by
//    1 + 2^-16, which covers its roundings.
// 3. Positions. The bound works with the computed offsets: a member's
//    position relative to the target's first value is D + o_j, with
//    D = fl(fl(first_B - first_T) / h) and o_j its offset within its bin.
//    The exact d_j differs from that model by at most
//    sigma = 2^-51 (|D| + 4) + 2^-1000 (two roundings of D, one of each
//    offset, offsets below 1), and K(d + s) <= K(d) exp(|d| sigma + sigma^2)
//    for |s| <= sigma. Within the window |D| <= 13, model distances are
//    below 14, so the factor is below 1 + 2^-41.
// 4. The window. A bin outside it has a computed gap above 12 to the
//    target's members (first_T - last_B on the left, first_B - last_T on
//    the right, over h; gaps grow outward, so the scan stops at the first
//    one beyond), so every exact |d_j| > 12 (1 - 2^-51) > 11 and
//    K(d_j) < e^-60.5: the tail is (finite members outside) * tail_kernel.
// 5. A bin B inside the window. With tau = D + centre_B - c_T the
//    expansion point (c_T the middle of the target's offsets [0, span_T],
//    rho the largest distance of a target offset from c_T), a target
//    member at c_T + s (|s| <= rho), y_j = o_j - centre_B and delta_j =
//    y_j - s, by Taylor's theorem with the remainder in Lagrange form
//        sum_B K(tau + delta_j) = m K + K' sum delta_j + K''/2 sum delta_j^2
//            + K'''/6 sum delta_j^3 + 1/24 sum K''''(xi_j) delta_j^4,
//    the derivatives at tau, xi_j between tau and tau + delta_j, so
//    |xi_j - tau| <= r = max(|centre|, |span - centre|) + rho. Here K' =
//    -t K, K'' = (t^2 - 1) K, K''' = (3t - t^3) K, K'''' = (t^4 - 6t^2 + 3) K
//    and K^(5) = -(t^5 - 10t^3 + 15t) K. Over |t - tau| <= r, K''''(t) <=
//    kappa = K''''(tau) + r L5, L5 = max|K^(5)| over all t, 5.7831
//    (kernel_constants.hpp); when r |tau| <= 1/2 also L5 = 2 (a^5 + 10a^3 +
//    15a) K(tau), a = |tau| + r: |t| <= a, and t^2 >= tau^2 - 2 |tau| r
//    gives K(t) <= e^(1/2) K(tau), which the factor 2 covers with room for
//    the rounding of L5 (6). Near the target the remainder thus falls with
//    r, and with the distance. Every delta_j^4 >= 0, so the remainder is at
//    most kappa/24 times sum delta_j^4, whatever the sign of kappa. With e,
//    Q, Z and W the exact sums of the y_j and of their squares, cubes and
//    fourth powers,
//        sum delta_j   = e - m s
//        sum delta_j^2 = Q - 2 s e + m s^2
//        sum delta_j^3 = Z - 3 s Q + 3 s^2 e - m s^3
//        sum delta_j^4 = W - 4 s Z + 6 s^2 Q - 4 s^3 e + m s^4,
//    so the bin's sum is at most p0 + p1 s + p2 s^2 + p3 s^3 + p4 s^4 with
//        p0 = m K + K' e + K'' Q/2 + K''' Z/6 + kappa W/24
//        p1 = -m K' - K'' e - K''' Q/2 - kappa Z/6
//        p2 = m K''/2 + K''' e/2 + kappa Q/4
//        p3 = -m K'''/6 - kappa e/6
//        p4 = m kappa/24.
//    Summed over the window, for every |s| <= rho, the sum is at most
//        P0 + rho |P1| + rho^2 max(P2, 0) + rho^3 |P3| + rho^4 max(P4, 0),
//    Pi the sum of the pi. Summing before bounding is what keeps a target on
//    a flat density tight: each Pi is about a derivative of the density,
//    near zero there, where bounded bin by bin the bins beyond one
//    bandwidth would charge their share and those inside give nothing back
//    (a near-regular sample's bins could not be told apart). What is left
//    is the part r L5 of kappa, about r times the fourth moments, and the
//    rounding margin.
//    The bin's statistics bound e, Q, Z and W; what their errors could
//    move is added bin by bin, in magnitude, as the drift: (|K'| +
//    rho |K''| + rho^2 |K'''|/2 + rho^3 |kappa|/6) residual for e;
//    (|K'''|/6 + rho |kappa|/6) skew_error for Z against skew; in p1 and
//    p2 Q is taken as scatter_high, within scatter_high - scatter_low of
//    Q, which adds (rho |K'''|/2 + rho^2 |kappa|/4) times that difference
//    (the exact difference; its rounding is that of a piece, 6). In p0, Q
//    is taken as scatter_high where K'' >= 0 and scatter_low where not, W
//    as fourth_high where kappa >= 0 and fourth_low where not: the negative
//    curvature about a peak is kept.
// 5b. The terms of a bin whatever the signs (for 2b). The expansion to
//    second order gives sum_B K <= m K + |tau| K (residual + m rho) +
//    1/2 max|K''| sum delta_j^2, with |K''(t)| <= (tau^2 + 1) K(tau) + r L3
//    over |t - tau| <= r, L3 = max|K'''| = 1.3802 over all t, or when
//    r |tau| <= 1/2 L3 = 2 (3a + a^3) K(tau) (as for L5 above), and
//    sum delta_j^2 <= scatter_high + 2 rho residual + m rho^2: M_B is that
//    bound.
// 6. Rounding of the bound itself. Each piece is at most some twenty
//    roundings of exact inputs (tau, r, the bin's statistics, the computed
//    L5 and L3, and k = exp(fl(-fl(tau^2) 0.5)), which is within
//    (1 + tau^2) 2^-52 < 2^-44 of K(tau) for |tau| < 14): every piece (a
//    bin's part of P0, its part of each Pi, its M_B) is within 2^-42 of its
//    magnitude, the same expression with every sign made positive, each
//    |K^(i)(tau)| counted as its polynomial with positive coefficients
//    times k, and the larger of each pair of statistics. (The computed
//    local L5 and L3 are at least 2 (1 - 2^-43) times their expressions in
//    K(tau), above e^(1/2) times them, so they bound as 5 needs; kappa is
//    then K''''(tau) + r L5 for that computed L5. Where the computed K'' or
//    kappa and the exact one differ in sign, both are within that error of
//    0, and so are both choices of the piece, whose statistics are at most
//    the larger one in magnitude.)
//    P0 is summed by CompensatedSum over the p pieces of the window. For
//    p <= 2^32 pieces x_i its result r has
//        |r - sum x_i| <= 2^-53 |sum x_i| + g^2 sum |x_i|,
//    g = p 2^-52 >= (p - 1) 2^-53 / (1 - (p - 1) 2^-53) (the bound of Ogita,
//    Rump and Oishi for this summation; it needs no overflow, and holds with
//    subnormals, whose additions are exact). With M the exact sum of the
//    magnitudes, |sum x_i| <= (1 + 2^-42) M, so the exact P0 exceeds r
//    by at most (2^-42 + (2^-53 + g^2)(1 + 2^-42)) M < (2^-41 + 2 g^2) M,
//    and M is at most twice the plainly summed magnitudes (those round down
//    by a factor (1 - 2^-53)^p at most): the bound adds (2^-40 + (2 g)^2)
//    times them. P1 to P4 are summed plainly: each is within (2^-42 +
//    p 2^-53)(1 + 2^-42) M' < (2^-41 + g) M' of the exact one, M' the
//    exact sum of its magnitudes, at most twice the summed ones; rho^i
//    times (2^-40 + 2 g) times those is added to rho^i |Pi| or rho^i
//    max(Pi, 0) (max and magnitude move by no more than their argument,
//    so the computed Pi's error is all it can cost). Every piece is formed
//    24 times over (the multiplications by 4, 6, 12 and 24 are among its
//    roundings), so that no bin divides, and the bound of 5, 24 times over,
//    is divided by 24 once. The few roundings of that line are left to 7.
// 5a. The second order (the first form of bound_sum), in place of 5. With
//    tau = D + centre_B - c_T the expansion point (c_T the middle of the
//    target's offsets [0, span_T], rho the largest distance of a target
//    offset from c_T), a target member at c_T + s (|s| <= rho) and
//    delta_j = o_j - centre_B - s, by
//    Taylor's theorem with the remainder in Lagrange form
//        sum_B K(tau + delta_j) = m K(tau) - tau K(tau) (e - m s)
//                                 + 1/2 sum K''(xi_j) delta_j^2,
//    xi_j between tau and tau + delta_j, so |xi_j - tau| <= r =
//    max(|centre|, |span - centre|) + rho. Term by term:
//    - m K(tau): the level, exactly the binned density;
//    - -tau K(tau) e <= |tau| K(tau) residual: the drift, non-zero because
//      the computed centre is not the exact mean;
//    - m s tau K(tau): linear in s; summed over the window it is s A with
//      A = sum m tau K(tau), at most rho |A| over the whole target. Summing
//      before bounding is what keeps a target on a flat peak tight.
//    - the curvature: K'' = (t^2 - 1) K, and over |t - tau| <= r
//      K''(t) <= K''(tau) + r max|K'''|. max|K'''| is 1.3802 over all t;
//      when r |tau| <= 3 it is also at most (3 a + a^3) K(tau) e^(r |tau|)
//      with a = |tau| + r (|t| <= a and t^2 >= tau^2 - 2 |tau| r), which
//      decays with the distance and is taken as g (3 a + a^3) K(tau), g
//      from growth_over_reach (2 up to r |tau| = 1/2, 24.5 at 3), so that
//      a wide bin far from the target charges little.
//      With kappa that upper bound of K'' on the interval, whatever its
//      sign, the remainder is at most kappa/2 times sum delta_j^2 =
//      (Q - 2 s e) + m s^2 (every delta_j^2 >= 0). The first part is
//      bounded bin by bin: by kappa/2 times scatter_high + 2 rho residual
//      when kappa >= 0, and times scatter_low - 2 rho residual (a lower
//      bound of Q - 2 s e, maybe negative) when kappa < 0: the negative
//      curvature about a peak is kept, the part that a bin's width would
//      otherwise cost.
//    - the target's own width, kappa m s^2 / 2: like the slope, summed
//      over the window before bounding, it is s^2 C / 2 with C = sum
//      kappa m, at most rho^2 max(C, 0) / 2 over the whole target. Bounded
//      bin by bin instead, the bins of positive kappa (beyond one bandwidth)
//      would charge rho^2 / 2 times their sum of kappa m and those of
//      negative kappa would give nothing back: on a flat density that is
//      about rho^2 / 4 of the sum, where C is about the sum's second
//      derivative, near zero (a near-regular sample's bins could not be
//      told apart once they held two values).
// 6a. Rounding of the bound of 5a, in place of 6. Each piece is a few
//    products of exact inputs (tau, the bin's statistics) and
//    k = exp(fl(-fl(tau^2) 0.5)),
//    which is within (1 + tau^2) 2^-52 < 2^-44 of K(tau) for |tau| < 14:
//    every piece (a bin's level, drift and curvature together, and its
//    share of the slope) is within 2^-42 of its magnitude, where each
//    magnitude counts |K''(tau)| as (tau^2 + 1) k and the larger scatter.
//    (Where the computed kappa and the exact one differ in sign, both are
//    within that error of 0, and so are both choices of the curvature
//    piece, whose spreads are at most the larger scatter in magnitude.)
//    The model is summed by CompensatedSum over the p pieces of the
//    window. For p <= 2^32 pieces x_i its result r has
//        |r - sum x_i| <= 2^-53 |sum x_i| + g^2 sum |x_i|,
//    g = p 2^-52 >= (p - 1) 2^-53 / (1 - (p - 1) 2^-53) (the bound of Ogita,
//    Rump and Oishi for this summation; it needs no overflow, and holds with
//    subnormals, whose additions are exact). With M the exact sum of the
//    magnitudes, |sum x_i| <= (1 + 2^-42) M, so the exact model exceeds r
//    by at most (2^-42 + (2^-53 + g^2)(1 + 2^-42)) M < (2^-41 + 2 g^2) M,
//    and M is at most twice the plainly summed magnitudes (those round down
//    by a factor (1 - 2^-53)^p at most): the bound adds (2^-40 + (2 g)^2)
//    times them. The slope is summed plainly: it is within (2^-42 +
//    p 2^-53)(1 + 2^-42) M' < (2^-41 + g) M' of the exact A, M' the exact
//    sum of its magnitudes, at most twice the summed ones; rho times
//    (2^-40 + 2 g) times those is added. C is summed plainly in the same
//    way: each kappa m is within 2^-42 of its magnitude m ((tau^2 + 1) k +
//    r third), so C is within (2^-41 + g) of their exact sum, at most twice
//    the summed one; rho^2 / 2 times (2^-40 + 2 g) times that is added to
//    rho^2 max(C, 0) / 2 (max is monotone, so the computed C's error is all
//    it can cost). The few roundings of that line are left to 7.
// 7. Together, with F < 1 + 2^-41 from 3 and 2b:
//        S <= c F (1 + 2^-40)(bound of 5 or 5a + tail) + n 2^-1073 + T + sum R_B.
//    The last line applies 1 + 2^-38 to the first part (its two roundings, and the two additions that follow, which
//    round by less than 2^-52 of each part, are covered by the slack of
//    1 + 2^-38 over F (1 + 2^-40) and of 1 + 2^-16 over the margin's own
//    roundings), adds the margin and n 2^-1070, which covers the n 2^-1073
//    of step 1 and the absolute roundings left by 2b (four times n 2^-1075
//    at most).
// The bound is an upper bound for every member of the target; the search
// compares fl(q * bound) with a computed density, q = fl(1 / fl(h n)) > 0,
// and rounding is monotone, so fl(q * bound) >= every member's density.
//
// Inputs: the search calls this only for h in [2^-500, 2^500] on finite
// values. Differences of finite values may overflow to +-inf; a gap of
// +inf ends the scan (so no NaN is formed), and inside the window every
// distance is below 14 bandwidths. Offsets may be subnormal for a large
// h: their absolute error (2^-1075) is part of sigma in 3.
//
// The window sum itself is window_bound.hpp's, which the weighted bound
// shares; what this bound gives it is how a bin is weighed.
namespace {

// How the unweighted bound weighs a bin: by its count of members, exact;
// the tail and the absolute terms by the sample's counts.
struct CountedTerms {
    static constexpr bool weighted = false;
    // Y_B = (1 + 2^-20) times the running sum, with room for the running
    // sum's own roundings (2b): at most 2^32 additions.
    static constexpr double partial_growth = 0x1p-19;
    std::size_t finite_count;
    double sample_count;

    double mass(const Bin& bin) const noexcept { return as_double(bin.end - bin.begin); }
    double tail_mass(std::span<const Bin> bins, std::size_t low, std::size_t high) const noexcept {
        return as_double(finite_count - window_members(bins, low, high));
    }
    double absolute_terms() const noexcept { return sample_count * 0x1p-1073; }
    double absolute_margin(double) const noexcept { return sample_count * 0x1p-1070; }
};

}  // namespace

double bound_sum(std::span<Bin> bins, std::size_t target, double bandwidth, std::size_t finite_count,
                 std::size_t sample_count, TermOrder order) noexcept {
    return window_bound::expanded_bound_sum<Expansion::second_order>(
        bins, {}, target, bandwidth, CountedTerms{finite_count, as_double(sample_count)}, order);
}

double bound_sum(std::span<Bin> bins, std::span<const BinMoments> moments, std::size_t target, double bandwidth,
                 std::size_t finite_count, std::size_t sample_count, TermOrder order) noexcept {
    return window_bound::expanded_bound_sum<Expansion::fourth_order>(
        bins, moments, target, bandwidth, CountedTerms{finite_count, as_double(sample_count)}, order);
}

}  // namespace valdor
