#pragma once

#include <cstddef>
#include <limits>

#include "base/arithmetic.hpp"
#include "base/sample.hpp"

namespace valdor {

// The weights of a sample, one a value, read only: a null address stands for
// a weight of 1 on every value, without an array of ones.
class Weights {
public:
    Weights() = default;
    explicit Weights(const double* weights) noexcept : weights_(weights) {}
    double operator[](std::size_t j) const noexcept { return weights_ != nullptr ? weights_[j] : 1.0; }
    bool unit() const noexcept { return weights_ == nullptr; }

private:
    const double* weights_ = nullptr;
};

// What every weighted routine takes from the weights before it starts.
// total: their sum in index order from +0.0 (zero weights included: adding
// a zero leaves a sum >= +0.0 as it was). largest: the largest weight.
// valid: every weight is finite and not below zero (-0.0 is a zero weight).
struct WeightTotals {
    double total = 0.0;
    double largest = 0.0;
    bool valid = true;
};

inline WeightTotals weight_totals(Sample values, Weights weights) noexcept {
    WeightTotals totals;
    for (std::size_t j = 0; j < values.size(); ++j) {
        const double w = weights[j];
        if (!(w >= 0.0 && w <= std::numeric_limits<double>::max())) totals.valid = false;
        totals.total = totals.total + w;
        if (w > totals.largest) totals.largest = w;
    }
    return totals;
}

// A zero weight takes its value out of every density, bandwidth and search:
// its term is not formed (for a finite or infinite value fl(0 * term) is
// +0.0, which leaves the sum as it was, so only a NaN value with weight zero
// behaves differently from the literal product: it is out too).
inline bool takes_part(double weight) noexcept { return weight > 0.0; }

}  // namespace valdor
