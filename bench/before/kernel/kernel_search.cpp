#include "kernel/kernel_search.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_density.hpp"
#include "base/scratch_buffer.hpp"

namespace valdor {
namespace {

// Bins start a quarter bandwidth wide and halve at every level of the
// search, down to 2^-16 bandwidths at the finest level.
constexpr double coarsest_width = 0.25;
constexpr int finest_level = 14;

// The first bound pass must cost at most this part of the direct search's
// terms within the window (a bound pair costs about as much as one and a
// half terms, and the direct search forms most of its window's terms).
constexpr double first_pass_share = 1.0 / 30.0;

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

class Search {
public:
    Search(Sample sample, double bandwidth, bool ascending, std::span<const Member> members) noexcept
        : sample_(sample), bandwidth_(bandwidth), ascending_(ascending), members_(members),
          scale_(1.0 / (bandwidth * as_double(sample.size()))) {}

    // kernel_density's own density at the first member of the run of equal
    // values that holds member `at` of `bin` (equal values have equal
    // densities, and the run's first member has the smallest index).
    void evaluate_run_of(const Bin& bin, std::size_t at) noexcept {
        while (at > bin.begin && members_[at - 1].value == members_[at].value) --at;
        const std::size_t index = members_[at].index;
        for (std::size_t k = 0; k < seeds_; ++k) {
            if (seeded_[k] == index) return;
        }
        if (seeds_ < seed_capacity) seeded_[seeds_++] = index;
        best_.offer(kernel_density(sample_, bandwidth_, index, ascending_), index);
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
    double density_bound(std::span<Bin> bins, std::size_t target) const noexcept {
        return scale_ * bound_sum(bins, target, bandwidth_, members_.size(), sample_.size());
    }

    // Pruning. A bin whose density bound is below the best density computed
    // so far holds no member whose density reaches it: none is the largest,
    // none ties it. The comparison is strict, for a member of equal density
    // and an earlier index would win.
    bool ruled_out(const Bin& bin) const noexcept { return bin.density_bound < best_.density; }

    std::size_t best_index() const noexcept { return best_.index; }

private:
    static constexpr std::size_t seed_capacity = 2 * finest_level + 4;
    Sample sample_;
    double bandwidth_;
    bool ascending_;
    std::span<const Member> members_;
    double scale_;
    Best best_;
    std::size_t seeded_[seed_capacity] = {};
    std::size_t seeds_ = 0;
};

std::size_t distinct_values(std::span<const Member> members, const Bin& bin) noexcept {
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
    return pairs <= terms * first_pass_share;
}

}  // namespace

// The shortcuts, from the arithmetic of kernel_density (t_j = exp(-u^2/2) c
// with u = (v_j - x) / h, for any bandwidth):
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
bool densest_index_by_bounds(Sample sample, double bandwidth, bool ascending, BoundedSearch use,
                             std::size_t& index) noexcept {
    const std::size_t n = sample.size();
    for (const double v : sample) {
        if (v != v) {
            index = 0;
            return true;
        }
    }
    if (!is_finite(sample[0])) {
        index = 0;
        return true;
    }
    if (bandwidth == 0.0 || bandwidth - bandwidth != 0.0) {
        index = 0;
        return true;
    }
    // The bounds are proved for these bandwidths (kernel_bound.cpp); any
    // other, and a count beyond the indices kept, go the direct way.
    if (!(bandwidth >= 0x1p-500 && bandwidth <= 0x1p500)) return false;
    if (n > std::numeric_limits<std::uint32_t>::max()) return false;

    ScratchBuffer<Member> members;
    if (!members.reserve(n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (is_finite(sample[i])) {
            members.push({sample[i], static_cast<std::uint32_t>(i)});
        }
    }
    // An ascending sample is its own sorted copy, equal values in index order.
    if (!ascending) {
        std::sort(members.data(), members.data() + members.size(), [](const Member& a, const Member& b) {
            return a.value < b.value || (a.value == b.value && a.index < b.index);
        });
    }
    const std::span<const Member> sorted = members.span();

    ScratchBuffer<Bin> bins;
    ScratchBuffer<Bin> finer;
    double width = coarsest_width;
    if (!split_into_bins(sorted, 0, sorted.size(), bandwidth, width, true, bins)) return false;
    if (use == BoundedSearch::when_cheaper && !first_pass_pays(bins.span(), bandwidth)) return false;

    Search search(sample, bandwidth, ascending, sorted);
    double candidates = 0.0;  // distinct values not ruled out before this level
    for (const Bin& bin : bins.span()) candidates += as_double(distinct_values(sorted, bin));
    for (int level = 0;; ++level) {
        // Bound every candidate bin; compute the density of the one with
        // the largest bound first, so that pruning starts from a strong
        // density.
        std::size_t top = bins.size();
        for (std::size_t t = 0; t < bins.size(); ++t) {
            if (!bins[t].alive) continue;
            bins[t].density_bound = search.density_bound(bins.span(), t);
            if (top == bins.size() || bins[t].density_bound > bins[top].density_bound) top = t;
        }
        if (top == bins.size()) break;
        search.evaluate_run_of(bins[top], (bins[top].begin + bins[top].end) / 2);

        std::size_t distinct = 0;
        double next_pairs = 0.0;
        double exact_terms = 0.0;
        std::size_t window_begin = bins.size();
        std::size_t window_end = 0;
        for (std::size_t t = 0; t < bins.size(); ++t) {
            Bin& bin = bins[t];
            if (!bin.alive) continue;
            if (search.ruled_out(bin)) {
                bin.alive = false;
                continue;
            }
            const std::size_t values = distinct_values(sorted, bin);
            distinct += values;
            const double window = as_double(bin.window_end - bin.window_begin);
            const double near = as_double(bins[bin.window_end - 1].end - bins[bin.window_begin].begin);
            // A finer level splits a bin in about two and doubles its window.
            next_pairs += (values > 1 ? 4.0 : 2.0) * window;
            exact_terms += as_double(values) * (0.7 * near + as_double(n) * 0.05);
            window_begin = std::min(window_begin, bin.window_begin);
            window_end = std::max(window_end, bin.window_end);
        }
        // Costs in exp calls: a bound pair costs about two, splitting a
        // member into finer bins less than one, a density the terms it
        // keeps (most of its window) and a pass over the sample. While
        // levels rule out a good part of the values, a level is worth its
        // cost if it could save half of the densities left; once one rules
        // out little (a flat density, where the values' densities differ by
        // rounding alone), the next may cost only a fiftieth of them, which
        // keeps such a sample within a few per cent of computing every one.
        if (distinct <= 1 || level == finest_level) break;
        const bool progressing = as_double(distinct) < 0.75 * candidates;
        candidates = as_double(distinct);
        const double splitting = as_double(bins[window_end - 1].end - bins[window_begin].begin);
        if (2.0 * next_pairs + 0.7 * splitting >= (progressing ? 0.5 : 0.02) * exact_terms) break;

        // The next level splits the bins that a candidate's window reached,
        // so that it holds every member within reach of every candidate.
        width = width * 0.5;
        finer.clear();
        for (std::size_t b = window_begin; b < window_end; ++b) {
            if (!split_into_bins(sorted, bins[b].begin, bins[b].end, bandwidth, width, bins[b].alive, finer)) {
                return false;
            }
        }
        bins.swap(finer);
    }

    // The candidates left, by decreasing bound: each computed density may
    // rule out the rest.
    ScratchBuffer<std::size_t> order;
    for (std::size_t t = 0; t < bins.size(); ++t) {
        if (bins[t].alive && !order.push(t)) return false;
    }
    std::sort(order.data(), order.data() + order.size(),
              [&](std::size_t a, std::size_t b) { return bins[a].density_bound > bins[b].density_bound; });
    for (const std::size_t t : order.span()) {
        if (search.ruled_out(bins[t])) break;
        search.evaluate_bin(bins[t]);
    }
    index = search.best_index();
    return true;
}

}  // namespace valdor
