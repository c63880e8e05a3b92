// The bounded search for the weighted (and reflected) kernel mode: the
// unweighted search's plan (bins of a sorted copy, bounds, levels of finer
// bins around the candidates left, exact densities only where a bound
// cannot rule a candidate out), over weighted terms and their images, with
// the bound of weighted_bound.cpp, to the second order and, once levels
// rule out little, to the third.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/indexed_value.hpp"
#include "base/radix_sort.hpp"
#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "extra/weighted/weighted_bound.hpp"
#include "extra/weighted/weighted_density.hpp"
#include "extra/weighted/weighted_mode.hpp"
#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"

namespace valdor {
namespace {

constexpr double coarsest_width = 0.25;
constexpr int finest_level = 14;

// A level makes progress while it leaves fewer than this share of the
// distinct candidates of the level two before it (one level alone may rule
// out nothing where the candidates left share a bin or two, which only the
// next level splits: the values nearest a bound, under a density flat
// there). From the first level that makes none (a flat density, where the
// candidates' densities differ by little) the bound expands to the third
// order, whose pairs cost more and whose bins carry their higher moments,
// as the unweighted search's does. These change the search's speed alone.
constexpr double progress_share = 0.75;

// The next level carries the bins ruled out more than this many bandwidths
// from every candidate, once they are at most widest_carried bandwidths
// wide, whole instead of splitting them (split_reached). Carried from the
// first level on (a quarter bandwidth wide), their remainders kept some
// candidates nearest a bound of 0 on an exponential sample of 10^6 values
// from being told apart (13 densities instead of 9); from 1/64 on they cost
// nothing there, and four bandwidths instead of six left more densities on
// every sample of the benchmark.
constexpr double whole_beyond = 6.0;
constexpr double widest_carried = 0x1p-6;

// Below this many members computing every density costs less than the
// first bound pass.
constexpr std::size_t fewest_members = 256;

// The first bound pass must cost at most this part of the direct search's
// terms within the windows.
constexpr double first_pass_share = 1.0 / 30.0;

// The largest density so far by the mode's rule: larger wins, an equal one
// only from an earlier rank.
struct Best {
    double density = -std::numeric_limits<double>::infinity();
    std::size_t rank = std::numeric_limits<std::size_t>::max();

    void offer(double d, std::size_t r) noexcept {
        if (d > density || (d == density && r < rank)) {
            density = d;
            rank = r;
        }
    }
};

class Search {
public:
    // `ascending`: the values are in ascending order (is_ascending), which
    // lets each density pass over blocks of terms by their ends and, with
    // no finite bound, the bound charge the rounding of its terms in order.
    Search(const WeightedModeProblem& problem, std::span<const WeightedMember> members, const WeightedTerms& terms,
           bool ascending) noexcept
        : problem_(problem),
          members_(members),
          terms_(terms),
          scale_(1.0 / (problem.bandwidth * problem.totals.total)),
          ascending_(ascending),
          order_(ascending && !problem.support.bounded() ? TermOrder::ascending : TermOrder::any) {}

    // The density of the run of equal values that holds member `at`, if the
    // run has a candidate: its first member then is the candidate of least
    // rank (images rank last), and equal places have equal densities.
    void evaluate_run_of(const WeightedBin& bin, std::size_t at) noexcept {
        while (at > bin.begin && members_[at - 1].value == members_[at].value) --at;
        if (!members_[at].candidate()) return;
        const std::size_t rank = members_[at].index;
        for (std::size_t k = 0; k < seeds_; ++k) {
            if (seeded_[k] == rank) return;
        }
        if (seeds_ < seed_capacity) seeded_[seeds_++] = rank;
        best_.offer(weighted_density(problem_.values, problem_.weights, problem_.totals, problem_.support,
                                     problem_.candidate(rank), problem_.bandwidth, ascending_),
                    rank);
    }

    // The candidate nearest the middle of the bin, for a first density.
    void evaluate_middle_of(const WeightedBin& bin) noexcept {
        const std::size_t middle = (bin.begin + bin.end) / 2;
        for (std::size_t at = middle; at < bin.end; ++at) {
            if (members_[at].candidate()) return evaluate_run_of(bin, at);
        }
        for (std::size_t at = middle; at-- > bin.begin;) {
            if (members_[at].candidate()) return evaluate_run_of(bin, at);
        }
    }

    void evaluate_bin(const WeightedBin& bin) noexcept {
        for (std::size_t at = bin.begin; at < bin.end; ++at) {
            if (at == bin.begin || members_[at - 1].value != members_[at].value) evaluate_run_of(bin, at);
        }
    }

    // fl(q * S) is monotone in S for q > 0: fl(q * bound) is at least the
    // density of every candidate of the bin.
    // With the bins' moments (one for each bin) the bound expands to the
    // third order, without them to the second.
    double density_bound(std::span<WeightedBin> bins, std::span<const BinMoments> moments,
                         std::size_t target) const noexcept {
        if (moments.empty()) return scale_ * weighted_bound_sum(bins, target, problem_.bandwidth, terms_, order_);
        return scale_ * weighted_bound_sum(bins, moments, target, problem_.bandwidth, terms_, order_);
    }

    // Strict: a candidate of equal density and earlier rank would win.
    bool ruled_out(const WeightedBin& bin) const noexcept { return bin.density_bound < best_.density; }

    std::size_t best_rank() const noexcept { return best_.rank; }

private:
    static constexpr std::size_t seed_capacity = 2 * finest_level + 4;
    const WeightedModeProblem& problem_;
    std::span<const WeightedMember> members_;
    WeightedTerms terms_;
    double scale_;
    bool ascending_;
    TermOrder order_;
    Best best_;
    std::size_t seeded_[seed_capacity] = {};
    std::size_t seeds_ = 0;
};

std::size_t distinct_candidates(std::span<const WeightedMember> members, const WeightedBin& bin) noexcept {
    std::size_t distinct = 0;
    for (std::size_t at = bin.begin; at < bin.end; ++at) {
        if (members[at].candidate() && (at == bin.begin || members[at - 1].value != members[at].value)) ++distinct;
    }
    return distinct;
}

// The bound pairs of the first pass against the terms the direct search
// forms within the same windows.
bool first_pass_pays(std::span<const WeightedBin> bins, double bandwidth) noexcept {
    constexpr double reach = bound_reach;
    double pairs = 0.0;
    double terms = 0.0;
    std::size_t low = 0;
    std::size_t high = 0;
    for (std::size_t t = 0; t < bins.size(); ++t) {
        while (!((bins[t].first - bins[low].last) / bandwidth <= reach)) ++low;
        if (high < t + 1) high = t + 1;
        while (high < bins.size() && (bins[high].first - bins[t].last) / bandwidth <= reach) ++high;
        if (!bins[t].candidates) continue;
        pairs += as_double(high - low);
        terms += as_double(bins[t].end - bins[t].begin) * as_double(bins[high - 1].end - bins[low].begin);
    }
    return pairs <= terms * first_pass_share;
}

// Whether member a comes before member b: by value, equal values by index.
bool precedes(const WeightedMember& a, const WeightedMember& b) noexcept {
    return a.value < b.value || (a.value == b.value && a.index < b.index);
}

// The images of the sorted values in one bound, ascending, appended to
// `images`: the image fl(fl(b + b) - v) does not increase with v (rounding
// is monotone), so the values taken from the last are the images in
// ascending order, but for runs of equal images, whose indices then
// descend or mix: each such run is put in ascending index. Images that are
// not finite (fl(b + b) - v overflowing) are left out; they are at the
// ends of the order. Image indices are `first_index + spacing * j`, j the
// value's index.
bool append_images(std::span<const WeightedMember> values, double bound, std::size_t first_index, std::size_t spacing,
                   ScratchBuffer<WeightedMember>& images) noexcept {
    const std::size_t start = images.size();
    for (std::size_t k = values.size(); k-- > 0;) {
        const WeightedMember& v = values[k];
        const double image = mirror_image(v.value, bound);
        if (!is_finite(image)) continue;
        if (!images.push({image, v.weight, first_index + spacing * v.index})) return false;
    }
    WeightedMember* const data = images.data();
    for (std::size_t run = start; run < images.size();) {
        std::size_t end = run + 1;
        while (end < images.size() && data[end].value == data[run].value) ++end;
        if (end - run > 1) std::sort(data + run, data + end, precedes);
        run = end;
    }
    return true;
}

// The members: every value of positive weight that is finite, its finite
// images, and the finite bounds with weight 0. Infinite values take no part:
// an infinite value's own density is NaN and never wins (it is no first
// candidate here, see below), and its terms and its images' are +0.
//
// Their order: by value, equal values by index, where a value's index is
// its rank j (below n), the bounds' are n and n + 1, and an image's is
// image_index_base + i j + s (i the number of finite bounds, s = 0 for the
// lower bound's image, 1 for the upper's when both are finite): distinct, so one
// order, in which a run of equal values has the candidate of least rank
// first and the images last. It is had without sorting the images: the
// values are gathered in ascending index and sorted by sort_by_value (its
// radix sort keeps the order of gathering among equal values, which is
// that order), the images of each bound follow from them in order
// (append_images), and the streams are merged. Every member is finite, so
// no NaN reaches the sort or the merge.
bool gather_members(const WeightedModeProblem& p, ScratchBuffer<WeightedMember>& members,
                    WeightedTerms& terms) noexcept {
    const std::size_t n = p.values.size();
    const std::size_t bounds = std::size_t{p.support.has_lower()} + std::size_t{p.support.has_upper()};
    ScratchBuffer<WeightedMember> values;
    {
        // The sort moves values and indices alone; the weights join after.
        ScratchBuffer<IndexedValue> order;
        if (!order.reserve(n)) return false;
        for (std::size_t j = 0; j < n; ++j) {
            if (takes_part(p.weights[j]) && is_finite(p.values[j])) {
                order.push({p.values[j], static_cast<std::uint32_t>(j)});
            }
        }
        sort_by_value(order.span());
        if (!values.reserve(order.size())) return false;
        for (const IndexedValue& v : order.span()) values.push({v.value, p.weights[v.index], v.index});
    }
    if (bounds == 0) {
        members.swap(values);
    } else {
        ScratchBuffer<WeightedMember> extra;  // the bounds, then the images of each
        if (!extra.reserve(values.size() * bounds + bounds)) return false;
        if (p.support.has_lower()) extra.push({p.support.lower, 0.0, p.lower_rank()});
        if (p.support.has_upper()) extra.push({p.support.upper, 0.0, p.upper_rank()});
        const std::size_t lower_images = extra.size();
        if (p.support.has_lower() && !append_images(values.span(), p.support.lower, image_index_base, bounds, extra)) {
            return false;
        }
        const std::size_t upper_images = extra.size();
        if (p.support.has_upper() &&
            !append_images(values.span(), p.support.upper, image_index_base + (bounds - 1), bounds, extra)) {
            return false;
        }
        if (!members.reserve(values.size() + extra.size())) return false;
        // Merge four ascending streams: the values, the bounds (two at
        // most, ascending as lower <= upper and their indices ascend), the
        // lower bound's images and the upper bound's.
        struct Stream {
            const WeightedMember* at;
            const WeightedMember* end;
        };
        Stream streams[4] = {{values.data(), values.data() + values.size()},
                             {extra.data(), extra.data() + lower_images},
                             {extra.data() + lower_images, extra.data() + upper_images},
                             {extra.data() + upper_images, extra.data() + extra.size()}};
        for (;;) {
            Stream* next = nullptr;
            for (Stream& stream : streams) {
                if (stream.at != stream.end && (next == nullptr || precedes(*stream.at, *next->at))) next = &stream;
            }
            if (next == nullptr) break;
            if (!members.push(*next->at++)) return false;
        }
    }
    double weight = 0.0;
    for (const WeightedMember& m : members.span()) weight = weight + m.weight;
    terms.count = as_double(n * (1 + bounds));
    terms.largest_weight = p.totals.largest;
    terms.weight_high = weight * (1.0 + (as_double(members.size()) + 4.0) * 0x1p-52);
    return is_finite(terms.weight_high);
}

// The next level: the bins [begin, end) split at `width`, but for those
// ruled out that lie more than whole_beyond bandwidths from every candidate
// bin left and are at most widest_carried wide, which are carried whole
// (with their moments, where the next level takes them). A bin of any
// width up to the coarsest is one the
// bound takes (it bounds each bin by its own offsets and statistics), so
// the next level still holds every member within reach of every candidate;
// only the slack that such a far bin adds stays what it was, which the
// kernel's derivatives make small at that distance. Splitting a bin at its
// own span gives it whole, with its statistics formed as before.
bool split_reached(std::span<const WeightedMember> sorted, std::span<const WeightedBin> bins,
                   std::span<const BinMoments> moments, std::size_t begin, std::size_t end, double h, double width,
                   Expansion expansion, ScratchBuffer<WeightedBin>& finer,
                   ScratchBuffer<BinMoments>& finer_moments) noexcept {
    finer.clear();
    finer_moments.clear();
    const auto split = [&](const WeightedBin& bin, double at, bool alive) {
        return expansion == Expansion::fourth_order
                   ? split_weighted_bins(sorted, bin.begin, bin.end, h, at, alive, finer, finer_moments)
                   : split_weighted_bins(sorted, bin.begin, bin.end, h, at, alive, finer);
    };
    bool candidate_before = false;
    double last_candidate_value = 0.0;  // the last value of the last candidate bin so far
    std::size_t next_candidate = begin;
    for (std::size_t b = begin; b < end; ++b) {
        const WeightedBin& bin = bins[b];
        if (bin.alive) {
            candidate_before = true;
            last_candidate_value = bin.last;
        } else {
            while (next_candidate < end && (next_candidate < b || !bins[next_candidate].alive)) ++next_candidate;
            const bool far_before = !candidate_before || (bin.first - last_candidate_value) / h > whole_beyond;
            const bool far_after = next_candidate == end || (bins[next_candidate].first - bin.last) / h > whole_beyond;
            if (far_before && far_after && bin.span <= widest_carried) {
                WeightedBin whole = bin;
                whole.alive = false;
                const bool carried = expansion == Expansion::second_order ? finer.push(whole)
                                     : !moments.empty() ? finer.push(whole) && finer_moments.push(moments[b])
                                                        : split(bin, bin.span, false);
                if (!carried) return false;
                continue;
            }
        }
        if (!split(bin, width, bin.alive)) return false;
    }
    return true;
}

}  // namespace

// The shortcuts, from the arithmetic of weighted_density at a candidate x:
// - a NaN value of positive weight makes one term (or its image's) NaN at
//   every x: every density is NaN and the first candidate stays;
// - an infinite first candidate has its own term NaN (inf - inf): its
//   density is NaN, no comparison with it is true, and it stays;
// - a zero or NaN bandwidth makes the first candidate's own term NaN
//   (0 / 0 or NaN), so its density is, and it stays (when no value has a
//   positive weight W is 0 and every density is NaN as well);
// - an infinite bandwidth, or an infinite total weight W, makes q = fl(1 /
//   fl(h W)) a zero: every density is a zero or NaN, none greater than
//   the first's, and the first stays.
// Otherwise every finite candidate's density is finite, and the search
// works on the finite members alone (gather_members).
bool weighted_mode_by_bounds(const WeightedModeProblem& p, bool always, std::size_t& rank) noexcept {
    const std::size_t n = p.values.size();
    const std::size_t first = p.first_rank();
    if (first == n + 2) {
        rank = first;
        return true;
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (takes_part(p.weights[j]) && p.values[j] != p.values[j]) {
            rank = first;
            return true;
        }
    }
    const double h = p.bandwidth;
    if (!is_finite(p.candidate(first)) || h == 0.0 || h != h || !is_finite(h) || !is_finite(p.totals.total) ||
        !(p.totals.total > 0.0)) {
        rank = first;
        return true;
    }
    if (!is_proved_bandwidth(h)) return false;
    // A total weight so small that q = fl(1 / fl(h W)) overflows makes the
    // densities +inf or NaN; well before that, the absolute rounding terms
    // of the bound outweigh the densities and it rules nothing out.
    if (!(p.totals.total >= 0x1p-1000) || !is_finite(1.0 / (h * p.totals.total))) return false;

    ScratchBuffer<WeightedMember> members;
    WeightedTerms terms{};
    if (!gather_members(p, members, terms)) return false;
    if (!always && members.size() < fewest_members) return false;
    const std::span<const WeightedMember> sorted = members.span();

    ScratchBuffer<WeightedBin> bins;
    ScratchBuffer<WeightedBin> finer;
    ScratchBuffer<BinMoments> moments;
    ScratchBuffer<BinMoments> finer_moments;
    Expansion expansion = Expansion::second_order;
    double width = coarsest_width;
    if (!split_weighted_bins(sorted, 0, sorted.size(), h, width, true, bins)) return false;
    if (!always && !first_pass_pays(bins.span(), h)) return false;

    Search search(p, sorted, terms, is_ascending(p.values));
    double candidates = 0.0;
    for (const WeightedBin& bin : bins.span()) candidates += as_double(distinct_candidates(sorted, bin));
    double candidates_before = candidates;
    for (int level = 0;; ++level) {
        std::size_t top = bins.size();
        for (std::size_t t = 0; t < bins.size(); ++t) {
            if (!bins[t].alive) continue;
            bins[t].density_bound = search.density_bound(bins.span(), moments.span(), t);
            if (top == bins.size() || bins[t].density_bound > bins[top].density_bound) top = t;
        }
        if (top == bins.size()) break;
        search.evaluate_middle_of(bins[top]);

        std::size_t distinct = 0;
        double next_pairs = 0.0;
        double exact_terms = 0.0;
        std::size_t window_begin = bins.size();
        std::size_t window_end = 0;
        for (std::size_t t = 0; t < bins.size(); ++t) {
            WeightedBin& bin = bins[t];
            if (!bin.alive) continue;
            if (search.ruled_out(bin)) {
                bin.alive = false;
                continue;
            }
            const std::size_t values = distinct_candidates(sorted, bin);
            distinct += values;
            const double window = as_double(bin.window_end - bin.window_begin);
            const double near = as_double(bins[bin.window_end - 1].end - bins[bin.window_begin].begin);
            next_pairs += (values > 1 ? 4.0 : 2.0) * window;
            exact_terms += as_double(values) * (0.7 * near + terms.count * 0.05);
            window_begin = std::min(window_begin, bin.window_begin);
            window_end = std::max(window_end, bin.window_end);
        }
        // A level is worth its cost while it may save half the densities
        // left; once one rules out little, only while it costs a fiftieth.
        if (distinct <= 1 || level == finest_level) break;
        const bool progressing = as_double(distinct) < progress_share * candidates_before;
        if (!progressing) expansion = Expansion::fourth_order;
        candidates_before = candidates;
        candidates = as_double(distinct);
        const double splitting = as_double(bins[window_end - 1].end - bins[window_begin].begin);
        if (2.0 * next_pairs + 0.7 * splitting >= (progressing ? 0.5 : 0.02) * exact_terms) break;

        // Every member within reach of a candidate left is in the bins
        // split or carried here; the others only enter the tail from now on.
        width = width * 0.5;
        if (!split_reached(sorted, bins.span(), moments.span(), window_begin, window_end, h, width, expansion, finer,
                           finer_moments)) {
            return false;
        }
        bins.swap(finer);
        moments.swap(finer_moments);
    }

    ScratchBuffer<std::size_t> order;
    for (std::size_t t = 0; t < bins.size(); ++t) {
        if (bins[t].alive && !order.push(t)) return false;
    }
    // Bounds are never NaN (weighted_bound_sum), so this is a strict weak order.
    std::sort(order.data(), order.data() + order.size(),
              [&](std::size_t a, std::size_t b) { return bins[a].density_bound > bins[b].density_bound; });
    for (const std::size_t t : order.span()) {
        if (search.ruled_out(bins[t])) break;
        search.evaluate_bin(bins[t]);
    }
    rank = search.best_rank();
    return true;
}

}  // namespace valdor
