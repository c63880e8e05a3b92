#include "window/largest_windows.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/radix_sort.hpp"
#include "window/window_scan.hpp"

namespace valdor {

// Why the member counts of the sorted copy are the estimators' counts.
//
// The copy holds every value of the sample that is not NaN, with its index,
// ascending by `<`, which orders the doubles that are not NaN (-0.0 and +0.0
// are equivalent); equal values come in index order (sort_by_value), though
// nothing below depends on the order among equal values: every run, key and
// member set is fixed by values and comparisons alone.
// A window's bounds are formed once by Window::around, exactly as the scans
// form them, and a value is a member when upper >= v and v >= lower, both
// ordered comparisons:
// - a NaN value is a member of no window, so the members are the entries of
//   the copy that pass both comparisons;
// - along the ascending copy, v >= lower is false and then true (false
//   throughout for a NaN lower), and v <= upper true and then false (false
//   throughout for a NaN upper). -0.0 and +0.0 compare equal with every
//   bound, so they pass or fail together, whatever their order. The entries
//   with v >= lower are a tail [first, size), those with v <= upper a head
//   [0, last), and the members are [first, last) when first < last, else
//   none (a negative half-width can put lower above upper);
// - both ends are found without rounding: only comparisons of stored values
//   with the two bounds, so the count is exact.
// The centres are the same values: the centre of entry p is the value of
// sample index entries[p].index, and its window is the one the scans form.
//
// With a finite half-width h the two ends only move forward along the copy:
// for centres c <= c', c + h <= c' + h and c - h <= c' - h before rounding,
// and rounding to nearest is monotone, so fl(c + h) <= fl(c' + h) and
// fl(c - h) <= fl(c' - h); an infinite centre with a finite h gives an
// infinite bound of its own sign, never NaN. So one slide of two indices
// finds every window, O(n) after the sort. With an infinite h a
// bound may be NaN (inf - inf) and the ends are found by binary search for
// each centre instead, O(n log n). A NaN h never gets here: every window of
// it is empty and the estimators return at once.

// A window of M members kept for the search: the key that identifies its
// repeats (SameWindow), its centre's index and the first entry of its run in
// the copy.
struct LargestWindows::Kept {
    std::uint32_t key;
    std::uint32_t centre;
    std::uint32_t first;
};

namespace {

using Kept = LargestWindows::Kept;

// One block for the copy, the windows kept and the indices of one window's
// members, each at most one per value.
constexpr std::size_t bytes_per_value = sizeof(IndexedValue) + sizeof(Kept) + sizeof(std::uint32_t);

// The window of the copy's entry p, its run found by binary search.
SortedWindow search_run(const IndexedValue* entries, std::size_t size, std::size_t p, Window window) noexcept {
    const IndexedValue* end = entries + size;
    const IndexedValue* first =
        std::partition_point(entries, end, [&](const IndexedValue& e) { return !(e.value >= window.lower); });
    const IndexedValue* last =
        std::partition_point(entries, end, [&](const IndexedValue& e) { return e.value <= window.upper; });
    return {p, static_cast<std::size_t>(first - entries), static_cast<std::size_t>(last - entries)};
}

// Calls visit(window) for the window of every entry of the copy, in the
// copy's order; its centre and run are positions in the copy.
template <typename Visit>
void for_each_run(const IndexedValue* entries, std::size_t size, double half_width, Visit visit) noexcept {
    if (!is_finite(half_width)) {
        for (std::size_t p = 0; p < size; ++p) {
            visit(search_run(entries, size, p, Window::around(entries[p].value, half_width)));
        }
        return;
    }
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t p = 0; p < size; ++p) {
        const Window window = Window::around(entries[p].value, half_width);
        while (first < size && !(entries[first].value >= window.lower)) ++first;
        while (last < size && entries[last].value <= window.upper) ++last;
        visit(SortedWindow{p, first, last});
    }
}

}  // namespace

LargestWindows::LargestWindows(Sample sample, double half_width, InstructionSet isa, MemberOrder order,
                               void* block) noexcept
    : sample_(sample), half_width_(half_width), isa_(isa), order_(order), block_(block) {
    const std::size_t n = sample.size();
    auto* bytes = static_cast<unsigned char*>(block);
    entries_ = static_cast<IndexedValue*>(static_cast<void*>(bytes));
    kept_windows_ = static_cast<Kept*>(static_cast<void*>(bytes + n * sizeof(IndexedValue)));
    gathered_ = static_cast<std::uint32_t*>(static_cast<void*>(bytes + n * (sizeof(IndexedValue) + sizeof(Kept))));
}

LargestWindows::LargestWindows(LargestWindows&& other) noexcept
    : sample_(other.sample_),
      half_width_(other.half_width_),
      isa_(other.isa_),
      order_(other.order_),
      block_(other.block_),
      entries_(other.entries_),
      kept_windows_(other.kept_windows_),
      gathered_(other.gathered_),
      kept_(other.kept_),
      members_(other.members_) {
    other.block_ = nullptr;
}

LargestWindows::~LargestWindows() { std::free(block_); }

std::optional<LargestWindows> LargestWindows::find(Sample sample, double half_width, SameWindow same,
                                                   InstructionSet isa, MemberOrder order,
                                                   Reallocate reallocate) noexcept {
    const std::size_t n = sample.size();
    if (n == 0 || n > std::numeric_limits<std::size_t>::max() / bytes_per_value) return std::nullopt;
    void* block = reallocate(nullptr, n * bytes_per_value);
    if (block == nullptr) return std::nullopt;
    std::optional<LargestWindows> windows(LargestWindows(sample, half_width, isa, order, block));
    windows->count_and_keep(same, reallocate);
    return windows;
}

void LargestWindows::count_and_keep(SameWindow same, Reallocate reallocate) noexcept {
    std::size_t size = 0;
    for (std::size_t i = 0; i < sample_.size(); ++i) {
        const double v = sample_[i];
        if (v == v) entries_[size++] = IndexedValue{v, static_cast<std::uint32_t>(i)};
    }
    sort_by_value(std::span<IndexedValue>(entries_, size), reallocate);

    std::int64_t largest = 0;
    for_each_run(entries_, size, half_width_, [&](SortedWindow w) { largest = std::max(largest, w.members()); });
    members_ = largest;
    if (largest == 0) return;

    // The windows of M members, keyed by their run (same members) or by the
    // first entry of their centre's equal values (same centre: equal values
    // are neighbours in the copy).
    std::size_t kept = 0;
    std::size_t equal_from = 0;
    for_each_run(entries_, size, half_width_, [&](SortedWindow window) {
        const std::size_t p = window.centre;
        if (p == 0 || !(entries_[p - 1].value == entries_[p].value)) equal_from = p;
        if (window.members() != largest) return;
        const std::size_t key = same == SameWindow::same_members ? window.first : equal_from;
        kept_windows_[kept++] =
            Kept{static_cast<std::uint32_t>(key), entries_[p].index, static_cast<std::uint32_t>(window.first)};
    });
    // The first in centre order of each key, then all of them in centre order.
    std::sort(kept_windows_, kept_windows_ + kept,
              [](const Kept& a, const Kept& b) { return a.key != b.key ? a.key < b.key : a.centre < b.centre; });
    const Kept* unique_end =
        std::unique(kept_windows_, kept_windows_ + kept, [](const Kept& a, const Kept& b) { return a.key == b.key; });
    kept_ = static_cast<std::size_t>(unique_end - kept_windows_);
    std::sort(kept_windows_, kept_windows_ + kept_, [](const Kept& a, const Kept& b) { return a.centre < b.centre; });
}

std::size_t LargestWindows::centre(std::size_t k) const noexcept { return kept_windows_[k].centre; }

template <typename Add>
void LargestWindows::for_each_member(std::size_t k, Add add) noexcept {
    const Kept& window = kept_windows_[k];
    const auto m = static_cast<std::size_t>(members_);
    for (std::size_t j = 0; j < m; ++j) gathered_[j] = entries_[window.first + j].index;
    std::sort(gathered_, gathered_ + m);
    for (std::size_t j = 0; j < m; ++j) add(sample_[gathered_[j]]);
}

namespace {

// Gathering costs about m (c + log2 m) and the scan about n, with the scan's
// comparisons several times cheaper than the sort's.
bool gather_pays(std::int64_t members, std::size_t n) noexcept {
    const auto m = static_cast<std::uint64_t>(members);
    return m * (32 + 10 * static_cast<std::uint64_t>(std::bit_width(m))) < n;
}

}  // namespace

bool LargestWindows::gathers() const noexcept {
    return order_ == MemberOrder::gathered ||
           (order_ == MemberOrder::automatic && gather_pays(members_, sample_.size()));
}

double LargestWindows::member_sum(std::size_t k) noexcept {
    if (!gathers()) {
        const Window window = Window::around(sample_[centre(k)], half_width_);
        return valdor::member_sum(sample_, window, isa_);
    }
    double sum = 0.0;
    for_each_member(k, [&](double v) { sum = sum + v; });
    return sum;
}

double LargestWindows::member_scatter(std::size_t k) noexcept {
    const double c = sample_[centre(k)];
    if (!gathers()) return valdor::member_scatter(sample_, Window::around(c, half_width_), c, isa_);
    double scatter = 0.0;
    for_each_member(k, [&](double v) { scatter = scatter + squared_distance(v, c); });
    return scatter;
}

}  // namespace valdor
