#pragma once
// The least, middle and largest of a benchmark's runs.
#include <algorithm>
#include <vector>

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}
