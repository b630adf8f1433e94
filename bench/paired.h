#pragma once

// Paired comparisons for the benchmarks. Each run measures both sides once, in an
// order drawn per run from a fixed seed, so that a change of the machine's load
// during the series weighs on both alike; the figure is the median of the runs'
// ratios, with a distribution-free 95 % interval for it: the order statistics of the
// ratios that a binomial(n, 1/2) count of ratios below the true median keeps between
// them with at least 95 % probability.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace paired {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    if (n == 0) return NAN;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Interval {
    double median = NAN;
    double low = NAN;
    double high = NAN;
    int runs = 0;
    bool exact = false;  // false: too few runs for 95 %, the range is shown instead
};

// The median of the ratios and its interval [r(k), r(n+1-k)], k the largest with
// P(X < k) <= 2.5 % for X ~ binomial(n, 1/2).
inline Interval medianInterval(std::vector<double> ratios) {
    std::ranges::sort(ratios);
    const int n = int(ratios.size());
    Interval result;
    result.runs = n;
    if (n == 0) return result;
    result.median = median(ratios);
    double below = 0;  // P(X < k)
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const double p = std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) -
                                  n * std::log(2.0));
        if (below + p > 0.025) break;
        below += p;
        k = i + 1;
    }
    result.exact = k >= 1;
    const int index = std::max(k, 1) - 1;
    result.low = ratios[std::size_t(index)];
    result.high = ratios[std::size_t(n - 1 - index)];
    return result;
}

// "1.034 [1.012, 1.051]", or the range, marked, when the runs are too few.
inline void print(const Interval& interval) {
    std::printf("%6.3f %s%.3f, %.3f]", interval.median, interval.exact ? "[" : "range [", interval.low,
                interval.high);
}

// Alternates two measurements: each call of run measures a and b once each (functions
// returning their own time), a first or b first as a coin of a fixed seed says.
class Alternation {
public:
    explicit Alternation(unsigned seed = 1) : random_(seed) {}

    template <typename A, typename B>
    void run(A&& a, B&& b) {
        double ta = 0, tb = 0;
        if (coin_(random_)) {
            ta = a();
            tb = b();
        } else {
            tb = b();
            ta = a();
        }
        first.push_back(ta);
        second.push_back(tb);
        ratios.push_back(ta / tb);
    }

    std::vector<double> first, second, ratios;

private:
    std::mt19937 random_;
    std::bernoulli_distribution coin_{0.5};
};

}  // namespace paired
