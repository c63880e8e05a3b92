// The rounding margin of the kernel bound, on sums built to round up as
// much as rounding to nearest allows: many equal terms whose every addition
// in a binade rounds up by nearly half a unit in the last place, additions
// that sit exactly on ties, and terms just above half a unit in the last
// place of a large running sum (each of which doubles in the sum). The bound
// of a bin must be at least the sum kernel_density forms, in index order, at
// each member, for ascending samples (the margin charged where rounding up
// can happen) and for the same values shuffled or mirrored (the margin of
// any order).
// Then large samples against the plain densities at the centres around the
// mode the search finds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_constants.hpp"
#include "kernel/kernel_search.hpp"
#include "reference/reference.hpp"
#include "support/bits.hpp"
#include "support/samples.hpp"

namespace {

using valdor::test::hex;

constexpr double factor = valdor::normal_density_factor;
constexpr double inf = std::numeric_limits<double>::infinity();

// One term of the kernel sum at `at`, by the operations of the reference.
double term(double v, double at, double h) {
    const double u = (v - at) / h;
    return std::exp((-(u * u)) * 0.5) * factor;
}

// The kernel sum at values[centre], in index order, as the reference forms
// it before its factor 1 / (h n).
double index_order_sum(const std::vector<double>& values, std::size_t centre, double h) {
    double sum = 0.0;
    for (const double v : values) sum = sum + term(v, values[centre], h);
    return sum;
}

// The same terms summed exactly enough to see the rounding of the plain sum:
// each addition split into its rounded sum and its exact error.
double accurate_sum(const std::vector<double>& values, std::size_t centre, double h) {
    double sum = 0.0;
    double errors = 0.0;
    for (const double v : values) {
        const double t = term(v, values[centre], h);
        const double next = sum + t;
        const double t_part = next - sum;
        errors = errors + ((sum - (next - t_part)) + (t - t_part));
        sum = next;
    }
    return sum + errors;
}

// Half a unit in the last place of the doubles in [2^e, 2^(e+1)).
double half_unit(int e) { return std::ldexp(1.0, e - 53); }

// The residue of t modulo a unit in the last place of binade e, in units of
// that half unit: in (1, 1 + 2^-4) every addition of t to a sum of that
// binade rounds up by nearly half a unit; exactly 1 is a tie.
double residue_in_half_units(double t, int e) {
    const double unit = std::ldexp(1.0, e - 52);
    return std::fmod(t, unit) / half_unit(e);
}

// The first value v = 0.3 + k 2^-20 (k = 0, 1, ...) whose term at 0 with
// bandwidth 1 has a residue in [low, high) half units in binade e.
double value_with_residue(int e, double low, double high) {
    for (int k = 0; k < (1 << 24); ++k) {
        const double v = 0.3 + std::ldexp(static_cast<double>(k), -20);
        const double r = residue_in_half_units(term(v, 0.0, 1.0), e);
        if (r >= low && r < high) return v;
    }
    return std::nan("");
}

// The largest value v > 0 whose term at 0 with bandwidth 1 is at least t,
// by bisection on the term, which decreases with v.
double value_with_term_at_least(double t) {
    double near = 0.0;
    double far = 12.0;
    for (int k = 0; k < 200; ++k) {
        const double middle = 0.5 * (near + far);
        if (term(middle, 0.0, 1.0) >= t) {
            near = middle;
        } else {
            far = middle;
        }
    }
    return near;
}

struct MarginCase {
    std::string name;
    std::vector<double> values;  // ascending
    // The rounding of the ascending sum at the target (index 0) that the
    // case is built to reach (checked, so that the case stays adversarial;
    // -inf for none), and what the margin charges for it at most.
    double least_rounding = 0.0;
    double charged = 0.0;
};

void PrintTo(const MarginCase& c, std::ostream* out) { *out << c.name; }

// 0 (the target), then `copies` values v whose equal terms fill binade e:
// each addition of that binade rounds by the residue of the term.
MarginCase equal_terms(const std::string& name, int e, double low, double high, double least) {
    MarginCase c;
    c.name = name;
    const double v = value_with_residue(e, low, high);
    const double t = term(v, 0.0, 1.0);
    const auto copies = static_cast<std::size_t>((std::ldexp(0.999, e + 1) - factor) / t);
    c.values.assign(copies + 1, v);
    c.values[0] = 0.0;
    // The additions while the sum is in binade e.
    const double in_binade = (std::ldexp(0.999, e + 1) - std::ldexp(1.0, e)) / t;
    c.least_rounding = least == -inf ? -inf : least * in_binade * half_unit(e);
    c.charged = static_cast<double>(copies + 1) * half_unit(e);
    return c;
}

// `cluster` values at 0 (the target among them) bring the sum into binade
// e; then `far` values whose term is just above half a unit of that binade:
// each addition rounds up to a whole unit, twice its term.
MarginCase half_unit_terms(const std::string& name, int e, std::size_t cluster, std::size_t far) {
    MarginCase c;
    c.name = name;
    const double v = value_with_term_at_least(half_unit(e) * (1.0 + 0x1p-12));
    c.values.assign(cluster, 0.0);
    c.values.insert(c.values.end(), far, v);
    c.least_rounding = 0.9 * static_cast<double>(far) * half_unit(e);
    c.charged = static_cast<double>(cluster + far) * half_unit(e);
    return c;
}

std::vector<MarginCase> margin_cases() {
    return {
        // Every addition of binade 18 rounds up by more than 15/16 of half a unit.
        equal_terms("rounding_up_throughout", 18, 1.0, 1.0625, 0.9),
        // Every addition of binade 14 is a tie, rounded to even.
        equal_terms("ties_throughout", 14, 1.0, 1.0 + 0x1p-40, -inf),
        // Rounding up by nearly half a unit in a small binade, where the
        // exponent of the sum changes often.
        equal_terms("rounding_up_small_sum", 6, 1.0, 1.0625, -inf),
        half_unit_terms("terms_at_half_an_ulp", 16, 170'000, 700'000),
    };
}

class KernelMargin : public ::testing::TestWithParam<MarginCase> {};

TEST_P(KernelMargin, TheCaseRoundsAsBuilt) {
    const MarginCase& c = GetParam();
    ASSERT_FALSE(std::isnan(c.values.back()));
    // The reference's density is the sum checked below, times 1 / (h n).
    const double n = static_cast<double>(c.values.size());
    EXPECT_TRUE(valdor::test::same_bits(valdor::reference::kernel(c.values.data(), static_cast<int>(n), 1.0, 0),
                                        (1.0 / (1.0 * n)) * index_order_sum(c.values, 0, 1.0)));
    const double rounding = index_order_sum(c.values, 0, 1.0) - accurate_sum(c.values, 0, 1.0);
    EXPECT_GE(rounding, c.least_rounding) << "the sum no longer rounds up as the case needs";
    EXPECT_LE(rounding, c.charged);
}

// The case's values in the orders the bound must hold for: ascending (the
// margin charged where an addition can round up), shuffled, and mirrored:
// every second value other than the target's negated (the target is 0, so
// its terms keep their bits), which leaves the target's sum as the
// ascending order forms it, nearest terms first, but makes the sample
// unordered, so that the margin of any order must cover a sum that rounds
// up in nearly every addition of its largest binade.
enum class Order { ascending, shuffled, mirrored };

std::vector<double> in_order(const std::vector<double>& values, Order order) {
    if (order == Order::shuffled) return valdor::test::shuffled(values, 61);
    std::vector<double> ordered = values;
    if (order == Order::mirrored) {
        for (std::size_t k = 1; k < ordered.size(); k += 2) {
            if (ordered[k] != ordered[0]) ordered[k] = -ordered[k];
        }
    }
    return ordered;
}

const char* name_of(Order order) {
    switch (order) {
        case Order::ascending: return "ascending";
        case Order::shuffled: return "shuffled";
        case Order::mirrored: return "mirrored";
    }
    return "";
}

// Every bin's bound against the sum at its first and last members, at the
// widths the search uses, in each order.
TEST_P(KernelMargin, NoSumExceedsTheBoundOfItsBin) {
    const MarginCase& c = GetParam();
    for (const Order sample_order : {Order::ascending, Order::shuffled, Order::mirrored}) {
        const std::vector<double> values = in_order(c.values, sample_order);
        const bool ascending = valdor::is_ascending(valdor::Sample(values.data(), values.size()));
        ASSERT_EQ(sample_order == Order::ascending, ascending) << name_of(sample_order);
        std::vector<valdor::Member> members;
        for (std::size_t i = 0; i < values.size(); ++i) members.push_back({values[i], static_cast<std::uint32_t>(i)});
        std::sort(members.begin(), members.end(), [](const valdor::Member& a, const valdor::Member& b) {
            return a.value < b.value || (a.value == b.value && a.index < b.index);
        });
        const valdor::TermOrder order = ascending ? valdor::TermOrder::ascending : valdor::TermOrder::any;
        for (const double width : {0.25, 0x1p-10, 0x1p-24}) {
            valdor::ScratchBuffer<valdor::Bin> bins;
            valdor::ScratchBuffer<valdor::BinMoments> moments;
            ASSERT_TRUE(valdor::split_into_bins(members, 0, members.size(), 1.0, width, true, bins, moments));
            for (std::size_t b = 0; b < bins.size(); ++b) {
                for (const bool fourth_order : {false, true}) {
                    const double bound =
                        fourth_order ? valdor::bound_sum(bins.span(), moments.span(), b, 1.0, members.size(),
                                                         values.size(), order)
                                     : valdor::bound_sum(bins.span(), b, 1.0, members.size(), values.size(), order);
                    for (const std::size_t m : {bins[b].begin, bins[b].end - 1}) {
                        const double sum = index_order_sum(values, members[m].index, 1.0);
                        ASSERT_LE(sum, bound)
                            << name_of(sample_order) << ", width " << width << ", value " << hex(members[m].value)
                            << (fourth_order ? ", fourth order" : ", second order") << ": sum " << hex(sum)
                            << " above the bound by " << (sum - bound) / sum << " of it";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, KernelMargin, ::testing::ValuesIn(margin_cases()),
                         [](const ::testing::TestParamInfo<MarginCase>& p) { return p.param.name; });

// Large samples: the search's mode against the plain densities of the values
// around it (those whose densities are closest to the largest, where a margin
// too thin would rule out the true mode). The first of equal densities wins.
TEST(KernelMarginLarge, NoValueNearTheFoundModeBeatsIt) {
    struct Large {
        const char* name;
        std::vector<double> values;
    };
    std::vector<double> normal = valdor::test::sorted(valdor::test::normal_values(1'000'000, 71));
    std::vector<double> mixture = valdor::test::mixture_values(1'000'000, 72);
    std::vector<double> mixture_sorted = valdor::test::sorted(mixture);
    const Large samples[] = {
        {"normal_ascending", normal}, {"mixture_shuffled", mixture}, {"mixture_ascending", mixture_sorted}};
    for (const Large& s : samples) {
        const std::vector<double>& v = s.values;
        const int n = static_cast<int>(v.size());
        const std::vector<double> ascending = valdor::test::sorted(v);
        const double h = valdor::reference::smoothPar(ascending.data(), n);
        const valdor::Sample sample(v.data(), v.size());
        std::size_t found = v.size();
        ASSERT_TRUE(valdor::densest_index_by_bounds(sample, h, valdor::is_ascending(sample),
                                                    valdor::BoundedSearch::when_cheaper, found))
            << s.name;
        ASSERT_LT(found, v.size());
        const double best = valdor::reference::kernel(v.data(), n, h, static_cast<int>(found));
        // The 16 values nearest the mode on either side, by value.
        const auto at = std::lower_bound(ascending.begin(), ascending.end(), v[found]) - ascending.begin();
        for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, at - 16); k < std::min<std::ptrdiff_t>(n, at + 17); ++k) {
            const double x = ascending[static_cast<std::size_t>(k)];
            const auto index = static_cast<int>(std::find(v.begin(), v.end(), x) - v.begin());
            const double density = valdor::reference::kernel(v.data(), n, h, index);
            EXPECT_TRUE(density < best || (density == best && static_cast<std::size_t>(index) >= found))
                << s.name << ": " << hex(x) << " (index " << index << ") has density " << hex(density)
                << ", the found mode " << hex(v[found]) << " (index " << found << ") " << hex(best);
        }
    }
}

}  // namespace
