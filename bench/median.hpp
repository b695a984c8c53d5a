#pragma once
// The middle value of a bench's samples (the upper one of an even count).
#include <algorithm>
#include <vector>

namespace velmora::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace velmora::bench
