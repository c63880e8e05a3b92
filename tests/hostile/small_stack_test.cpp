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
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile/guarded.hpp"
#include "support/agreement.hpp"
#include "support/generators.hpp"

namespace {

using valdor::test::Entry;

struct Job {
    Entry entry;
    const double* values;
    int count;
    double bandwidth;
    double mode;
};

void* estimate(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    if (job.entry == Entry::kernestim) {
        kernestim(job.values, &job.count, &job.bandwidth, &job.mode);
    } else {
        distestim(job.values, &job.count, &job.bandwidth, &job.mode);
    }
    return nullptr;
}

// The entry on `count` sorted values with its automatic width or bandwidth,
// on a small stack: what differs from the reference, or why it could not run.
std::string on_a_small_stack(Entry entry, int count) {
    valdor::test::Random random(64);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values) v = valdor::test::bell(random);
    valdor::test::sort_ascending(values);

    // The automatic width; the reference runs on this thread meanwhile.
    return valdor::test::in_child([&]() -> std::string {
        Job job{entry, values.data(), count, 0.0, valdor::test::unwritten()};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        const std::size_t stack = std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(PTHREAD_STACK_MIN));
        if (pthread_attr_setstacksize(&attributes, stack) != 0) return "cannot ask for a stack of " + std::to_string(stack);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, estimate, &job) != 0) return "cannot start the thread";
        const valdor::test::Outcome expected =
            valdor::test::call(valdor::test::reference_entries, entry, values.data(), count, {0.0, 0, 0});
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        valdor::test::Outcome actual = expected;
        actual.bandwidth = job.bandwidth;
        actual.mode = job.mode;
        return valdor::test::difference(entry, actual, expected);
    });
}

TEST(SmallStack, WeightedWindowOf20000ValuesOnA64KiBStack) {
    const std::string problem = on_a_small_stack(Entry::distestim, 20000);
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST(SmallStack, KernelModeOf3000ValuesOnA64KiBStack) {
    const std::string problem = on_a_small_stack(Entry::kernestim, 3000);
    EXPECT_TRUE(problem.empty()) << problem;
}

// A sample out of order is counted through a sorted copy on the heap, and
// sorted there (the sort's recursion is O(log n) deep): both estimators on
// 5,000 shuffled values with a given width (160 KB of scratch), on the same
// small stack.
struct Estimate {
    void (*estimator)(const double*, const int*, double*, double*);
    const double* values;
    int count;
    double bandwidth;
    double mode;
};

void* estimate_with(void* argument) {
    Estimate& job = *static_cast<Estimate*>(argument);
    job.estimator(job.values, &job.count, &job.bandwidth, &job.mode);
    return nullptr;
}

TEST(SmallStack, WindowEstimatorsOn5000ShuffledValuesOnA64KiBStack) {
    valdor::test::Random random(65);
    std::vector<double> values(5000);
    for (double& v : values) v = valdor::test::bell(random);
    const int count = static_cast<int>(values.size());
    for (const Entry entry : {Entry::histestim, Entry::distestim}) {
        const std::string problem = valdor::test::in_child([&]() -> std::string {
            Estimate job{entry == Entry::histestim ? histestim : distestim, values.data(), count, 0.05,
                         valdor::test::unwritten()};
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            const std::size_t stack =
                std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(PTHREAD_STACK_MIN));
            if (pthread_attr_setstacksize(&attributes, stack) != 0) return "cannot ask for a small stack";
            pthread_t thread;
            if (pthread_create(&thread, &attributes, estimate_with, &job) != 0) return "cannot start the thread";
            const valdor::test::Outcome expected =
                valdor::test::call(valdor::test::reference_entries, entry, values.data(), count, {0.05, 0, 0});
            pthread_join(thread, nullptr);
            pthread_attr_destroy(&attributes);
            valdor::test::Outcome actual = expected;
            actual.bandwidth = job.bandwidth;
            actual.mode = job.mode;
            return valdor::test::difference(entry, actual, expected);
        });
        EXPECT_TRUE(problem.empty()) << valdor::test::entry_name(entry) << ": " << problem;
    }
}

}  // namespace
