#include "mode/kernel_density.hpp"

#include <cmath>
#include <limits>

#include "valdor.h"

namespace valdor {
namespace {

// The factor every term is multiplied by. It is deliberately this value, not
// the double nearest to 1 / sqrt(2 pi) (0.3989422804014327): results are
// defined with it to the last bit.
constexpr double normal_density_factor = 0.39894228037538715;

}  // namespace

double kernel_density(Sample sample, double bandwidth, std::size_t center) noexcept {
    const double at = sample[center];
    double sum = 0.0;
    for (const double v : sample) {
        const double u = (v - at) / bandwidth;
        const double exponent = (-(u * u)) * 0.5;
        sum = sum + std::exp(exponent) * normal_density_factor;
    }
    // 1 / (h n) times the sum, not the sum divided by h n: the two round
    // differently.
    return (1.0 / (bandwidth * as_double(sample.size()))) * sum;
}

}  // namespace valdor

extern "C" double kernel(const double* values, int count, double bandwidth, int center) {
    if (count <= 0 || center < 0 || center >= count) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return valdor::kernel_density(valdor::sample_of(values, count), bandwidth,
                                  static_cast<std::size_t>(center));
}
