#include "kernel/kernel_search.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/radix_sort.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_density.hpp"

// The search in five steps (densest_index_by_bounds, at the end): shortcuts,
// the sorted copy, the first level of bins, the finer levels, and the final
// pass over the bins left. What makes the result that of the direct search
// is the bound (kernel_bound.cpp) and the few rules of the steps that use
// it: a bin is ruled out only when its bound is below a density computed
// with kernel_density, and every level holds every member within reach of
// every candidate. How far the search refines is the cost model's choice,
// below, which changes its speed alone.

namespace valdor {
namespace {

// The cost model.
//
// The numbers in this section decide when the search declines a sample and
// how many levels it bounds before it computes densities; they change only
// its speed, never its result: whatever they decide, every bin left at the
// end is ruled out by a proved bound or has its densities computed, and a
// declined sample goes the direct way. The one limit they must keep is the
// assertion after them, which the bound's proof takes.
//
// Costs are in terms of a density: an exp call and the few operations
// around it. A bound pair (one bin bounded against one bin of its window,
// in bound_sum to the second order: an exp, two divisions and some forty
// other operations; to the third, some hundred more) costs
// about three terms: 14 ns against 5 ns, measured on x86-64 with glibc's exp
// over the windows of normal samples of 20,000 and 200,000 values. The
// weights were tuned on benchmark runs, not derived from that measure: the
// first pass goes ahead when it forms at most a thirtieth as many pairs as
// the direct search forms terms within the same windows (so it costs at
// most about a tenth of them), and the level rule weights a pair as three
// terms.
namespace tuning {

// Bins start a quarter bandwidth wide and halve at every level of the
// search, down to 2^-24 bandwidths at the finest level. That depth is a cap,
// not a target: the level rule below decides how deep a search goes (on the
// benchmark's samples, level 10 to 13 at 10^6 and 10^7 values, 14 at 10^8),
// and the cap leaves it room on larger samples.
constexpr double coarsest_width = 0.25;
constexpr int finest_level = 22;

// The first level's pairs against the direct search's terms.
constexpr double first_pass_share = 1.0 / 30.0;

// A finer level splits a bin of several values in about two and doubles its
// window, so it forms about four times the bin's window in pairs; a bin of
// one value stays whole and forms about twice as many.
constexpr double split_bin_pairs = 4.0;
constexpr double whole_bin_pairs = 2.0;

// The level rule's weights: a bound pair, the splitting of a member into
// finer bins, and a density: the terms it keeps (most of its window) and a
// pass over the sample.
constexpr double pair_weight = 3.0;
constexpr double split_weight = 0.7;
constexpr double window_term_share = 0.7;
constexpr double pass_weight = 0.05;

// While levels rule out a good part of the values (each leaves less than
// progress_share of the distinct values before it), a level is worth its
// cost if it could save half of the densities left; once one rules out
// little (a flat density, where the values' densities differ by rounding
// alone), the next may cost only a fiftieth of them, which keeps such a
// sample within a few per cent of computing every one.
constexpr double progress_share = 0.9;
constexpr double saving_while_progressing = 0.5;
constexpr double saving_when_flat = 0.02;
constexpr bool is_progressing(double left, double candidates) noexcept { return left < progress_share * candidates; }

// The bound's expansion: to the second order while levels make progress;
// from the first level that does not, to the third order with a fourth-order
// remainder, whose pairs cost more and whose bins carry their higher moments
// (kept apart from the bins, so that a search of the second order moves no
// more memory). On smooth samples the second order rules out as much as
// the rounding margin lets any bound (the higher order changed no count of
// densities there by more than one), while on a near-regular sample only
// the higher order tells the bins apart, from a level of some twenty
// values a bin.

// The listing for threads carries the bins ruled out more than this many
// bandwidths from every candidate whole to the next level (split_reached):
// on normal samples of 10^7 values that leaves as many candidates as
// splitting every bin reached, at three quarters of the time; from 5.5
// down, the far bins' slack leaves more.
constexpr double whole_beyond = 6.0;

// And computes a floor to prune by at every third level (and the last). On
// sorted normal, bimodal, lognormal and gamma(2) samples of 10^7 values a
// floor at every other level left as many candidates as one at every level,
// at four fifths of the time; with the level rule's shared weight below, and
// the first level built in ranges, every third level left the same counts
// as every other on those samples at 10^6, 3 * 10^6 and 10^7 values (fewer
// on two), at nine tenths of the list's time; every fourth the same on
// three samples, but every sixth left 1,462 candidates on a normal one,
// where the floors no longer kept pace with the bins.
constexpr int evaluation_period = 3;

// With k > 1 threads sharing the densities, the level rule weighs a density
// as this part of 1 / k of its time: the threads also skip densities by
// their bounds, and a level's own work is all on one thread. Measured on
// sorted normal and lognormal samples of 10^7 values with 8 threads taking
// slices (1: 35 and 60 candidates, 0.24 and 0.38 s in all; 0.5: 52 and 85,
// 0.21 and 0.36 s); threads that take the densities one at a time from a
// shared cursor skip more of them (on the normal sample from the first
// level built in 8 ranges: 0.5 left 38 candidates, all computed, after a
// list of 0.10 s; 0.25 left 55, of which 38 computed, after 0.09 s).
constexpr double shared_density_weight = 0.25;

}  // namespace tuning

// The proof of the bound takes offsets within a bin below one bandwidth.
static_assert(tuning::coarsest_width > 0.0 && tuning::coarsest_width <= 1.0);

template <typename Members>
std::size_t distinct_values(const Members& members, const Bin& bin) noexcept {
    std::size_t distinct = 1;
    for (std::size_t at = bin.begin + 1; at < bin.end; ++at) {
        if (members[at - 1].value != members[at].value) ++distinct;
    }
    return distinct;
}

// Whether the first bound pass is worth it: the bound pairs it forms (each
// bin against its window) against the terms the direct search forms within
// the same windows, found in one two-pointer scan without an exp.
bool first_pass_pays(std::span<const Bin> bins, double bandwidth) noexcept {
    constexpr double reach = bound_reach;
    double pairs = 0.0;
    double terms = 0.0;
    std::size_t low = 0;
    std::size_t high = 0;
    for (std::size_t t = 0; t < bins.size(); ++t) {
        while (!((bins[t].first - bins[low].last) / bandwidth <= reach)) ++low;
        if (high < t + 1) high = t + 1;
        while (high < bins.size() && (bins[high].first - bins[t].last) / bandwidth <= reach) ++high;
        pairs += as_double(high - low);
        terms += as_double(bins[t].end - bins[t].begin) * as_double(bins[high - 1].end - bins[low].begin);
    }
    return pairs <= terms * tuning::first_pass_share;
}

// What a level's candidates would cost: at the next level, or computed.
struct LevelCost {
    std::size_t distinct = 0;  // distinct values among the candidates
    double next_pairs = 0.0;   // the bound pairs of the next level
    double exact_terms = 0.0;  // the terms of computing their densities
};

template <typename Members>
LevelCost level_cost(const Members& sorted, std::span<const Bin> bins, std::size_t n) noexcept {
    LevelCost cost;
    for (const Bin& bin : bins) {
        if (!bin.alive) continue;
        const std::size_t values = distinct_values(sorted, bin);
        cost.distinct += values;
        const double window = as_double(bin.window_end - bin.window_begin);
        const double near = as_double(bins[bin.window_end - 1].end - bins[bin.window_begin].begin);
        cost.next_pairs += (values > 1 ? tuning::split_bin_pairs : tuning::whole_bin_pairs) * window;
        const double pass = as_double(n) * tuning::pass_weight;
        cost.exact_terms += as_double(values) * (tuning::window_term_share * near + pass);
    }
    return cost;
}

// Whether the search goes on to a finer level after `level`, which left
// `cost` of `candidates` distinct values and reached `splitting` members.
// `density_share` is the part of a density's time that the search waits
// for: 1 when it computes them itself, 1 / k when k threads share them.
bool next_level_pays(const LevelCost& cost, double candidates, int level, double splitting,
                     double density_share) noexcept {
    if (cost.distinct <= 1 || level == tuning::finest_level) return false;
    const bool progressing = tuning::is_progressing(as_double(cost.distinct), candidates);
    const double saving = progressing ? tuning::saving_while_progressing : tuning::saving_when_flat;
    return !(tuning::pair_weight * cost.next_pairs + tuning::split_weight * splitting >=
             saving * cost.exact_terms * density_share);
}

// The densities and the pruning.

// The sample's largest density so far, by the entry's rule: a larger one
// wins, an equal one wins only from an earlier index (the direct search
// visits indices in order and keeps the earlier of equals).
struct Best {
    double density = -std::numeric_limits<double>::infinity();
    std::size_t index = std::numeric_limits<std::size_t>::max();

    void offer(double d, std::size_t i) noexcept {
        if (d > density || (d == density && i < index)) {
            density = d;
            index = i;
        }
    }
};

// What a level prunes by: kernel_density itself, or kernel_density_floor, a
// number never above it (kernel_density.cpp), at a third of the cost. A bin
// whose bound is below either holds no value of the largest density, so
// both prune alike; only the floors leave `best_index` without meaning,
// and the listing for callers that compute the densities themselves takes
// them.
enum class Pruning { by_densities, by_floors };

// How a search goes down the levels: what it prunes by, the share of a
// density's time that it waits for (next_level_pays), and whether it reads
// an ascending sample in place.
struct Descent {
    Pruning pruning = Pruning::by_densities;
    double density_share = 1.0;
    // Whether an ascending sample's values are read in place rather than
    // copied (down_the_levels).
    bool in_place = false;
    // How far from every candidate a bin ruled out is carried whole to the
    // next level (split_reached).
    double whole_beyond = std::numeric_limits<double>::infinity();
    // Every this many levels a level computes a density (or floor) to prune
    // by; the others prune by the best so far. The last level always does.
    int evaluation_period = 1;
};

// Members: std::span<const Member> (a sorted copy) or AscendingMembers.
template <typename Members>
class Search {
public:
    Search(Sample sample, double bandwidth, bool ascending, Members members, Pruning pruning) noexcept
        : sample_(sample),
          bandwidth_(bandwidth),
          ascending_(ascending),
          members_(members),
          scale_(1.0 / (bandwidth * as_double(sample.size()))),
          pruning_(pruning) {}

    // kernel_density's own density at the first member of the run of equal
    // values that holds member `at` of `bin` (equal values have equal
    // densities, and the run's first member has the smallest index).
    void evaluate_run_of(const Bin& bin, std::size_t at) noexcept {
        while (at > bin.begin && members_[at - 1].value == members_[at].value) --at;
        const std::size_t index = members_[at].index;
        for (std::size_t k = 0; k < evaluated_count_; ++k) {
            if (evaluated_[k] == index) return;
        }
        if (evaluated_count_ < evaluated_capacity) evaluated_[evaluated_count_++] = index;
        best_.offer(pruning_ == Pruning::by_densities ? kernel_density(sample_, bandwidth_, index, ascending_)
                                                      : kernel_density_floor(sample_, bandwidth_, index, ascending_),
                    index);
    }

    // Every distinct value of the bin.
    void evaluate_bin(const Bin& bin) noexcept {
        for (std::size_t at = bin.begin; at < bin.end; ++at) {
            if (at == bin.begin || members_[at - 1].value != members_[at].value) evaluate_run_of(bin, at);
        }
    }

    // The bound on the density of every member of bins[target]: fl(q * S)
    // is monotone in S (q > 0), so fl(q * bound_sum) is at least each
    // member's density.
    // With the bins' moments (one for each bin) the bound expands to the
    // third order, without them to the second.
    double density_bound(std::span<Bin> bins, std::span<const BinMoments> moments, std::size_t target) const noexcept {
        const TermOrder order = ascending_ ? TermOrder::ascending : TermOrder::any;
        if (moments.empty())
            return scale_ * bound_sum(bins, target, bandwidth_, members_.size(), sample_.size(), order);
        return scale_ * bound_sum(bins, moments, target, bandwidth_, members_.size(), sample_.size(), order);
    }

    // Pruning. A bin whose density bound is below the best density computed
    // so far holds no member whose density reaches it: none is the largest,
    // none ties it. The comparison is strict, for a member of equal density
    // and an earlier index would win.
    bool ruled_out(const Bin& bin) const noexcept { return bin.density_bound < best_.density; }

    std::size_t best_index() const noexcept { return best_.index; }

private:
    // The indices whose densities have been computed, so that a run reached
    // again (at a finer level, or in the final pass) is not computed twice.
    // Each level computes one; when the list is full a density may be
    // computed again, and offering the same density and index changes
    // nothing.
    static constexpr std::size_t evaluated_capacity = 2 * tuning::finest_level + 4;
    Sample sample_;
    double bandwidth_;
    bool ascending_;
    Members members_;
    double scale_;
    Pruning pruning_;
    Best best_;
    std::size_t evaluated_[evaluated_capacity] = {};
    std::size_t evaluated_count_ = 0;
};

// Step 1: shortcuts, from the arithmetic of kernel_density (t_j = exp(-u^2/2)
// c with u = (v_j - x) / h, for any bandwidth):
// - a NaN v_j makes u, exp and the term NaN for every x, so every density is
//   NaN; none is greater than the first, and the direct search keeps 0;
// - an infinite values[0] has its own term (inf - inf) NaN: its density is
//   NaN, no comparison with it is true, and again 0 is kept;
// - otherwise a finite x has a finite density (its terms are in [0, c]),
//   and an infinite v_j gives u infinite, exp(-inf) = +0, a term of +0 that
//   leaves every sum as it was (s + 0 = s for s >= +0): infinite values
//   have NaN densities, never win, and play no part in the others. The
//   search works on the finite values alone;
// - a zero or NaN bandwidth makes every density NaN (a finite x's own term
//   has u = 0 / 0 or NaN, an infinite x's is NaN anyway), and 0 is kept;
// - an infinite bandwidth makes q = 1 / (h n) a zero (+0 or -0), so every
//   density is a zero (q times a finite sum) or NaN (q times +-inf / inf):
//   zeros compare equal, none is greater than the first, NaN never is, and
//   0 is kept.
// The bounds are proved for the bandwidths of is_proved_bandwidth; any
// other, and a count beyond the indices a member keeps, go the direct way.
enum class Shortcut { first_index, direct_search, bounded_search };

Shortcut shortcut_for(Sample sample, double bandwidth) noexcept {
    for (const double v : sample) {
        if (v != v) return Shortcut::first_index;
    }
    if (!is_finite(sample[0])) return Shortcut::first_index;
    if (bandwidth == 0.0 || bandwidth - bandwidth != 0.0) return Shortcut::first_index;
    if (!is_proved_bandwidth(bandwidth)) return Shortcut::direct_search;
    if (sample.size() > std::numeric_limits<std::uint32_t>::max()) return Shortcut::direct_search;
    return Shortcut::bounded_search;
}

// Step 2: the sorted copy: the finite values with their indices, by value,
// equal values (-0.0 and +0.0 among them) by index. Any sort that gives that
// order will do; an ascending sample is its own sorted copy, equal values in
// index order. The copy is made in index order, so the radix sort of
// sort_by_value gives that order; its scratch comes from `reallocate`, and
// without it the comparison sort gives the same order, so a refused request
// there leaves the search going.
void sort_by_value_then_index(std::span<Member> members, Reallocate reallocate) noexcept {
    sort_by_value(members, reallocate);
}

bool sorted_copy(Sample sample, bool ascending, ScratchBuffer<Member>& members, Reallocate reallocate) noexcept {
    if (!members.reserve(sample.size())) return false;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (is_finite(sample[i])) members.push({sample[i], static_cast<std::uint32_t>(i)});
    }
    if (!ascending) sort_by_value_then_index(members.span(), reallocate);
    return true;
}

// Step 3: the first level: bins of the coarsest width over every member.
// False when they cannot be had, or when the caller lets the search decline
// and the cost model does.
bool first_level(const auto& sorted, double bandwidth, BoundedSearch use, ScratchBuffer<Bin>& bins) noexcept {
    if (!split_into_bins(sorted, 0, sorted.size(), bandwidth, tuning::coarsest_width, true, bins)) return false;
    return use == BoundedSearch::always || first_pass_pays(bins.span(), bandwidth);
}

// Step 4: refine. Each level bounds every candidate bin, computes first the
// density of the one with the largest bound, so that pruning starts from a
// strong density, and rules out the bins whose bound is below the best
// density; the cost model then says whether a finer level follows.

// Bounds every candidate bin; the one with the largest bound, or
// bins.size() when none is left.
std::size_t bound_candidates(const auto& search, std::span<Bin> bins, std::span<const BinMoments> moments) noexcept {
    std::size_t top = bins.size();
    for (std::size_t t = 0; t < bins.size(); ++t) {
        if (!bins[t].alive) continue;
        bins[t].density_bound = search.density_bound(bins, moments, t);
        if (top == bins.size() || bins[t].density_bound > bins[top].density_bound) top = t;
    }
    return top;
}

// The bins [begin, end) that some candidate's window reached; empty
// (begin >= end) when no candidate is left.
struct Reach {
    std::size_t begin;
    std::size_t end;
};

// Rules out, for good, the candidates whose bound is below the best density
// computed; the reach of the windows of those left.
Reach rule_out(const auto& search, std::span<Bin> bins) noexcept {
    Reach reach{bins.size(), 0};
    for (Bin& bin : bins) {
        if (!bin.alive) continue;
        if (search.ruled_out(bin)) {
            bin.alive = false;
            continue;
        }
        reach.begin = std::min(reach.begin, bin.window_begin);
        reach.end = std::max(reach.end, bin.window_end);
    }
    return reach;
}

double members_reached(std::span<const Bin> bins, Reach reach) noexcept {
    return reach.begin < reach.end ? as_double(bins[reach.end - 1].end - bins[reach.begin].begin) : 0.0;
}

// The next level splits the bins that a candidate's window reached, so that
// it holds every member within reach of every candidate: a finer candidate
// lies inside a candidate of this level, and a bin beyond that one's reach
// is beyond its own too (the computed gaps can only grow, rounding being
// monotone). Bins ruled out are split too, as bins that are not candidates.
// With Expansion::fourth_order the finer bins' moments go to
// `finer_moments`, which is left empty otherwise.
// A bin ruled out that lies more than `whole_beyond` bandwidths from every
// candidate is carried to the next level whole instead (with its moments,
// where the next level takes them): a bin of any width up to the coarsest
// is a bin the bound takes (kernel_bound.cpp bounds each bin by its own
// offsets and moments), so the next level still holds every member within
// reach of every candidate; only the slack that far bin adds to the bounds
// stays what it was, which the kernel's derivatives make small at that
// distance (growth_over_reach in kernel_bound.cpp). +inf splits every bin.
bool carry_whole(const auto& sorted, std::span<const Bin> bins, std::span<const BinMoments> moments, std::size_t b,
                 double bandwidth, Expansion expansion, ScratchBuffer<Bin>& finer,
                 ScratchBuffer<BinMoments>& finer_moments) noexcept {
    Bin whole = bins[b];
    whole.alive = false;
    if (expansion == Expansion::second_order) return finer.push(whole);
    if (!moments.empty()) return finer.push(whole) && finer_moments.push(moments[b]);
    // Its moments, from the members again: split at its own span, the bin
    // comes out whole (no offset exceeds the span), its statistics computed
    // by the same operations as before.
    return split_into_bins(sorted, whole.begin, whole.end, bandwidth, whole.span, false, finer, finer_moments);
}

bool split_reached(const auto& sorted, std::span<const Bin> bins, std::span<const BinMoments> moments, Reach reach,
                   double bandwidth, double width, double whole_beyond, Expansion expansion, ScratchBuffer<Bin>& finer,
                   ScratchBuffer<BinMoments>& finer_moments) noexcept {
    finer.clear();
    finer_moments.clear();
    const bool carries = whole_beyond < std::numeric_limits<double>::infinity();
    bool candidate_before = false;
    double last_candidate_value = 0.0;  // the last value of the last candidate so far
    std::size_t next_candidate = reach.begin;
    for (std::size_t b = reach.begin; b < reach.end; ++b) {
        const Bin& bin = bins[b];
        if (bin.alive) {
            candidate_before = true;
            last_candidate_value = bin.last;
        } else if (carries) {
            while (next_candidate < reach.end && (next_candidate < b || !bins[next_candidate].alive)) ++next_candidate;
            const bool far_before = !candidate_before || (bin.first - last_candidate_value) / bandwidth > whole_beyond;
            const bool far_after =
                next_candidate == reach.end || (bins[next_candidate].first - bin.last) / bandwidth > whole_beyond;
            if (far_before && far_after) {
                if (!carry_whole(sorted, bins, moments, b, bandwidth, expansion, finer, finer_moments)) return false;
                continue;
            }
        }
        if (expansion == Expansion::fourth_order
                ? !split_into_bins(sorted, bin.begin, bin.end, bandwidth, width, bin.alive, finer, finer_moments)
                : !split_into_bins(sorted, bin.begin, bin.end, bandwidth, width, bin.alive, finer)) {
            return false;
        }
    }
    return true;
}

bool refine(auto& search, const auto& sorted, double bandwidth, std::size_t n, const Descent& descent,
            ScratchBuffer<Bin>& bins, Reallocate reallocate) noexcept {
    ScratchBuffer<Bin> finer(reallocate);
    ScratchBuffer<BinMoments> moments(reallocate);
    ScratchBuffer<BinMoments> finer_moments(reallocate);
    double width = tuning::coarsest_width;
    double candidates = 0.0;  // distinct values not ruled out before this level
    for (const Bin& bin : bins.span()) candidates += as_double(distinct_values(sorted, bin));
    Expansion expansion = Expansion::second_order;
    for (int level = 0;; ++level) {
        const std::size_t top = bound_candidates(search, bins.span(), moments.span());
        if (top == bins.size()) return true;
        const std::size_t top_member = (bins[top].begin + bins[top].end) / 2;
        const bool evaluates = level % descent.evaluation_period == 0;
        if (evaluates) search.evaluate_run_of(bins[top], top_member);
        const Reach reach = rule_out(search, bins.span());
        const LevelCost cost = level_cost(sorted, bins.span(), n);
        if (!next_level_pays(cost, candidates, level, members_reached(bins.span(), reach), descent.density_share)) {
            // The last level rules out by a density of its own.
            if (!evaluates) {
                search.evaluate_run_of(bins[top], top_member);
                rule_out(search, bins.span());
            }
            return true;
        }
        if (!tuning::is_progressing(as_double(cost.distinct), candidates)) expansion = Expansion::fourth_order;
        candidates = as_double(cost.distinct);
        width = width * 0.5;
        if (!split_reached(sorted, bins.span(), moments.span(), reach, bandwidth, width, descent.whole_beyond,
                           expansion, finer, finer_moments)) {
            return false;
        }
        bins.swap(finer);
        moments.swap(finer_moments);
    }
}

// Step 5: the final pass: the candidates left, by decreasing bound, each
// computed density possibly ruling out the rest.
bool final_pass(auto& search, std::span<const Bin> bins, ScratchBuffer<std::size_t>& order) noexcept {
    for (std::size_t t = 0; t < bins.size(); ++t) {
        if (bins[t].alive && !order.push(t)) return false;
    }
    std::sort(order.data(), order.data() + order.size(),
              [&](std::size_t a, std::size_t b) { return bins[a].density_bound > bins[b].density_bound; });
    for (const std::size_t t : order.span()) {
        if (search.ruled_out(bins[t])) break;
        search.evaluate_bin(bins[t]);
    }
    return true;
}

// Steps 2 to 4, then `finish` on the search, the sorted copy and the bins
// of the finest level (step 5, or a caller's own use of the candidates
// left). False when scratch cannot be had, when the cost model declines,
// or when `finish` returns false.
// Steps 4 and `finish` from the first level's `bins`, built already.
template <typename Members, typename Finish>
bool levels_from(Sample sample, double bandwidth, bool ascending, const Descent& descent, Reallocate reallocate,
                 Members sorted, ScratchBuffer<Bin>& bins, Finish&& finish) noexcept {
    Search<Members> search(sample, bandwidth, ascending, sorted, descent.pruning);
    if (!refine(search, sorted, bandwidth, sample.size(), descent, bins, reallocate)) return false;
    return finish(search, sorted, bins.span());
}

template <typename Members, typename Finish>
bool levels_over(Sample sample, double bandwidth, bool ascending, BoundedSearch use, Descent descent,
                 Reallocate reallocate, Members sorted, Finish&& finish) noexcept {
    ScratchBuffer<Bin> bins(reallocate);
    if (!first_level(sorted, bandwidth, use, bins)) return false;
    return levels_from(sample, bandwidth, ascending, descent, reallocate, sorted, bins, finish);
}

// An ascending sample is its own sorted copy: with its first value finite
// (step 1) and no NaN, its finite values are its first ones, up to the
// first +inf, in the order the copy would hold them; descent.in_place reads
// them where they are.
template <typename Finish>
bool down_the_levels(Sample sample, double bandwidth, bool ascending, BoundedSearch use, Descent descent,
                     Reallocate reallocate, Finish&& finish) noexcept {
    if (descent.in_place && ascending) {
        const auto finite_end =
            std::partition_point(sample.begin(), sample.end(), [](double v) { return is_finite(v); });
        const AscendingMembers in_place{sample.first(static_cast<std::size_t>(finite_end - sample.begin()))};
        return levels_over(sample, bandwidth, ascending, use, descent, reallocate, in_place, finish);
    }
    ScratchBuffer<Member> members(reallocate);
    if (!sorted_copy(sample, ascending, members, reallocate)) return false;
    return levels_over(sample, bandwidth, ascending, use, descent, reallocate, std::span<const Member>(members.span()),
                       finish);
}

}  // namespace

bool densest_index_by_bounds(Sample sample, double bandwidth, bool ascending, BoundedSearch use, std::size_t& index,
                             Reallocate reallocate) noexcept {
    switch (shortcut_for(sample, bandwidth)) {
        case Shortcut::first_index: index = 0; return true;
        case Shortcut::direct_search: return false;
        case Shortcut::bounded_search: break;
    }
    Descent descent;
    descent.in_place = true;
    return down_the_levels(sample, bandwidth, ascending, use, descent, reallocate,
                           [&](auto& search, const auto&, std::span<Bin> bins) {
                               ScratchBuffer<std::size_t> order(reallocate);
                               if (!final_pass(search, bins, order)) return false;
                               index = search.best_index();
                               return true;
                           });
}

Candidates surviving_candidates(Sample sample, double bandwidth, bool ascending, BoundedSearch use,
                                ScratchBuffer<std::uint32_t>& indices, Reallocate reallocate) noexcept {
    indices.clear();
    switch (shortcut_for(sample, bandwidth)) {
        case Shortcut::first_index: return Candidates::first_index;
        case Shortcut::direct_search: return Candidates::every_index;
        case Shortcut::bounded_search: break;
    }
    // The first member of each run of equal values in a candidate bin: equal
    // values have equal densities and the run's first has the smallest
    // index, and a run is never split between bins.
    const auto list = [&](const auto&, const auto& sorted, std::span<const Bin> bins) {
        for (const Bin& bin : bins) {
            if (!bin.alive) continue;
            for (std::size_t at = bin.begin; at < bin.end; ++at) {
                if (at != bin.begin && sorted[at - 1].value == sorted[at].value) continue;
                if (!indices.push(sorted[at].index)) return false;
            }
        }
        return true;
    };
    if (!down_the_levels(sample, bandwidth, ascending, use, Descent{}, reallocate, list)) {
        indices.clear();
        return Candidates::every_index;
    }
    std::sort(indices.data(), indices.data() + indices.size());
    return Candidates::listed;
}

namespace {

// The listing for threads: how it goes down the levels, and its list.
Descent shared_descent(int sharers) noexcept {
    const double share = sharers > 1 ? tuning::shared_density_weight / static_cast<double>(sharers) : 1.0;
    return Descent{Pruning::by_floors, share, true, tuning::whole_beyond, tuning::evaluation_period};
}

// The floors prune as the densities would (a bound below a floor is below
// the density it is a floor of, so below the largest), and each listed value
// carries the bound of its bin, which is at least its density
// (density_bound): the first member of each run of equal values.
bool list_ranked(const auto& sorted, std::span<const Bin> bins, ScratchBuffer<RankedCandidate>& candidates) noexcept {
    for (const Bin& bin : bins) {
        if (!bin.alive) continue;
        for (std::size_t at = bin.begin; at < bin.end; ++at) {
            if (at != bin.begin && sorted[at - 1].value == sorted[at].value) continue;
            if (!candidates.push({sorted[at].index, bin.density_bound})) return false;
        }
    }
    return true;
}

// By decreasing bound, equal bounds by ascending index.
void rank(ScratchBuffer<RankedCandidate>& candidates) noexcept {
    std::sort(candidates.data(), candidates.data() + candidates.size(),
              [](const RankedCandidate& a, const RankedCandidate& b) {
                  return a.bound > b.bound || (a.bound == b.bound && a.index < b.index);
              });
}

}  // namespace

Candidates ranked_candidates(Sample sample, double bandwidth, bool ascending, BoundedSearch use, int sharers,
                             ScratchBuffer<RankedCandidate>& candidates, Reallocate reallocate) noexcept {
    candidates.clear();
    switch (shortcut_for(sample, bandwidth)) {
        case Shortcut::first_index: return Candidates::first_index;
        case Shortcut::direct_search: return Candidates::every_index;
        case Shortcut::bounded_search: break;
    }
    const auto list = [&](const auto&, const auto& sorted, std::span<const Bin> bins) {
        return list_ranked(sorted, bins, candidates);
    };
    if (!down_the_levels(sample, bandwidth, ascending, use, shared_descent(sharers), reallocate, list)) {
        candidates.clear();
        return Candidates::every_index;
    }
    rank(candidates);
    return Candidates::listed;
}

namespace {

// Where the first level's bin that starts at member `first` ends: the first
// member whose offset from it, computed as split_into_bins computes it,
// exceeds the coarsest width. The offsets of an ascending sample do not
// decrease (subtraction and division by h > 0 round monotonically), so the
// members within the width are a prefix, found by a galloping search.
std::size_t bin_end(Sample sample, double bandwidth, std::size_t first) noexcept {
    const auto within = [&](std::size_t j) {
        return (sample[j] - sample[first]) / bandwidth <= tuning::coarsest_width;
    };
    std::size_t inside = first;  // a member known to be within
    std::size_t step = 1;
    std::size_t beyond = sample.size();  // a member known to be beyond, or the end
    while (step < sample.size() - inside) {
        if (!within(inside + step)) {
            beyond = inside + step;
            break;
        }
        inside += step;
        step *= 2;
    }
    while (beyond - inside > 1) {
        const std::size_t middle = inside + (beyond - inside) / 2;
        (within(middle) ? inside : beyond) = middle;
    }
    return beyond;
}

}  // namespace

std::size_t first_level_bin_start(Sample sample, double bandwidth, std::size_t at) noexcept {
    std::size_t start = 0;
    while (start < at && start < sample.size()) start = bin_end(sample, bandwidth, start);
    return start < sample.size() ? start : sample.size();
}

bool first_level_of_range(Sample sample, double bandwidth, std::size_t begin, std::size_t end,
                          ScratchBuffer<Bin>& bins) noexcept {
    bins.clear();
    return split_into_bins(AscendingMembers{sample}, begin, end, bandwidth, tuning::coarsest_width, true, bins);
}

Candidates ranked_candidates_from_bins(Sample sample, double bandwidth, BoundedSearch use, int sharers,
                                       ScratchBuffer<Bin>& bins, ScratchBuffer<RankedCandidate>& candidates,
                                       Reallocate reallocate) noexcept {
    candidates.clear();
    // The shortcuts of step 1 that remain for finite values in ascending
    // order (no NaN, a finite first value).
    if (bandwidth == 0.0 || bandwidth - bandwidth != 0.0) return Candidates::first_index;
    if (!is_proved_bandwidth(bandwidth) || sample.size() > std::numeric_limits<std::uint32_t>::max()) {
        return Candidates::every_index;
    }
    if (!(use == BoundedSearch::always || first_pass_pays(bins.span(), bandwidth))) return Candidates::every_index;
    const AscendingMembers members{sample};
    const auto list = [&](const auto&, const auto& sorted, std::span<const Bin> finest) {
        return list_ranked(sorted, finest, candidates);
    };
    if (!levels_from(sample, bandwidth, true, shared_descent(sharers), reallocate, members, bins, list)) {
        candidates.clear();
        return Candidates::every_index;
    }
    rank(candidates);
    return Candidates::listed;
}

}  // namespace valdor
