#pragma once

namespace valdor {

// The factor every term of the kernel sum is multiplied by. It is
// deliberately this value, not the double nearest to 1 / sqrt(2 pi)
// (0.3989422804014327): results are defined with it to the last bit.
inline constexpr double normal_density_factor = 0.39894228037538715;

// max |K'''(t)| over all t, for K(t) = exp(-t^2 / 2): K''' = (3t - t^3) K,
// largest at t^2 = 3 - sqrt(6), where it is 1.3801190461... The curvature
// terms of the density bounds take it.
inline constexpr double kernel_third_derivative_bound = 1.3802;

// max |K^(5)(t)| over all t: K^(5) = -(t^5 - 10 t^3 + 15 t) K, an odd
// function whose derivative -(t^6 - 15 t^4 + 45 t^2 - 15) K vanishes at
// t^2 = 0.380327..., 3.568985... and 11.050687...; there |K^(5)| is
// 5.7830569..., 2.5221... and 0.3525..., and it tends to 0 as |t| grows.
// The fourth-order remainders of the density bounds take it.
inline constexpr double kernel_fifth_derivative_bound = 5.7831;

// The bandwidths, in magnitude, for which the kernel's two proofs hold: the
// term skip of kernel_density (h * h is a normal double, so its bound on the
// squared distance rounds as that proof says) and the density bounds of the
// bounded search (kernel_bound.cpp). With any other bandwidth every term is
// formed and every density computed. python/valdor/_kernel_search.py keeps a
// copy (SEARCHED_BANDWIDTHS), which its tests compare with these.
inline constexpr double smallest_proved_bandwidth = 0x1p-500;
inline constexpr double largest_proved_bandwidth = 0x1p500;

// size in [smallest_proved_bandwidth, largest_proved_bandwidth], by ordered
// comparisons: false for a NaN size, and for a negative one (callers pass
// the magnitude where the sign is allowed).
constexpr bool is_proved_bandwidth(double size) noexcept {
    return size >= smallest_proved_bandwidth && size <= largest_proved_bandwidth;
}

}  // namespace valdor
