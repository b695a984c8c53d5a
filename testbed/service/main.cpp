// velmora-service-standin: a local stand-in for the cloud service on 127.0.0.1.
//   --listen 127.0.0.1:PORT   (0 = any free port; the base URL is printed first)
//   --data-dir DIR            (stored backups and the like; a temp folder by default)
#include <httplib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "testbed/service/routes.hpp"

namespace standin {
std::vector<std::pair<std::string, RouteSetup>>& route_groups() {
    static std::vector<std::pair<std::string, RouteSetup>> groups;
    return groups;
}
}  // namespace standin

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::string listen = "127.0.0.1:0";
    std::filesystem::path data_dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--listen" && i + 1 < argc) listen = argv[++i];
        else if (arg == "--data-dir" && i + 1 < argc) data_dir = argv[++i];
        else {
            std::cerr << "usage: velmora-service-standin [--listen HOST:PORT] [--data-dir DIR]\n";
            return 2;
        }
    }
    auto colon = listen.rfind(':');
    std::string host = listen.substr(0, colon);
    int port = std::atoi(listen.substr(colon + 1).c_str());
    if (data_dir.empty()) {
        char tmpl[] = "/tmp/velmora-service-XXXXXX";
        data_dir = ::mkdtemp(tmpl);
    }
    std::filesystem::create_directories(data_dir);

    httplib::Server server;
    if (port == 0) port = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port)) port = -1;
    if (port < 0) {
        std::cerr << "cannot listen on " << listen << "\n";
        return 1;
    }
    standin::ServiceOptions options{"http://" + host + ":" + std::to_string(port), data_dir};
    for (auto& [name, setup] : standin::route_groups()) setup(server, options);
    server.Get("/__health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

    std::cout << options.base_url << std::endl;
    server.listen_after_bind();
    return 0;
}
