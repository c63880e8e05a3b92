#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/indexed_value.hpp"
#include "base/instruction_set.hpp"
#include "base/sample.hpp"
#include "base/scratch_buffer.hpp"
#include "window/window.hpp"
#include "window/window_scan.hpp"

namespace valdor {

// Only the windows of the largest member count decide a window estimate.
//
// Both estimators visit the centres in index order and keep a best count
// that only grows. Let M be the largest member count of any window. Before
// the first window with M members, the best count is below M; that window
// has more members than the best count, so it is selected unconditionally:
// histestim stores its candidate, distestim its candidate and scatter, and
// neither reads anything left by an earlier window (histestim's tie reads
// the estimate only at a tie, distestim's best scatter only at a tie). After
// it the best count is M, no window has more, and a window with fewer is
// passed over. So the result is that of the windows with M members alone, in
// centre order; every other window may be skipped without forming a sum.
// With M = 0 no window has a member and the estimate is not written. This
// is a statement about counts only, which have no rounding, so it holds for
// every sample, NaNs and infinities included, and every half-width.

// Which windows of M members may be dropped as repeats of an earlier one.
// - same_members (histestim): a window whose members are the members of an
//   earlier window of M members has the same sum and candidate. It cannot
//   change the estimate: D(x), the deviation sum formed as the tie defines
//   it, is one fixed double for each point x, and the estimate is replaced
//   only when its D is strictly greater than the candidate's, so the D of
//   the estimate never grows. If the earlier offer of the candidate a won,
//   the estimate is now a (equal: no change) or has D below D(a); if it
//   lost, D(a) >= D(estimate then) >= D(estimate now). Where a NaN enters:
//   a candidate of NaN D never wins, and an estimate of NaN D is never
//   replaced by a tie, so the comparison lost before is lost again.
// - same_centre (distestim): a window whose centre compares equal to an
//   earlier centre of M members (-0.0 and +0.0 do) has the same bounds as
//   far as comparisons go, the same members, the same squared distances
//   ((v - -0.0) and (v - +0.0) differ at most in the sign of a zero) and so
//   the same scatter S. The best scatter never grows (it is replaced only by
//   a strictly smaller one), so by the argument above, NaN included, the
//   repeat is never selected.
enum class SameWindow { same_members, same_centre };

// Whether `later` repeats `earlier` in the sense of SameWindow.
inline bool repeats(Sample sample, SameWindow same, SortedWindow earlier, SortedWindow later) noexcept {
    return earlier.first == later.first && earlier.last == later.last &&
           (same == SameWindow::same_members || sample[earlier.centre] == sample[later.centre]);
}

// Calls visit(window) for every window of M members of an ascending sample
// with a finite half-width, in centre order, but a repeat of the window
// before it. On such a sample the run of a window only moves forward, so
// a repeat of any earlier window repeats the one before it.
//
// One slide of SortedRuns holds the windows of the running best count in a
// small buffer on the stack, emptied whenever the count grows; at the end
// they are the windows of M members. When more windows than the buffer holds
// tie, the slide goes on for M alone and a second slide visits the windows
// of M members. Either way the windows below M cost no sum, and a sample
// with few ties costs a single slide, as before.
template <typename Visit>
void for_each_largest_window(Sample sample, double half_width, SameWindow same, Visit visit) noexcept {
    constexpr std::size_t capacity = 64;
    SortedWindow held[capacity];
    std::size_t size = 0;
    bool overflowed = false;
    std::int64_t best = 0;
    SortedRuns runs(sample);
    for (std::size_t i = 0; i < sample.size(); ++i) {
        runs.advance(Window::around(sample[i], half_width));
        const std::int64_t members = runs.members();
        if (members == 0 || members < best) continue;
        if (members > best) {
            best = members;
            size = 0;
            overflowed = false;
        } else if (overflowed) {
            continue;
        }
        const SortedWindow window = runs.window(i);
        if (size > 0 && repeats(sample, same, held[size - 1], window)) continue;
        if (size == capacity) {
            overflowed = true;
            continue;
        }
        held[size++] = window;
    }
    if (!overflowed) {
        for (std::size_t k = 0; k < size; ++k) visit(held[k]);
        return;
    }
    SortedRuns again(sample);
    bool visited = false;
    SortedWindow previous{0, 0, 0};
    for (std::size_t i = 0; i < sample.size(); ++i) {
        again.advance(Window::around(sample[i], half_width));
        if (again.members() != best) continue;
        const SortedWindow window = again.window(i);
        if (visited && repeats(sample, same, previous, window)) continue;
        visit(window);
        previous = window;
        visited = true;
    }
}

// How the members of one window are visited in ascending index order:
// gathered from the sorted copy and their indices sorted (O(m log m)), or
// found by a scan of the whole sample (O(n)). Both visit the same values in
// the same order, so every sum is the same double; automatic picks the
// cheaper.
enum class MemberOrder { automatic, gathered, scanned };

// The windows of M members of a sample in any order, found through a sorted
// copy of its values (see largest_windows.cpp for why the counts of the copy
// are the counts of the estimators). Every repeat in the sense of SameWindow
// is dropped, and the rest are kept in centre order. The copy is scratch
// from the heap, one block for the call; without it, find() gives nothing
// and the caller takes the whole-sample scans, which give the same result.
// Sorting the copy takes scratch of its own from the same allocator, and
// without it sorts by comparison, to the same order.
class LargestWindows {
public:
    static std::optional<LargestWindows> find(Sample sample, double half_width, SameWindow same, InstructionSet isa,
                                              MemberOrder order = MemberOrder::automatic,
                                              Reallocate reallocate = std::realloc) noexcept;

    LargestWindows(LargestWindows&& other) noexcept;
    LargestWindows(const LargestWindows&) = delete;
    LargestWindows& operator=(const LargestWindows&) = delete;
    LargestWindows& operator=(LargestWindows&&) = delete;
    ~LargestWindows();

    // M, the member count of every window kept; 0 when no window has a
    // member, and then no window is kept.
    std::int64_t members() const noexcept { return members_; }
    // The windows kept, k = 0 .. size() - 1, in ascending centre index.
    std::size_t size() const noexcept { return kept_; }
    std::size_t centre(std::size_t k) const noexcept;

    // The sum of the members of window k, from +0.0 in ascending index
    // order, and the sum of their (v - centre) * (v - centre), likewise.
    double member_sum(std::size_t k) noexcept;
    double member_scatter(std::size_t k) noexcept;

    struct Kept;

private:
    LargestWindows(Sample sample, double half_width, InstructionSet isa, MemberOrder order, void* block) noexcept;
    void count_and_keep(SameWindow same, Reallocate reallocate) noexcept;
    // Whether the members of a window are gathered from the copy rather than
    // scanned (MemberOrder); the same for every window kept.
    bool gathers() const noexcept;
    template <typename Add>
    void for_each_member(std::size_t k, Add add) noexcept;

    Sample sample_;
    double half_width_;
    InstructionSet isa_;
    MemberOrder order_;
    void* block_;
    IndexedValue* entries_ = nullptr;  // the values that are not NaN, with their indices, ascending
    Kept* kept_windows_ = nullptr;     // the windows kept, in centre order
    std::uint32_t* gathered_ = nullptr;
    std::size_t kept_ = 0;
    std::int64_t members_ = 0;
};

}  // namespace valdor
