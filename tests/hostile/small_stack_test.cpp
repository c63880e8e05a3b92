// distestim uses no working storage: it forms each squared distance again
// rather than keep it, so a sample of any size needs no more stack than a
// few locals; kernestim's bounded search keeps its sorted copy of the sample
// and its bins on the heap. A thread with a 64 KiB stack (or the smallest
// the platform allows, where that is more: 128 KiB on aarch64) runs
// distestim on 20,000 values, where an array sized by the count on the
// stack would take 160 KB, and kernestim on 3,000 (its copy alone would take
// 48 KB), in a child process so that a stack overflow is reported as a
// failure.

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile/guarded.hpp"
#include "support/agreement.hpp"
#include "support/generators.hpp"

namespace {

using valdor::test::Entry;

// One entry's call, made by the thread with the small stack.
struct Job {
    Entry entry;
    const double* values;
    int count;
    double bandwidth;
    valdor::test::Outcome outcome;
};

void* estimate(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    job.outcome =
        valdor::test::call(valdor::test::library_entries, job.entry, job.values, job.count, {job.bandwidth, 0, 0});
    return nullptr;
}

// The entry on `values` with `bandwidth` (0: its automatic width or
// bandwidth), on a small stack: what differs from the reference, or why it
// could not run. The reference runs on this thread meanwhile.
std::string on_a_small_stack(Entry entry, const std::vector<double>& values, double bandwidth) {
    return valdor::test::in_child([&]() -> std::string {
        const int count = static_cast<int>(values.size());
        Job job{entry, values.data(), count, bandwidth, {}};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        const std::size_t stack = std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(PTHREAD_STACK_MIN));
        if (pthread_attr_setstacksize(&attributes, stack) != 0)
            return "cannot ask for a stack of " + std::to_string(stack);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, estimate, &job) != 0) return "cannot start the thread";
        const valdor::test::Outcome expected =
            valdor::test::call(valdor::test::reference_entries, entry, values.data(), count, {bandwidth, 0, 0});
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        return valdor::test::difference(entry, job.outcome, expected);
    });
}

// `count` roughly normal values from `seed`, in the order drawn.
std::vector<double> bell_values(int count, std::uint64_t seed) {
    valdor::test::Random random(seed);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values) v = valdor::test::bell(random);
    return values;
}

std::vector<double> sorted_bell_values(int count) {
    std::vector<double> values = bell_values(count, 64);
    valdor::test::sort_ascending(values);
    return values;
}

TEST(SmallStack, WeightedWindowOf20000ValuesOnA64KiBStack) {
    const std::string problem = on_a_small_stack(Entry::distestim, sorted_bell_values(20000), 0.0);
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST(SmallStack, KernelModeOf3000ValuesOnA64KiBStack) {
    const std::string problem = on_a_small_stack(Entry::kernestim, sorted_bell_values(3000), 0.0);
    EXPECT_TRUE(problem.empty()) << problem;
}

// A sample out of order is counted through a sorted copy on the heap, and
// sorted there (the sort's recursion is O(log n) deep): both estimators on
// 5,000 shuffled values with a given width (160 KB of scratch), on the same
// small stack.
TEST(SmallStack, WindowEstimatorsOn5000ShuffledValuesOnA64KiBStack) {
    const std::vector<double> values = bell_values(5000, 65);
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        const std::string problem = on_a_small_stack(entry, values, 0.05);
        EXPECT_TRUE(problem.empty()) << valdor::test::entry_name(entry) << ": " << problem;
    }
}

}  // namespace
