#pragma once
// Timings of the texture tools' service calls; defaults are the product's,
// tests shorten the waits.
#include <chrono>

namespace velmora {

struct TextureConfig {
    // Each wait for data of a generation reply.
    std::chrono::milliseconds generate_read_timeout{120000};
    // Each wait for data of a search, a sample or a model sample.
    std::chrono::milliseconds search_read_timeout{30000};
    // After an HTTP 429 the n-th retry waits first_rate_limit_pause * 2^n
    // (3, 6, 12, 24, 48 s); six sends in all.
    std::chrono::milliseconds first_rate_limit_pause{3000};
    int rate_limit_attempts = 6;
};

}  // namespace velmora
