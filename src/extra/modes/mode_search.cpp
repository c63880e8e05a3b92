#include "extra/modes/mode_search.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "extra/modes/kernel_lower_bound.hpp"
#include "extra/modes/kernel_slope_bound.hpp"
#include "extra/weighted/weighted_report_bounds.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_density.hpp"
#include "kernel/kernel_search.hpp"

namespace valdor {

bool every_density(Sample sample, double bandwidth, std::span<const DistinctValue> distinct,
                   ReportDensities& found) noexcept {
    const bool ascending = is_ascending(sample);
    if (!found.present.reserve(distinct.size()) || !found.density.reserve(distinct.size())) return false;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        found.present.push(i);
        found.density.push(kernel_density(sample, bandwidth, distinct[i].first_index, ascending));
    }
    return true;
}

namespace {

// Bins start a quarter bandwidth wide and halve at every level, down to
// 2^-16 bandwidths, where every value still undecided is computed.
constexpr double coarsest_width = 0.25;
constexpr int finest_level = 14;
constexpr double finest_source_width = 1.0 / 64;

// A flat group computes a value of its leading candidate at every this
// many levels (the third, the sixth, ...), to narrow the candidates.
constexpr int levels_between_probes = 3;

// Fewer distinct values than this are computed one by one under
// `when_cheaper`: the bound passes would cost more than they save.
constexpr std::size_t fewest_for_bounds = 256;

enum class State : std::uint8_t {
    open,       // bounds known, not decided
    left_out,   // shown to change nothing of the report
    computed,   // every density of the bin computed
    candidate,  // in a flat group, may hold its extreme: bounds known
    searched,   // in a flat group, every density computed; only the extreme stays
};

constexpr std::size_t no_group = std::numeric_limits<std::size_t>::max();
// No distinct position: an Extent's floor or ceiling not known.
constexpr std::size_t no_value = std::numeric_limits<std::size_t>::max();
// The mark of the bins of a sloped run (see bounded_densities).
constexpr std::size_t in_sloped_run = no_group - 1;

// What the search knows of the densities of a bin's distinct values
// [distinct_begin, distinct_end): low <= each <= high.
struct Extent {
    std::size_t distinct_begin;
    std::size_t distinct_end;
    double low;
    double high;
    State state;
    std::size_t group;  // its flat group, in_sloped_run or no_group
    // Distinct positions outside the bin whose densities are shown below
    // (floor) and above (ceiling) every density of the bin, or no_value:
    // set when the bin goes as rising or falling, and true of every part of
    // it, so its parts keep them.
    std::size_t floor;
    std::size_t ceiling;
};

// A flat group (see below): a run of values whose largest density (a top)
// or least density (a valley) alone stays. `best` is a density that the
// extreme reaches: at least it for a top, at most it for a valley.
struct FlatGroup {
    bool top;
    double best;
    std::size_t extreme;  // the distinct position of the extreme, once computed
    double extreme_density;
    bool tied;  // another computed value of the group has the extreme's density
    // Of the current level: the candidate that may be highest (a top; the
    // lowest for a valley), and whether a candidate can still split.
    std::size_t lead;
    bool splitting;
};

double smaller(double a, double b) noexcept { return b < a ? b : a; }

// Bin a lies wholly below bin b: every density of a is below every one of b.
bool below(const Extent& a, const Extent& b) noexcept { return a.high < b.low; }

// Whether the computed densities at two values x < y of a hull, at least
// `gap` bandwidths apart, are in strict order: y's above x's when `rising`,
// below it otherwise, shown by the bounds `g` on the slope over the hull.
//
// Let S*(x) = sum_j K((v_j - x) / h), exactly; its slope is G(x) / h with
// the G that slope_bounds bounds over the hull. For x < y in the hull, at
// least gap bandwidths apart, S*(y) - S*(x) >= gap G_low when G_low > 0.
// kernel_density's sum S_c at a value x lies within the steps 1 and 2 of
// the two bound proofs of c S*(x): c S*(x)(1 - E) - n 2^-1073 <= S_c(x) <=
// c S*(x)(1 + E) + n 2^-1072 with E = 2^-40 + n 2^-51 (n the sample's
// count). The densities fl(q S_c), q > 0, are normal (q >= 2^-565 for h <=
// 2^500 and n < 2^64, and S_c >= c), so they are in strict order when
// S_c(y)(1 - 2^-52) > S_c(x)(1 + 2^-52), which holds when
//     gap G_low (1 - 2 E) > S*(x)(2 E + 2^-50) + n 2^-1068;
// S*(x) is at most the members within reach of the hull plus 1 for the
// others (each term of theirs below e^-60). The test below asks for it
// with factors 2 on E and 2^-50, which cover the roundings of the test
// itself. Falling: the mirror, with G_high < 0 and S*(y) in place of S*(x).
// A gap is the difference of the two values over h, computed, then lowered
// by 2^-50 of itself (the difference and the quotient round by 2^-53 each;
// a difference too large for the doubles leaves a hull too wide to measure,
// whose slope bounds are infinite, and fails the test).
bool strictly_ordered(double gap, const SlopeBounds& g, bool rising, std::size_t sample_count) noexcept {
    const double n = as_double(sample_count);
    const double error = 0x1p-40 + n * 0x1p-51;
    const double needed = (g.near_members + 1.0) * (4.0 * error + 0x1p-49) + n * 0x1p-1068;
    const double slope = rising ? g.low : -g.high;
    return slope > 0.0 && gap * slope * (1.0 - 4.0 * error) > needed;
}

// The gap in bandwidths between distinct values d and d + 1, lowered as
// strictly_ordered asks.
double gap_after(std::span<const DistinctValue> distinct, std::size_t d, double bandwidth) noexcept {
    return ((distinct[d + 1].value - distinct[d].value) / bandwidth) * (1.0 - 0x1p-50);
}

enum class Direction { neither, rising, falling };

// Whether bin j goes by the bounds on the slope over its hull, from the
// value before it to the value after it (see bounded_densities):
// - when the computed densities strictly rise (or strictly fall) from the
//   value before it, through each of its values, to the value after it,
//   shown pair by pair with the smallest gap of adjacent values of the
//   hull; a rising bin must have a value after it and a falling one a
//   value before it (the first value of a falling run would be a peak);
// - or, when `small_spread` (its bounds lie within less than half the
//   threshold of each other), when the density of the value before it is
//   below every one of its values and that of the value after it above
//   every one (or the mirror): the exact sum rises over the whole hull, so
//   each of its values is at least as far from the value before it as the
//   first one is, and the test takes the gap at each end alone.
// Extent j is that of bins[bin]; `bounds` gives the slope bounds and the
// test of strict order for its density (see search_report_densities).
template <class Bounds>
Direction goes_by_slope(const Bounds& bounds, std::span<const typename Bounds::BinType> bins, std::size_t bin,
                        std::span<const Extent> extents, std::size_t j, std::span<const DistinctValue> distinct,
                        bool small_spread) noexcept {
    const double bandwidth = bounds.bandwidth();
    const Extent& e = extents[j];
    const bool has_before = j > 0;
    const bool has_after = j + 1 < extents.size();
    const std::size_t first = has_before ? e.distinct_begin - 1 : e.distinct_begin;
    const std::size_t last = has_after ? e.distinct_end : e.distinct_end - 1;
    if (last == first) return Direction::neither;
    const SlopeBounds g = bounds.slope(bins, bin, distinct[first].value, distinct[last].value);
    if (!(g.low > 0.0) && !(g.high < 0.0)) return Direction::neither;
    const bool rising = g.low > 0.0;
    const Direction direction = rising ? Direction::rising : Direction::falling;
    if (rising ? !has_after : !has_before) return Direction::neither;
    if (small_spread && has_before && has_after) {
        const double ends = smaller(gap_after(distinct, first, bandwidth), gap_after(distinct, last - 1, bandwidth));
        if (bounds.ordered_by_slope(ends, g, rising)) return direction;
    }
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t d = first; d < last; ++d) smallest = smaller(smallest, gap_after(distinct, d, bandwidth));
    return bounds.ordered_by_slope(smallest, g, rising) ? direction : Direction::neither;
}

// Marks bin j (of `count`) left out as rising or falling, with the values
// next to it as its floor and ceiling: a rising bin is above the value
// before it (where there is one) and below the value after it, a falling
// one the mirror.
void leave_out_sloped(Extent& e, std::size_t j, std::size_t count, Direction direction) noexcept {
    const std::size_t before = j > 0 ? e.distinct_begin - 1 : no_value;
    const std::size_t after = j + 1 < count ? e.distinct_end : no_value;
    e.state = State::left_out;
    e.floor = direction == Direction::rising ? before : after;
    e.ceiling = direction == Direction::rising ? after : before;
}

// A bin a flat group may take in: open, left out or computed, and of no
// group yet.
bool may_join(const Extent& e) noexcept {
    return e.group == no_group && (e.state == State::open || e.state == State::left_out || e.state == State::computed);
}

// Whether the value next to the bins [from, to] on the left (`left`) or
// on the right is below (a top) every density of the bins between it and
// the last bin on the far side that may hold the group's largest density
// (a bin whose upper bound reaches the largest lower bound of the bins),
// or above (a valley) every density between it and the last bin that may
// hold the least; shown bin by bin, from that value on (see
// bounded_densities): a bin is below (above) the bound of the neighbour
// bin, or its floor (ceiling) is that value or a value of the bins between
// it and that value, each of which was shown so before it.
bool closed_by_floors(std::span<const Extent> extents, std::size_t from, std::size_t to, bool top, bool left) noexcept {
    double reached = top ? extents[from].low : extents[from].high;
    for (std::size_t k = from + 1; k <= to; ++k) {
        reached = top ? larger(reached, extents[k].low) : smaller(reached, extents[k].high);
    }
    const auto may_hold_extreme = [&](const Extent& e) { return top ? !(e.high < reached) : !(reached < e.low); };
    std::size_t far = left ? to : from;
    while (far != (left ? from : to) && !may_hold_extreme(extents[far])) left ? --far : ++far;

    const std::size_t neighbour = left ? from - 1 : to + 1;
    const double bound = top ? extents[neighbour].high : extents[neighbour].low;
    const std::size_t value = left ? extents[from].distinct_begin - 1 : extents[to].distinct_end;
    const auto shown = [&](const Extent& e) {
        if (top ? bound < e.low : e.high < bound) return true;
        const std::size_t witness = top ? e.floor : e.ceiling;
        if (witness == no_value) return false;
        return left ? value <= witness && witness < e.distinct_begin : e.distinct_end <= witness && witness <= value;
    };
    for (std::size_t k = left ? from : to;; left ? ++k : --k) {
        if (!shown(extents[k])) return false;
        if (k == far) return true;
    }
}

// Widens the run [p, q] of open bins into a flat group of bins [from, to]
// (see bounded_densities): a top when `top`, a valley otherwise. Every
// neighbour bin of the group must lie below the least lower bound of its
// bins (a top) or above their largest upper bound (a valley, which needs
// a neighbour on each side), and their bounds within less than
// half_threshold of each other. Where a neighbour is not, the group takes
// it in, when may_join allows, or the whole sloped run it starts. False
// when no group forms so.
bool widen_to_group(std::span<const Extent> extents, std::size_t p, std::size_t q, bool top, double half_threshold,
                    std::size_t& from, std::size_t& to) noexcept {
    const std::size_t count = extents.size();
    double low = extents[p].low;
    double high = extents[p].high;
    for (std::size_t j = p + 1; j <= q; ++j) {
        low = smaller(low, extents[j].low);
        high = larger(high, extents[j].high);
    }
    const auto beyond = [&](std::size_t j) { return top ? extents[j].high < low : high < extents[j].low; };
    from = p;
    to = q;
    for (;;) {
        if (!(high - low < half_threshold)) return false;
        const bool left_closed = from == 0 ? top : beyond(from - 1) || closed_by_floors(extents, from, to, top, true);
        const bool right_closed =
            to + 1 == count ? top : beyond(to + 1) || closed_by_floors(extents, from, to, top, false);
        if (left_closed && right_closed) return true;
        // The next bin, or the whole sloped run that it starts.
        if (left_closed ? to + 1 == count : from == 0) return false;
        const std::size_t next = left_closed ? to + 1 : from - 1;
        if (!may_join(extents[next]) && extents[next].group != in_sloped_run) return false;
        const bool run = extents[next].group == in_sloped_run;
        do {
            const std::size_t j = left_closed ? ++to : --from;
            low = smaller(low, extents[j].low);
            high = larger(high, extents[j].high);
        } while (run && (left_closed ? to + 1 < count && extents[to + 1].group == in_sloped_run
                                     : from > 0 && extents[from - 1].group == in_sloped_run));
    }
}

// Widens the run [p, q] of open bins into a sloped run of bins [from, to]
// (see bounded_densities): their bounds within less than half_threshold of
// each other, the neighbour bin on one side below the least lower bound of
// its bins (or, on the left, none and that bound above zero: the density
// falls to zero beyond the sample), the neighbour bin on the other side
// above their largest upper bound. Takes in the bins that may_join allows
// where a neighbour is not so, and never has a bin of another sloped run
// for a neighbour. False when no run forms so; `rising` when the
// neighbour below it is on its left.
bool widen_to_sloped_run(std::span<const Extent> extents, std::size_t p, std::size_t q, double half_threshold,
                         std::size_t& from, std::size_t& to, bool& rising_run) noexcept {
    const std::size_t count = extents.size();
    for (const bool rising : {true, false}) {
        double low = extents[p].low;
        double high = extents[p].high;
        for (std::size_t j = p + 1; j <= q; ++j) {
            low = smaller(low, extents[j].low);
            high = larger(high, extents[j].high);
        }
        // The neighbour j closes the run on the low side or the high side.
        const auto below_run = [&](std::size_t j) { return extents[j].high < low; };
        const auto above_run = [&](std::size_t j) { return high < extents[j].low; };
        from = p;
        to = q;
        bool formed = false;
        for (;;) {
            if (!(high - low < half_threshold)) break;
            const bool left_closed =
                from == 0 ? rising && low > 0.0 : (rising ? below_run(from - 1) : above_run(from - 1));
            const bool right_closed =
                to + 1 == count ? !rising && low > 0.0 : (rising ? above_run(to + 1) : below_run(to + 1));
            if (left_closed && right_closed) {
                formed = (from == 0 || extents[from - 1].group != in_sloped_run) &&
                         (to + 1 == count || extents[to + 1].group != in_sloped_run);
                break;
            }
            std::size_t j = 0;
            if (!left_closed) {
                if (from == 0 || !may_join(extents[from - 1])) break;
                j = --from;
            } else {
                if (to + 1 == count || !may_join(extents[to + 1])) break;
                j = ++to;
            }
            low = smaller(low, extents[j].low);
            high = larger(high, extents[j].high);
        }
        if (formed) {
            rising_run = rising;
            return true;
        }
    }
    return false;
}

// Forms a flat group, where widen_to_group finds one, around each maximal
// run of open bins: its open bins become candidates, its computed ones
// searched, its bins left out stay so; all are marked as the group's.
// False when the scratch cannot grow.
bool form_flat_groups(std::span<Extent> extents, double half_threshold, ScratchBuffer<FlatGroup>& groups) noexcept {
    const std::size_t count = extents.size();
    for (std::size_t p = 0; p < count;) {
        if (extents[p].state != State::open) {
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q + 1 < count && extents[q + 1].state == State::open) ++q;
        std::size_t from = p;
        std::size_t to = q;
        bool top = true;
        bool found = widen_to_group(extents, p, q, top, half_threshold, from, to);
        if (!found) {
            top = false;
            found = widen_to_group(extents, p, q, top, half_threshold, from, to);
        }
        if (!found) {
            bool rising = true;
            if (widen_to_sloped_run(extents, p, q, half_threshold, from, to, rising)) {
                // The value before the run and the one after it are below
                // and above all of it (or the mirror), being values of
                // the neighbour bins.
                const std::size_t before = from > 0 ? extents[from].distinct_begin - 1 : no_value;
                const std::size_t after = to + 1 < count ? extents[to].distinct_end : no_value;
                for (std::size_t j = from; j <= to; ++j) {
                    extents[j].state = State::left_out;
                    extents[j].group = in_sloped_run;
                    extents[j].floor = rising ? before : after;
                    extents[j].ceiling = rising ? after : before;
                }
                p = to + 1;
            } else {
                p = q + 1;
            }
            continue;
        }
        // best: a density the extreme reaches, from the bounds of the bins
        // that may hold it (a bin left out holds no extreme of its group).
        double best = top ? 0.0 : std::numeric_limits<double>::infinity();
        for (std::size_t j = from; j <= to; ++j) {
            const Extent& e = extents[j];
            if (e.state == State::left_out) continue;
            best = top ? larger(best, e.state == State::computed ? e.high : e.low)
                       : smaller(best, e.state == State::computed ? e.low : e.high);
        }
        if (!groups.push({top, best, no_group, 0.0, false, no_group, false})) return false;
        for (std::size_t j = from; j <= to; ++j) {
            Extent& e = extents[j];
            if (e.state == State::open) e.state = State::candidate;
            if (e.state == State::computed) e.state = State::searched;
            e.group = groups.size() - 1;
        }
        p = to + 1;
    }
    return true;
}

// Sets `source[j]` for each bin j within a bound's reach (and a bandwidth
// more) of a bin open or a candidate; extents[i] is that of bins[leading +
// i]. False when the scratch cannot grow.
template <class BinType>
bool mark_sources(std::span<const BinType> bins, std::span<const Extent> extents, std::size_t leading, double bandwidth,
                  ScratchBuffer<bool>& source) noexcept {
    const auto active = [&](std::size_t j) {
        if (j < leading || j - leading >= extents.size()) return false;
        const State state = extents[j - leading].state;
        return state == State::open || state == State::candidate;
    };
    constexpr double reach = bound_reach + 1.0;
    source.clear();
    bool seen = false;
    double last_active = 0.0;
    for (std::size_t j = 0; j < bins.size(); ++j) {
        if (active(j)) {
            seen = true;
            last_active = bins[j].last;
        }
        if (!source.push(seen && (bins[j].first - last_active) / bandwidth <= reach)) return false;
    }
    seen = false;
    double next_active = 0.0;
    for (std::size_t j = bins.size(); j-- > 0;) {
        if (active(j)) {
            seen = true;
            next_active = bins[j].first;
        }
        source[j] = source[j] || (seen && (next_active - bins[j].last) / bandwidth <= reach);
    }
    return true;
}

// Forms the summit group (see bounded_densities) around the bin that holds
// the distinct value `summit`, of the highest density `highest`: from that
// bin it takes in, one on each side in turn, the bins that may_join allows
// while their bounds stay within less than half_threshold of each other.
// Returns its index among `groups`, or no_group when that bin's own bounds
// are not so narrow yet or may not join. False when the scratch cannot grow.
bool form_summit_group(std::span<Extent> extents, std::size_t summit, double highest, double half_threshold,
                       ScratchBuffer<FlatGroup>& groups, std::size_t& formed) noexcept {
    formed = no_group;
    const std::size_t count = extents.size();
    std::size_t c = 0;
    while (c < count && !(summit < extents[c].distinct_end)) ++c;
    if (c == count || !may_join(extents[c]) || !(extents[c].high - extents[c].low < half_threshold)) return true;
    double low = extents[c].low;
    double high = extents[c].high;
    std::size_t from = c;
    std::size_t to = c;
    const auto fits = [&](std::size_t j) {
        return may_join(extents[j]) && larger(high, extents[j].high) - smaller(low, extents[j].low) < half_threshold;
    };
    for (bool left_open = true, right_open = true; left_open || right_open;) {
        left_open = left_open && from > 0 && fits(from - 1);
        if (left_open) {
            --from;
            low = smaller(low, extents[from].low);
            high = larger(high, extents[from].high);
        }
        right_open = right_open && to + 1 < count && fits(to + 1);
        if (right_open) {
            ++to;
            low = smaller(low, extents[to].low);
            high = larger(high, extents[to].high);
        }
    }
    if (!groups.push({true, highest, no_group, 0.0, false, no_group, false})) return false;
    formed = groups.size() - 1;
    for (std::size_t j = from; j <= to; ++j) {
        Extent& e = extents[j];
        if (e.state == State::open) e.state = State::candidate;
        if (e.state == State::computed) e.state = State::searched;
        e.group = formed;
    }
    return true;
}

}  // namespace

// Which values may be left out, and why.
//
// Let f_1 .. f_k be the densities of the distinct values and T =
// fl(min_prominence * highest). Call a run R = [a, b] of
// consecutive values rising when f_(a-1) < f_i < f_(b+1) for every i in R
// (with a = 1 allowed: nothing on the left), falling in the mirror case
// (b = k allowed). Leaving out a rising run R from the sequence the report
// is built from changes nothing of the report, when moreover every peak
// inside R has prominence below T:
// - no mode is in R: a value of R is below f_(b+1), so it is not of the
//   highest density, and a peak of R has, by assumption, too little
//   prominence;
// - peaks outside R stay peaks and others stay none: a - 1 is no peak
//   (f_a > f_(a-1)) and stays none (f_(b+1) > f_(a-1)); b + 1 rose above
//   f_b and rises above f_(a-1), or becomes the first value;
// - no base changes. A walk from a peak P on the left towards the right
//   that reaches R has passed a - 1, whose density is below all of R, so no
//   value of R is its lowest; it stops inside R or at b + 1 exactly when
//   f_(b+1) > f_P (then its lowest is that of the values up to a - 1 either
//   way), and otherwise goes on past b + 1 with or without R. A walk from a
//   peak P on the right towards the left that reaches b + 1 has f_(b+1) <=
//   f_P, so it does not stop in R and reaches a - 1, below all of R, or the
//   start of the sample, where its base is +0.0 whatever it met;
// - no boundary is in R: one is the lowest value strictly between two
//   adjacent modes M < M'; R holds neither, and a - 1 is strictly between
//   them too (a - 1 = M would be a peak below f_a), below all of R;
// - the basins and masses count positions among all distinct values.
// The falling case is the mirror (a walk through R from the left meets
// b + 1, below all of R, or the end of the sample).
//
// The bounds decide it. With [low_j, high_j] bounds on the densities of
// bin j (the upper one of kernel_bound.cpp, the lower one of
// kernel_lower_bound.cpp, both over the computed densities fl(q S); for a
// weighted density those of weighted_report_bounds.hpp), call
// bin j rising when high_(j-1) < low_j (or j is the first bin and
// low_j > 0) and high_j < low_(j+1), falling in the mirror case, and let
// it go when it is rising or falling and either holds one distinct value
// (no peak: its neighbour on the high side is above it) or, when T >=
// 2^-1000, has fl(high_j - low_j) < T / 2 (a peak in it has a base, on its high side,
// inside the bin: its nearest strictly higher value is at the latest the
// first of the next bin; so f_i - s_i <= high_j - low_j < T / 2 (1 +
// 2^-52) < T - ulp(T) / 2, and fl(f_i - s_i) < T; T / 2 is exact since T
// is normal). Two adjacent bins that go are both rising or both falling (a
// rising bin is below its right neighbour, a falling one above), so the
// bins that go make rising or falling runs of values whose neighbours are
// computed values. A bin's bounds only narrow when it is split (each child
// takes the intersection with its parent's), and a computed bin's densities
// lie within its bounds, so a relation once found still holds when a
// neighbour is split or computed.
//
// A bin also goes when goes_by_slope shows that the densities strictly
// rise from the value before it to the value after it (or strictly fall):
// it holds no peak, and it is below the bin after it and above the one
// before it value by value, so next to bins of either kind it makes runs
// of the same kind as above. That test concerns the bin's values and their
// two neighbouring values alone, whatever the partition.
//
// And it goes, when T >= 2^-1000 and fl(high_j - low_j) < T / 2, when
// goes_by_slope shows that the density of the value u before it is below
// every density of the bin and the density of the value w after it above
// every one (the rising case; falling is the mirror), though the bin's own
// densities may be in any order among themselves (on a dense slope two
// adjacent values can be too close for their computed densities to be
// told apart, nor need they be in order). That is the rising bin of small
// spread above with the values u and w in place of the neighbour bins:
// its values form a run R with f_u < f_i < f_w for each i in R, and a peak
// in R has its nearest strictly higher value on its right at w at the
// latest, all values between being of R, so a base of at least low_j and
// fl(f_i - s_i) < T as there. Where it meets the other bins that go, the
// facts used above still hold value by value: two adjacent bins that go
// are both rising or both falling (a rising bin j has f_w above all of j
// and w is a value of bin j + 1; a falling bin j + 1 would have f_w below
// the last value of bin j, which is below f_w); the runs they make rise
// or fall from value to value through the computed ones (each rising bin
// is above the last value before it and below the first after it, which
// are values of its neighbours, so by transitivity through those values
// a run's first neighbour is below all of it and its last above all of
// it); a rising bin next to a top is below the first value of the top's
// first bin, so below its largest; a falling one next to a valley above
// its least; and each value of such a bin has a witness of strictly
// higher (and one of lower) density next to the bin, as the flat groups
// below ask of a bin left out.
//
// Flat groups. Where neighbouring densities differ by less than the bounds'
// margin (the top of a peak, the bottom of a valley) no bin can be shown
// to rise or fall; there, what matters is only the extreme. Let G = [a, b]
// be a run of values with densities in [L, U], U - L < T / 2 (T normal, as
// above), and call it a top when every value next to it (a - 1, b + 1,
// where they exist) has a density below L, a valley when each has one
// above U (and one exists at least). Let P be the leftmost largest density
// of a top, V the leftmost least of a valley, and let no other value of G
// share that density. Then replacing G by P (a top) or V (a valley) in any
// sequence the report is built from changes nothing of the report:
// - top. P is a peak before and after (its neighbours are below it). Every
//   other peak Q of G is below f_P, not of the highest density; the walk
//   from Q towards P stays in G until it meets a strictly higher value, so
//   one base of Q is at least L and f_Q - s_Q <= U - L < T / 2, and
//   fl(f_Q - s_Q) < T: no mode. a - 1 and b + 1 are no peaks before (each
//   is below its neighbour in G) nor after (below P). A walk from a peak X
//   left of a - 1 towards the right that reaches a - 1 passes it, below all
//   of G, so no value of G is its lowest; it stops in G exactly when f_P >
//   f_X, as it stops at P after; otherwise it goes on past b + 1 either way.
//   The mirror holds for walks from the right, and P's own walks leave G
//   through a - 1 and b + 1, below all of G, so its bases stay. The highest
//   density is P's or outside G; a plateau of it at P ends at P either way.
//   The lowest value between two modes is outside G: a - 1 (or b + 1) is
//   between them too when G is, and below all of G;
// - valley. Every peak of G is below the neighbours, so the walk from it
//   to the nearest one stops there, one base is at least L and its
//   prominence is below T as above; it is not of the highest density (a
//   neighbour is higher). V is no peak after (a neighbour is above it),
//   a - 1 and b + 1 are peaks after exactly when before (each is above all
//   of G). A walk that enters G comes from a value above all of G, so it
//   does not stop in G and crosses it whole before and after, meeting the
//   least density f_V of G both times; the lowest value of a stretch
//   through G is, before and after, at the same position among the values
//   outside G, or at V (the values of G other than V are above f_V);
// - the basins and masses count positions among all distinct values.
// Each replacement keeps its conditions under the others and under the
// runs left out above: a neighbour bin below a top (above a valley) holds
// values below (above) every value of G, and P is at least (V at most)
// every value of G; a rising or falling run next to G on its high side is
// below every value of G's first (or last) bin, so below P, and one on its
// low side, next to a valley, above V (a rising run cannot end at a valley
// nor start at a top: its bounds would have to be both below and above
// the group's).
//
// The search starts from each maximal run of open bins and widens it over
// bins of no group that are open, left out or computed, and over whole
// sloped runs (below), until the
// neighbour bins lie below the least lower bound of its bins (a top) or
// above their largest upper bound (a valley, which must have a neighbour
// bin on each side), or the values next to it close it one-sidedly
// (below), while those bounds stay within T / 2 of each other.
// A bin left out holds no extreme of its group: each value x of it has a
// witness w, a value with a strictly higher density (for a top; lower for
// a valley), just after or just before the bin that was left out (its
// neighbour bin's values, or the value next to it, compared with it when
// it went). w is in G: were it in G's neighbour bin, that bin would not
// be below (above) x; and G cannot end inside the bin that went, for its
// parts share its bounds, so a part outside G would lie below (above) its
// own bounds. A valley has a neighbour on each side, so a bin left out at
// the start or the end of the sample, with nothing before or after it,
// is none of its bins. A sloped run taken in whole holds no extreme
// either: each of its values is below (above) every value of the bin
// after it or before it, the witnesses; were that bin G's neighbour, it
// would not be below (above) all of G.
//
// One-sided closing. The top needs less of its neighbours than "below all
// of G": that a - 1 is below every value of G from a to P and b + 1 below
// every value from P to b (P the leftmost largest). Then the proof above
// holds as it stands: a - 1 is below f_a and b + 1 below f_b, so neither
// is a peak before, nor after (below P); a walk from the left that reaches
// G stops at the first value of G above its peak, which is at P at the
// latest (P is the largest), having passed only a - 1 and values of G
// above it; one that crosses G (P below its peak) passes both a - 1 and
// b + 1, each below the part of G on its side, so no value of G is its
// lowest, before or after; the mirror from the right; P's own walks pass
// a - 1 or b + 1 before they could meet a value below them in G; a
// boundary between modes with G between them, or between P and a mode,
// has a - 1 or b + 1 on that side between them too, below the values of G
// there. A valley in the mirror: a - 1 above every value from a to V, b +
// 1 above every value from V to b; a peak of G left of V meets a - 1 or a
// value of G above it, one right of V b + 1 or a value of G; a - 1 and b +
// 1 are peaks after exactly when before (each is above its neighbour in G
// and above V); a walk from the left that enters G passed a - 1, so the
// values of G up to V are below its peak; it either stops at a value of G
// right of V, having passed V, and after stops at b + 1, which is above
// that value, or crosses G, passing V both times, and V is the lowest of G.
// closed_by_floors shows it without knowing where P is: the bins that may
// hold P (their upper bound reaches the largest lower bound, which some
// value of G reaches) lie between the first and the last of them, so a -
// 1 is taken below every bin up to the last of them and b + 1 below every
// bin from the first. A bin is below a neighbour value u by the bounds
// (its lower bound above the neighbour bin's upper one) or by its floor:
// a value below every density of it (the value before it or after it,
// from the rule that let it go, or from the sloped run it went in, kept by
// its parts), when the floor is u or a value of a bin nearer to u that is
// already shown above u. The composition with the other rules holds as
// before: a value that replaces a - 1 as G's neighbour is below it (the
// value before a rising run that holds a - 1, the least value of a valley
// that holds it); a falling run, a top or a falling sloped run cannot hold
// a - 1 (each would put f_a below f_(a-1)); and a rising run cannot start
// at b + 1 of a top (it would put f_b below f_(b+1)). G still cannot end
// inside a bin that went: its parts share its bounds and its floor, which
// lies outside the bin, so the part next to G's edge would be shown below
// or above neither way. And a bin left out still holds no extreme of G:
// its value x is below its witness w; the bins that may not hold P are
// below a value of G anyway, and one that may is shown above both a - 1
// and b + 1 and so above every value of a neighbour bin that is above x.
//
// Then the extreme by bounds, as the search for the highest density does:
// `best` is the largest lower bound of the bins open (a top; a density
// some value of G reaches, so P's at most) or the largest density of the
// bins computed, or of a value computed alone (the middle value of the
// candidate of the largest upper bound, at every third level), and a bin
// whose upper bound is below it cannot hold P nor a value of P's density; the
// mirror for a valley. The candidates' upper bounds are those of the third
// order of kernel_bound.cpp, with the bins' moments, whose proof is there;
// the order in which candidates are computed (at the last, from the
// largest upper bound down) changes only how soon the rest go, for each
// goes only below a density of G. What the search
// computes of G leaves P (V) and every value of the same density computed.
// When such a tie remains, G stays whole: every density of it is computed
// and kept, as if it had formed no group.
//
// Sloped runs. Where a maximal run of open bins forms no flat group (the
// wiggles of the density on a slope), the search widens it the same way,
// over bins of no group that are open, left out or computed, into a run S
// of bins whose bounds lie within [L, U], U - L < T / 2, with the bin
// before it below L (or none before it and L > 0) and the bin after it
// above U, or the mirror; all of S goes. This is the rule of the rising
// bin of small spread above, for S as one bin: S is below every value of
// the bin after it and above every value of the bin before it, a peak in
// S has a base of at least L on its high side and fl(f_i - s_i) < T, and
// no value of S is of the highest density. Next to a bin that went, S is
// above (below) all of it by S's own bounds, whatever that bin was
// compared with when it went, so the runs that go are still rising or
// falling value by value; two sloped runs are never neighbours, for
// neither's bounds would compare it with all of the other. Next to a flat
// group, S is below (above) every value of the group's bin next to it, so
// below P (above V), and the group's own bounds compare it with all of S.
// A flat group formed later may take S in whole; its values then go as
// values of the group, by the group's rule.
//
// The summit group. Around the value P of the highest density (the one
// densest_index_by_bounds finds, its density computed) the search forms,
// once, a group G = [a, b] of bins that may_join allows, whose bounds lie
// within [L, U], fl(U - L) < T / 2 (T normal; so U - L < T / 2 (1 + 2^-52)
// and a difference of two densities of G rounds below T, as above; "below
// T / 2" in what follows is in that sense), without asking anything of the
// neighbours of G: P's density is the highest of all, and that replaces
// them. Its extreme is found as a top's, with `best` the highest density
// itself. Let P be the only value of the highest density in the sequence
// the report is built from (checked at the end: G stays whole, every
// density of it computed and kept, when another value of G or a value kept
// outside G has the highest density; a value left out by the rules above
// never has it, for each is below some other value). Then replacing G by P
// in that sequence changes nothing of the report, whatever lies outside G:
// - P is a peak before and after, with bases +0.0 (nothing is higher).
// - A peak Q of G other than P: the walk from Q towards P meets a value
//   higher than Q at P at the latest, so one base of Q is at least L and
//   f_Q - s_Q <= U - L < T / 2: no mode (nor of the highest density). a - 1
//   and b + 1: after, neither is a peak (P is above it); before, a peak
//   a - 1 has f_(a-1) >= f_a >= L and f_(a-1) <= f_P <= U, and its walk to
//   the right meets P at the latest, over values of G: one base is at
//   least L, its prominence below T / 2, no mode; b + 1 in the mirror.
// - A mode X outside G, left of it: a walk from X to the right that
//   reaches G passes a - 1 (X is not a - 1, no mode) and stops at P at the
//   latest (P is above X). After, it stops at P, its lowest m being that of
//   the values up to a - 1; before, it is m or a value of G, at least L. If
//   they differ, m and the base before are at least L, while f_X < U (X is
//   below the value of G where the walk stopped), so X would have a
//   prominence below T / 2 both times: no mode. So the bases of every mode
//   stay; the mirror on the right. No walk crosses G (it stops at P).
// - The lowest value between P and an adjacent mode M lies outside G:
//   M is not of the highest density, so fl(f_M - s_M) >= T, and its base
//   towards P, the lowest of the values between M and a value above M on
//   P's side, is at most the lowest between M and P; so that lowest is at
//   most f_M - T (1 - 2^-52) < U - T / 2 (1 + 2^-52) < L (f_M < f_P <= U).
//   Two adjacent modes on one side
//   of G have no value of G between them.
// - The basins and masses count positions among all distinct values.
// The other rules' conditions are met in the sequence with all of G (their
// proofs above hold there, G's bins being bins like any others, compared
// by their bounds); they are applied first, and G's replacement last, in
// the sequence they leave: the values of G that remain still lie within
// [L, U] and around P, and P is still the only value of the highest
// density. A bin left out inside G goes either way.
//
// Bins that went are split further with the rest, down to a sixty-fourth
// of a bandwidth, only to serve as finer sources of the bounds; their
// children go with them (what was shown holds for every part of them).
//
// Bins that hold no value (the mirror images of a weighted density's
// values, which lie beyond its bounds, before or after every point) have
// no extent: the rules speak of the distinct values alone, neighbours
// being the next bin that holds values. Those bins only serve as sources
// of the bounds, split with the others within reach.
//
// Without the highest density the search takes, for T, T' = fl(min_prominence
// * f) with f the density of one value (the middle one of the bin of the
// largest upper bound at the first level): f is at most the highest, so
// T' <= T (rounding is monotone; a NaN or negative min_prominence leaves
// no threshold either way, and +inf gives +inf or none). Every rule above
// that uses T shows a prominence below T' of the peaks it leaves out, so
// below T, and asks nothing else of it; only the summit group needs the
// highest density itself, and none forms.
//
// Nothing above asks more of the bounds than that they hold: any Bounds
// whose upper, lower and slope bounds hold for its computed densities
// gives the report of all of them. The densities of the values that stay
// are the Bounds' own, unchanged (for the unweighted report kernel_density's
// at the first index of each value).
template <class Bounds>
BoundedOutcome search_report_densities(const Bounds& bounds, std::span<const DistinctValue> distinct,
                                       double min_prominence, double highest, std::size_t summit,
                                       ReportDensities& found, Reallocate reallocate) noexcept {
    using BinType = typename Bounds::BinType;
    const double bandwidth = bounds.bandwidth();
    // The rule of small spreads needs a normal threshold; without one (0
    // keeps every peak) only bins without any peak go.
    const auto half_of_threshold = [&](double density) {
        const double threshold = min_prominence * density;
        return threshold >= 0x1p-1000 ? threshold * 0.5 : 0.0;
    };
    // A NaN highest: not known. The threshold then comes from a density
    // the first level computes (see search_report_densities' proof), and
    // no summit group forms.
    const bool highest_known = highest == highest;
    if (!highest_known) summit = distinct.size();
    double half_threshold = highest_known ? half_of_threshold(highest) : 0.0;

    // The distinct values of the members [begin, end) of a bin that holds
    // values: those whose first member lies among them.
    const auto distinct_before = [&](std::size_t member) {
        const auto at = std::lower_bound(distinct.begin(), distinct.end(), member,
                                         [](const DistinctValue& d, std::size_t m) { return d.first_member < m; });
        return static_cast<std::size_t>(at - distinct.begin());
    };

    // The bins, of every member; the extents, one for each bin that holds
    // a value: those bins are bins[leading, leading + extents.size()), the
    // others hold only members that are no values (mirror images, which
    // lie beyond every value) and serve as sources alone.
    ScratchBuffer<BinType> bins(reallocate);
    ScratchBuffer<Extent> extents(reallocate);
    std::size_t leading = 0;
    ScratchBuffer<BinType> finer_bins(reallocate);
    // The bins' higher moments, one for one, for the bounds of the third
    // order that tell apart the values near the extreme of a flat group
    // (only groups take them: without a threshold there are none).
    const bool with_moments = Bounds::has_moments && (half_threshold > 0.0 || !highest_known);
    ScratchBuffer<BinMoments> moments(reallocate);
    ScratchBuffer<BinMoments> finer_moments(reallocate);
    const auto split = [&](std::size_t begin, std::size_t end, double bin_width, ScratchBuffer<BinType>& to,
                           ScratchBuffer<BinMoments>& moments_to) {
        return bounds.split(begin, end, bin_width, with_moments, to, moments_to);
    };
    ScratchBuffer<Extent> finer_extents(reallocate);
    ScratchBuffer<FlatGroup> groups(reallocate);
    ScratchBuffer<double> computed(reallocate);       // by distinct position, for the bins computed
    ScratchBuffer<bool> known(reallocate);            // whether computed holds the density
    ScratchBuffer<std::size_t> by_bound(reallocate);  // a group's candidates, for its last pass
    ScratchBuffer<bool> source(reallocate);           // by bin: within reach of a bin still open
    if (!computed.reserve(distinct.size()) || !known.reserve(distinct.size())) return BoundedOutcome::out_of_scratch;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        computed.push(0.0);
        known.push(false);
    }
    // The density at distinct value d, computed once.
    const auto density_of = [&](std::size_t d) {
        if (!known[d]) {
            computed[d] = bounds.density(d);
            known[d] = true;
        }
        return computed[d];
    };

    // Extents for the bins that hold values among those appended to `to`
    // from `first` on, split from a bin of extent `parent`: its state, its
    // bounds (a computed one's are the least and largest density of each
    // child's values).
    const auto add_extents = [&](ScratchBuffer<BinType>& to, std::size_t first, const Extent& parent,
                                 ScratchBuffer<Extent>& extents_to) {
        for (std::size_t b = first; b < to.size(); ++b) {
            if (!bounds.holds_values(to[b])) continue;
            Extent e = parent;
            e.distinct_begin = distinct_before(to[b].begin);
            e.distinct_end = distinct_before(to[b].end);
            if (e.state == State::computed || e.state == State::searched) {
                e.low = std::numeric_limits<double>::infinity();
                e.high = -e.low;
                for (std::size_t d = e.distinct_begin; d < e.distinct_end; ++d) {
                    e.low = smaller(e.low, computed[d]);
                    e.high = larger(e.high, computed[d]);
                }
            }
            if (!extents_to.push(e)) return false;
        }
        return true;
    };
    // The bins that hold values follow one another: false when they do not
    // (no search can then run), else sets `leading`.
    const auto find_leading = [&](std::span<const BinType> all, std::size_t with_values) {
        leading = 0;
        while (leading < all.size() && !bounds.holds_values(all[leading])) ++leading;
        if (all.size() - leading < with_values) return false;
        for (std::size_t b = leading; b < all.size(); ++b) {
            if (bounds.holds_values(all[b]) != (b - leading < with_values)) return false;
        }
        return true;
    };
    const Extent whole{0,           distinct.size(), 0.0,      std::numeric_limits<double>::infinity(),
                       State::open, no_group,        no_value, no_value};
    if (!split(0, bounds.member_count(), coarsest_width, bins, moments) || !add_extents(bins, 0, whole, extents)) {
        return BoundedOutcome::out_of_scratch;
    }
    if (!find_leading(bins.span(), extents.size())) return BoundedOutcome::declined;

    // The density of every value of a bin, computed into `computed`; sets
    // the bin's bounds to the least and largest.
    const auto compute_bin = [&](Extent& e) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (std::size_t d = e.distinct_begin; d < e.distinct_end; ++d) {
            const double f = density_of(d);
            low = smaller(low, f);
            high = larger(high, f);
        }
        e.low = low;
        e.high = high;
    };

    std::size_t summit_group = no_group;
    double width = coarsest_width;
    // The bins the bounds have expanded so far, against what the Bounds
    // allow before computing every density is the cheaper way.
    double expanded = 0.0;
    const double budget = bounds.work_budget();
    for (int level = 0;; ++level) {
        const std::size_t count = extents.size();
        for (std::size_t j = 0; j < count; ++j) {
            if (extents[j].state != State::open && extents[j].state != State::candidate) continue;
            const bool third_order = with_moments && extents[j].state == State::candidate;
            const double high = bounds.upper(bins.span(), moments.span(), leading + j, third_order);
            const double low = bounds.lower(bins.span(), moments.span(), leading + j, third_order);
            extents[j].high = smaller(extents[j].high, high);
            extents[j].low = larger(extents[j].low, low);
            const BinType& bin = bins[leading + j];
            expanded += as_double(bin.window_end - bin.window_begin);
            if (expanded > budget) break;
        }
        // Past the budget every density is computed (those found so far
        // are kept), as every_density would: all values present.
        if (level == 0 && !highest_known) {
            std::size_t top = 0;
            for (std::size_t j = 1; j < count; ++j) {
                if (extents[top].high < extents[j].high) top = j;
            }
            const Extent& e = extents[top];
            half_threshold = half_of_threshold(density_of(e.distinct_begin + (e.distinct_end - e.distinct_begin) / 2));
        }
        if (expanded > budget) {
            if (!found.present.reserve(distinct.size()) || !found.density.reserve(distinct.size())) {
                return BoundedOutcome::out_of_scratch;
            }
            for (std::size_t d = 0; d < distinct.size(); ++d) {
                found.present.push(d);
                found.density.push(density_of(d));
            }
            return BoundedOutcome::found;
        }
        for (std::size_t j = 0; j < count; ++j) {
            Extent& e = extents[j];
            if (e.state != State::open) continue;
            const bool rising =
                (j == 0 ? e.low > 0.0 : below(extents[j - 1], e)) && (j + 1 < count && below(e, extents[j + 1]));
            const bool falling =
                (j > 0 && below(e, extents[j - 1])) && (j + 1 == count ? e.low > 0.0 : below(extents[j + 1], e));
            const bool one_value = e.distinct_end - e.distinct_begin == 1;
            if ((rising || falling) && (one_value || e.high - e.low < half_threshold)) {
                leave_out_sloped(e, j, count, rising ? Direction::rising : Direction::falling);
                continue;
            }
            const bool small_spread = e.high - e.low < half_threshold;
            const Direction sloped = goes_by_slope(bounds, std::span<const BinType>(bins.span()), leading + j,
                                                   extents.span(), j, distinct, small_spread);
            if (sloped != Direction::neither) {
                leave_out_sloped(e, j, count, sloped);
                continue;
            }
        }
        if (half_threshold > 0.0 && summit_group == no_group &&
            !form_summit_group(extents.span(), summit, highest, half_threshold, groups, summit_group)) {
            return BoundedOutcome::out_of_scratch;
        }
        if (half_threshold > 0.0 && !form_flat_groups(extents.span(), half_threshold, groups)) {
            return BoundedOutcome::out_of_scratch;
        }
        // The extreme of each flat group. `best` first takes the bounds of
        // its candidates (the largest lower bound of a top's, the least
        // upper bound of a valley's) and, at every third level, the density
        // of the middle value of the candidate that may be highest (lowest),
        // computed: each a density that a value of the group reaches, so at
        // most P's (at least V's). The summit group's best is the highest
        // density itself.
        for (std::size_t i = 0; i < groups.size(); ++i) {
            groups[i].lead = no_group;
            groups[i].splitting = false;
        }
        for (std::size_t j = 0; j < count; ++j) {
            const Extent& e = extents[j];
            if (e.state != State::candidate) continue;
            FlatGroup& g = groups[e.group];
            g.best = g.top ? larger(g.best, e.low) : smaller(g.best, e.high);
            if (g.lead == no_group || (g.top ? extents[g.lead].high < e.high : e.low < extents[g.lead].low)) {
                g.lead = j;
            }
        }
        for (std::size_t i = 0; i < groups.size(); ++i) {
            FlatGroup& g = groups[i];
            if (g.lead == no_group || i == summit_group) continue;
            const Extent& e = extents[g.lead];
            bool probed = false;
            for (std::size_t d = e.distinct_begin; d < e.distinct_end && !probed; ++d) probed = known[d];
            // best holds it already; and a computed density costs as much
            // as the bounds of a level, so it is taken at every third only.
            if (probed || (level + 1) % levels_between_probes != 0) continue;
            const double f = density_of(e.distinct_begin + (e.distinct_end - e.distinct_begin) / 2);
            g.best = g.top ? larger(g.best, f) : smaller(g.best, f);
        }
        // A candidate whose upper bound is below best (lower bound above
        // it) goes; the others split further, or wait when they cannot
        // (one value, or the finest level).
        bool any_open = false;
        for (std::size_t j = 0; j < count; ++j) {
            Extent& e = extents[j];
            const bool one_value = e.distinct_end - e.distinct_begin == 1;
            if (e.state == State::candidate) {
                FlatGroup& g = groups[e.group];
                if (g.top ? e.high < g.best : g.best < e.low) {
                    e.state = State::left_out;
                } else if (!one_value && level != finest_level) {
                    g.splitting = true;
                    any_open = true;
                }
            } else if (e.state == State::open) {
                if (one_value || level == finest_level) {
                    compute_bin(e);
                    e.state = State::computed;
                } else {
                    any_open = true;
                }
            }
        }
        // A group none of whose candidates can split: computed from the
        // one that may be highest (lowest) on, each density raising (lowering)
        // best, until the rest are below (above) it.
        for (std::size_t i = 0; i < groups.size(); ++i) {
            FlatGroup& g = groups[i];
            if (g.lead == no_group || g.splitting) continue;
            by_bound.clear();
            for (std::size_t j = 0; j < count; ++j) {
                if (extents[j].state == State::candidate && extents[j].group == i && !by_bound.push(j)) {
                    return BoundedOutcome::out_of_scratch;
                }
            }
            std::sort(by_bound.data(), by_bound.data() + by_bound.size(), [&](std::size_t a, std::size_t b) {
                return g.top ? extents[b].high < extents[a].high : extents[a].low < extents[b].low;
            });
            for (const std::size_t j : by_bound.span()) {
                Extent& e = extents[j];
                if (g.top ? e.high < g.best : g.best < e.low) {
                    e.state = State::left_out;
                    continue;
                }
                compute_bin(e);
                e.state = State::searched;
                g.best = g.top ? larger(g.best, e.high) : smaller(g.best, e.low);
            }
        }
        if (!any_open) break;

        // The bins still open split in two or more. Down to a sixty-fourth
        // of a bandwidth the others within reach of them split too, though
        // their state stays: as the sources of the bounds of the bins still
        // open, wide bins would cost those bounds most of their precision.
        // (Any partition of the members gives valid bounds; this one only
        // costs less.)
        width = width * 0.5;
        const bool split_sources = width >= finest_source_width;
        if (split_sources &&
            !mark_sources(std::span<const BinType>(bins.span()), extents.span(), leading, bandwidth, source)) {
            return BoundedOutcome::out_of_scratch;
        }
        finer_bins.clear();
        finer_moments.clear();
        finer_extents.clear();
        for (std::size_t b = 0; b < bins.size(); ++b) {
            const bool holds_values = b >= leading && b - leading < count;
            const Extent* e = holds_values ? &extents[b - leading] : nullptr;
            const bool active = holds_values && (e->state == State::open || e->state == State::candidate);
            if (!active && !(split_sources && source[b])) {
                if (!finer_bins.push(bins[b]) || (with_moments && !finer_moments.push(moments[b])) ||
                    (holds_values && !finer_extents.push(*e))) {
                    return BoundedOutcome::out_of_scratch;
                }
                continue;
            }
            const std::size_t first = finer_bins.size();
            if (!split(bins[b].begin, bins[b].end, width, finer_bins, finer_moments) ||
                (holds_values && !add_extents(finer_bins, first, *e, finer_extents))) {
                return BoundedOutcome::out_of_scratch;
            }
        }
        bins.swap(finer_bins);
        moments.swap(finer_moments);
        extents.swap(finer_extents);
        if (!find_leading(bins.span(), extents.size())) return BoundedOutcome::declined;
    }
    // The extreme of each flat group: the leftmost of its computed values
    // of the largest density (a top) or the least (a valley).
    for (std::size_t j = 0; j < extents.size(); ++j) {
        const Extent& e = extents[j];
        if (e.state != State::searched) continue;
        FlatGroup& g = groups[e.group];
        for (std::size_t d = e.distinct_begin; d < e.distinct_end; ++d) {
            const double f = computed[d];
            if (g.extreme == no_group || (g.top ? g.extreme_density < f : f < g.extreme_density)) {
                g.extreme = d;
                g.extreme_density = f;
                g.tied = false;
            } else if (f == g.extreme_density) {
                g.tied = true;
            }
        }
    }
    // A group whose extreme is tied stays whole: every density of it is
    // computed and kept, as if it had formed no group. So does the summit
    // group when a value kept outside it has the highest density too.
    const auto kept_whole_group = [&](const Extent& e) {
        const bool flat = e.group != no_group && e.group != in_sloped_run;
        return flat && (groups[e.group].tied || groups[e.group].extreme == no_group);
    };
    if (summit_group != no_group) {
        bool tie_outside = false;
        for (std::size_t j = 0; j < extents.size(); ++j) {
            Extent& e = extents[j];
            if (e.group == summit_group) continue;
            const bool kept_whole = kept_whole_group(e);
            if (kept_whole && e.state != State::searched) {
                compute_bin(e);
                e.state = State::searched;
            }
            if (!kept_whole && e.state != State::computed && e.state != State::searched) continue;
            for (std::size_t d = e.distinct_begin; d < e.distinct_end; ++d) {
                if (!kept_whole && e.state == State::searched && groups[e.group].extreme != d) continue;
                tie_outside = tie_outside || computed[d] == highest;
            }
        }
        if (tie_outside) groups[summit_group].tied = true;
    }
    for (std::size_t j = 0; j < extents.size(); ++j) {
        Extent& e = extents[j];
        const bool kept_whole = kept_whole_group(e);
        if (kept_whole && e.state != State::searched) compute_bin(e);
        if (!kept_whole && e.state != State::computed && e.state != State::searched) continue;
        for (std::size_t d = e.distinct_begin; d < e.distinct_end; ++d) {
            if (!kept_whole && e.state == State::searched && groups[e.group].extreme != d) continue;
            if (!found.present.push(d) || !found.density.push(computed[d])) return BoundedOutcome::out_of_scratch;
        }
    }
    return BoundedOutcome::found;
}

namespace {

// The bounds of the unweighted density: kernel_bound.cpp's upper bounds,
// kernel_lower_bound.cpp's lower ones and kernel_slope_bound.cpp's slopes,
// over bins of the sorted finite members, each value's density
// kernel_density's at the first index holding it.
class KernelReportBounds {
public:
    using BinType = Bin;
    static constexpr bool has_moments = true;

    KernelReportBounds(Sample sample, double bandwidth, std::span<const Member> members,
                       std::span<const DistinctValue> distinct) noexcept
        : sample_(sample),
          bandwidth_(bandwidth),
          members_(members),
          distinct_(distinct),
          ascending_(is_ascending(sample)),
          order_(ascending_ ? TermOrder::ascending : TermOrder::any),
          scale_(1.0 / (bandwidth * as_double(sample.size()))) {}

    double bandwidth() const noexcept { return bandwidth_; }
    std::size_t member_count() const noexcept { return members_.size(); }
    static double work_budget() noexcept { return std::numeric_limits<double>::infinity(); }
    static bool holds_values(const Bin&) noexcept { return true; }
    bool split(std::size_t begin, std::size_t end, double width, bool with_moments, ScratchBuffer<Bin>& to,
               ScratchBuffer<BinMoments>& moments_to) const noexcept {
        return with_moments ? split_into_bins(members_, begin, end, bandwidth_, width, true, to, moments_to)
                            : split_into_bins(members_, begin, end, bandwidth_, width, true, to);
    }
    // fl(q * bound), q = fl(1 / fl(h n)) > 0: rounding is monotone, so these
    // bound the computed densities fl(q * S) as the bounds bound S.
    double upper(std::span<Bin> bins, std::span<const BinMoments> moments, std::size_t j,
                 bool third_order) const noexcept {
        const std::size_t finite = members_.size();
        return scale_ * (third_order ? bound_sum(bins, moments, j, bandwidth_, finite, sample_.size(), order_)
                                     : bound_sum(bins, j, bandwidth_, finite, sample_.size(), order_));
    }
    double lower(std::span<const Bin> bins, std::span<const BinMoments> moments, std::size_t j,
                 bool third_order) const noexcept {
        return scale_ * (third_order ? lower_bound_sum(bins, moments, j, bandwidth_, sample_.size())
                                     : lower_bound_sum(bins, j, bandwidth_, sample_.size()));
    }
    SlopeBounds slope(std::span<const Bin> bins, std::size_t near, double hull_first, double hull_last) const noexcept {
        return slope_bounds(bins, near, hull_first, hull_last, bandwidth_, members_.size());
    }
    bool ordered_by_slope(double gap, const SlopeBounds& g, bool rising) const noexcept {
        return strictly_ordered(gap, g, rising, sample_.size());
    }
    double density(std::size_t d) const noexcept {
        return kernel_density(sample_, bandwidth_, distinct_[d].first_index, ascending_);
    }
    bool ascending() const noexcept { return ascending_; }

private:
    Sample sample_;
    double bandwidth_;
    std::span<const Member> members_;
    std::span<const DistinctValue> distinct_;
    bool ascending_;
    TermOrder order_;
    double scale_;
};

}  // namespace

BoundedOutcome bounded_densities(Sample sample, double bandwidth, double min_prominence,
                                 std::span<const Member> members, std::span<const DistinctValue> distinct,
                                 BoundedModes use, ReportDensities& found, Reallocate reallocate) noexcept {
    if (!is_proved_bandwidth(bandwidth)) return BoundedOutcome::declined;
    if (use == BoundedModes::when_cheaper && distinct.size() < fewest_for_bounds) return BoundedOutcome::declined;
    const KernelReportBounds bounds(sample, bandwidth, members, distinct);
    std::size_t densest = 0;
    if (!densest_index_by_bounds(sample, bandwidth, bounds.ascending(), BoundedSearch::always, densest)) {
        return BoundedOutcome::declined;
    }
    const double highest = kernel_density(sample, bandwidth, densest, bounds.ascending());
    // The distinct value of the highest density.
    const double summit_value = sample[densest];
    const std::size_t summit =
        static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), summit_value,
                                                  [](const DistinctValue& d, double v) { return d.value < v; }) -
                                 distinct.begin());
    return search_report_densities(bounds, distinct, min_prominence, highest, summit, found, reallocate);
}

template BoundedOutcome search_report_densities<WeightedReportBounds>(const WeightedReportBounds&,
                                                                      std::span<const DistinctValue>, double, double,
                                                                      std::size_t, ReportDensities&,
                                                                      Reallocate) noexcept;

}  // namespace valdor
