// velmora-service-standin: a local stand-in for the cloud service on 127.0.0.1.
//   --listen 127.0.0.1:PORT   (0 = any free port; the base URL is printed first)
//   --data-dir DIR            (stored backups and the like; a temp folder by default,
//                              removed again when the service is stopped)
#include <httplib.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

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
    // A data folder made here goes when the service is stopped (SIGTERM,
    // SIGINT): every test run starts many services and should leave nothing in
    // the temp folder. The signals are blocked before any thread starts, so
    // that only the waiter below takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;
    if (port == 0) port = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port)) port = -1;
    if (port < 0) {
        std::cerr << "cannot listen on " << listen << "\n";
        return 1;
    }
    bool own_data_dir = false;
    if (data_dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-service-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("cannot make a data folder");
            return 1;
        }
        data_dir = tmpl;
        own_data_dir = true;
    }
    std::filesystem::create_directories(data_dir);
    standin::ServiceOptions options{"http://" + host + ":" + std::to_string(port), data_dir};
    for (auto& [name, setup] : standin::route_groups()) setup(server, options);
    server.Get("/__health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

    // No graceful stop: it would wait out the clients' kept-alive
    // connections. The signal ends the process as it would without us.
    std::thread([stop_signals, data_dir = own_data_dir ? data_dir : std::filesystem::path()] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        std::error_code ignored;
        if (!data_dir.empty()) std::filesystem::remove_all(data_dir, ignored);
        ::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
        ::raise(signal);
    }).detach();

    std::cout << options.base_url << std::endl;
    server.listen_after_bind();
    return 0;
}
