/*
 * Keeps one shared map of handlers, built on first call, whatever the initialization order.
 */
#include "testbed/engine/handlers.hpp"

namespace standin_engine {
std::map<std::string, EngineHandler>& engine_handlers() {
    static std::map<std::string, EngineHandler> handlers;
    return handlers;
}
}  // namespace standin_engine
