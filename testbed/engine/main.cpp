// velmora-engine-standin: answers the engine's line protocol on stdin/stdout.
// Started the way the real engine is: <java> -cp <class path> net.mcreator.Launcher --ipc
#include <clocale>
#include <iostream>
#include <string>

#include "testbed/engine/handlers.hpp"

using standin_engine::json;

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    (void)argc;
    (void)argv;
    std::cout << json{{"type", "ready"}}.dump() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        json request = json::parse(line, nullptr, false);
        json reply;
        if (request.is_discarded() || !request.is_object() || !request.contains("cmd")) {
            reply = {{"type", "error"}, {"message", "malformed request"}};
        } else {
            auto& handlers = standin_engine::engine_handlers();
            auto it = handlers.find(request["cmd"].get<std::string>());
            if (it == handlers.end()) {
                reply = {{"type", "error"}, {"message", "unknown command: " + request["cmd"].get<std::string>()}};
            } else {
                standin_engine::EngineContext ctx{[](const json& data) {
                    std::cout << json{{"type", "progress"}, {"data", data}}.dump() << std::endl;
                }};
                try {
                    reply = {{"type", "result"}, {"data", it->second(request.value("args", json::object()), ctx)}};
                } catch (const standin_engine::EngineFailure& f) {
                    reply = {{"type", "error"}, {"message", f.message}};
                }
            }
        }
        std::cout << reply.dump() << std::endl;
    }
    return 0;
}
