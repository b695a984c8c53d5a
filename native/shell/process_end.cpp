#include "native/shell/process_end.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "native/net/http_client.hpp"
#include "native/common/pools.hpp"
#include "native/app/app_state.hpp"

namespace velmora {

void end_process(App& app, int status) {
    if (app.state) {
        app.state->engine_queue->close();
        std::vector<std::function<void()>> wakers;
        if (auto registry = app.state->ai_requests.lock())
            for (const auto& [id, wake] : (*registry)->wakers) wakers.push_back(wake);
        for (const auto& wake : wakers) wake();
    }
    http::stop_transfers();
    stop_pools();
    // The threads still running stop with the process, before any static
    // object they use is destroyed.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace velmora
