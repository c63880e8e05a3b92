// How tight kernestim's bin bounds are on a near-regular sample: a grid
// k + U(-1/2, 1/2) 1e-3 (the kernel search benchmark's jittered_grid) with
// the automatic bandwidth. Prints, from every density computed by
// kernel_density:
// - the relative spread (max - min) / max of the interior densities (values
//   more than 8 bandwidths from either end);
// - how many values lie within a relative distance eps of the largest
//   density: the values a bound of relative slack eps cannot rule out;
// and, for each level of bins (width 0.25 2^-k bandwidths, every member
// split), over the interior bins: the values a bin holds, the ratio
// (bin bound - best density) / best density (smallest and median), the
// bound's slack over the bin's own largest density, and that slack against
// the target's half width squared and against the width cubed.
//
// Last, for a few interior targets per level, an estimate of the slack that
// an expansion to order q - 1 with a rigorous remainder of even order q
// would keep even with the target's offset carried exactly: over every bin
// of the window, (sup K^(q) over the bin's reach - K^(q) at its centre)
// times sum (|o - centre| + rho)^q / q!, relative to the target's kernel sum
// (q = 2 is the second-order expansion, q = 4 the fourth, q = 6 the next). An estimate for
// figures (the sup is sampled), not a bound.
//
//   valdor_grid_bound_figures [n=30000] [deepest_level=8] [jitter=1e-3]
// A jitter of 0 gives the evenly spaced sample 0, 1, ..., n - 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/kernel_bound.hpp"
#include "kernel/kernel_density.hpp"
#include "support/random.hpp"
#include "valdor.h"

namespace {

// The Hermite polynomial He_q (q even): K^(q)(t) = He_q(t) exp(-t^2 / 2).
double hermite(int q, double t) {
    const double t2 = t * t;
    if (q == 2) return t2 - 1.0;
    if (q == 4) return (t2 - 6.0) * t2 + 3.0;
    return ((t2 - 15.0) * t2 + 45.0) * t2 - 15.0;
}

double derivative(int q, double t) { return hermite(q, t) * std::exp(-t * t * 0.5); }

double factorial(int q) { return q == 2 ? 2.0 : q == 4 ? 24.0 : 720.0; }

// The estimated slack of an order q remainder for target bins[target].
double remainder_excess(const std::vector<valdor::Member>& members, std::span<const valdor::Bin> bins,
                        std::size_t target, double h, int q) {
    const valdor::Bin& t = bins[target];
    const double rho = t.span * 0.5;
    double excess = 0.0;
    double level = 0.0;
    for (const valdor::Bin& b : bins) {
        const double tau = (b.first - t.first) / h + b.centre - rho;
        if (std::fabs(tau) > 13.0) continue;
        const double r = std::max(std::fabs(b.centre), std::fabs(b.span - b.centre)) + rho;
        double moment = 0.0;
        for (std::size_t j = b.begin; j < b.end; ++j) {
            const double o = (members[j].value - b.first) / h;
            moment += std::pow(std::fabs(o - b.centre) + rho, q);
        }
        double sup = -INFINITY;
        for (int k = 0; k <= 64; ++k) sup = std::max(sup, derivative(q, tau - r + 2.0 * r * k / 64.0));
        excess += (sup - derivative(q, tau)) * moment / factorial(q);
        level += static_cast<double>(b.end - b.begin) * std::exp(-tau * tau * 0.5);
    }
    return excess / level;
}

std::vector<double> jittered_grid(std::size_t n, double jitter) {
    valdor::test::Random random(0x5eed'4e55u + n);
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<double>(k) + (random.unit() - 0.5) * jitter;
    std::sort(v.begin(), v.end());
    return v;
}

double quantile_of(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 30'000;
    const int deepest = argc > 2 ? std::atoi(argv[2]) : 8;
    const double jitter = argc > 3 ? std::strtod(argv[3], nullptr) : 1e-3;
    const bool fourth_order = !(argc > 4 && std::strcmp(argv[4], "second") == 0);
    const std::vector<double> v = jittered_grid(n, jitter);
    const std::span<const double> sample(v);
    const double h = smoothPar(v.data(), static_cast<int>(n));
    std::vector<double> density(n);
    for (std::size_t i = 0; i < n; ++i) density[i] = valdor::kernel_density(sample, h, i, true);
    const std::size_t best_at =
        static_cast<std::size_t>(std::max_element(density.begin(), density.end()) - density.begin());
    const double best = density[best_at];
    const auto interior = [&](double x) { return x - v.front() > 8.0 * h && v.back() - x > 8.0 * h; };
    double low = best;
    double high = 0.0;
    std::size_t interior_count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!interior(v[i])) continue;
        ++interior_count;
        low = std::min(low, density[i]);
        high = std::max(high, density[i]);
    }
    std::printf(
        "n %zu, bandwidth %.6g (%.4g values per bandwidth), best density %.17g at value %.6g (%.2f bandwidths "
        "from the lower end)\n",
        n, h, h, best, v[best_at], (v[best_at] - v.front()) / h);
    std::printf("interior (more than 8 bandwidths from either end): %zu values, spread (max - min) / max = %.3g\n",
                interior_count, (high - low) / high);
    std::printf("\nvalues within eps of the best density (what a bound of relative slack eps leaves):\n");
    std::printf("%10s %10s %14s\n", "eps", "values", "width (bw)");
    for (double eps = 1e-16; eps < 2e-8; eps *= 10.0) {
        std::size_t within = 0;
        double first = INFINITY;
        double last = -INFINITY;
        for (std::size_t i = 0; i < n; ++i) {
            if ((best - density[i]) / best <= eps) {
                ++within;
                first = std::min(first, v[i]);
                last = std::max(last, v[i]);
            }
        }
        std::printf("%10.0e %10zu %14.4g\n", eps, within, (last - first) / h);
    }

    std::vector<valdor::Member> members(n);
    for (std::size_t i = 0; i < n; ++i) members[i] = {v[i], static_cast<std::uint32_t>(i)};
    const double scale = 1.0 / (h * static_cast<double>(n));
    std::printf("\nlevel bins of width w bandwidths, interior bins only (ratios relative to the best density):\n");
    std::printf("%5s %10s %8s %8s %12s %12s %12s %12s %12s %10s %10s\n", "level", "w", "values", "bins", "min(b-best)",
                "med(b-best)", "ruled_out", "med slack", "best slack", "slack/rho2", "slack/w3");
    double width = 0.25;
    for (int level = 0; level <= deepest; ++level, width *= 0.5) {
        valdor::ScratchBuffer<valdor::Bin> bins(std::realloc);
        valdor::ScratchBuffer<valdor::BinMoments> moments;
        if (!valdor::split_into_bins(members, 0, n, h, width, true, bins, moments)) return 1;
        std::vector<double> above;
        std::vector<double> slack;
        std::vector<double> per_rho2;
        std::vector<double> per_w3;
        std::size_t counted = 0;
        std::size_t ruled = 0;
        std::size_t values = 0;
        double best_bin_slack = NAN;
        for (std::size_t b = 0; b < bins.size(); ++b) {
            const valdor::Bin& bin = bins[b];
            if (!interior(bin.first) || !interior(bin.last)) continue;
            const double bound =
                scale * (fourth_order
                             ? valdor::bound_sum(bins.span(), moments.span(), b, h, n, n, valdor::TermOrder::ascending)
                             : valdor::bound_sum(bins.span(), b, h, n, n, valdor::TermOrder::ascending));
            double own = 0.0;
            for (std::size_t at = bin.begin; at < bin.end; ++at) own = std::max(own, density[at]);
            ++counted;
            values += bin.end - bin.begin;
            if (bound < best) ++ruled;
            above.push_back((bound - best) / best);
            const double s = (bound - own) / best;
            slack.push_back(s);
            const double rho = bin.span * 0.5;
            if (rho > 0.0) per_rho2.push_back(s / (rho * rho));
            per_w3.push_back(s / (width * width * width));
            if (best_at >= bin.begin && best_at < bin.end) best_bin_slack = s;
        }
        std::printf("%5d %10.4g %8.3g %8zu %12.3g %12.3g %12zu %12.3g %12.3g %10.3g %10.3g\n", level, width,
                    static_cast<double>(values) / static_cast<double>(counted), counted,
                    *std::min_element(above.begin(), above.end()), quantile_of(above, 0.5), ruled,
                    quantile_of(slack, 0.5), best_bin_slack, quantile_of(per_rho2, 0.5), quantile_of(per_w3, 0.5));
        std::fflush(stdout);
    }
    std::printf(
        "\nestimated slack kept by an expansion with a remainder of order q (median over 16 interior "
        "targets):\n");
    std::printf("%5s %10s %8s %12s %12s %12s\n", "level", "w", "values", "q = 2", "q = 4", "q = 6");
    width = 0.25;
    for (int level = 0; level <= deepest; ++level, width *= 0.5) {
        valdor::ScratchBuffer<valdor::Bin> bins(std::realloc);
        valdor::ScratchBuffer<valdor::BinMoments> moments;
        if (!valdor::split_into_bins(members, 0, n, h, width, true, bins, moments)) return 1;
        std::vector<std::size_t> targets;
        for (std::size_t b = 0; b < bins.size(); ++b) {
            if (interior(bins[b].first) && interior(bins[b].last)) targets.push_back(b);
        }
        std::vector<double> excess[3];
        for (int k = 0; k < 16; ++k) {
            const std::size_t target = targets[targets.size() * static_cast<std::size_t>(k) / 16];
            for (int q = 2; q <= 6; q += 2) {
                excess[q / 2 - 1].push_back(remainder_excess(members, bins.span(), target, h, q));
            }
        }
        std::printf("%5d %10.4g %8.3g %12.3g %12.3g %12.3g\n", level, width,
                    static_cast<double>(n) / static_cast<double>(bins.size()), quantile_of(excess[0], 0.5),
                    quantile_of(excess[1], 0.5), quantile_of(excess[2], 0.5));
        std::fflush(stdout);
    }
    return 0;
}
