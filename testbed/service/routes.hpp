#pragma once
// The stand-in service is assembled from route groups; each group file
// registers itself with VELMORA_SERVICE_ROUTES and keeps its own state.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace standin {

struct ServiceOptions {
    std::string base_url;            // "http://127.0.0.1:PORT", known once bound
    std::filesystem::path data_dir;  // the service's own disk folder
};

using RouteSetup = std::function<void(httplib::Server&, const ServiceOptions&)>;

std::vector<std::pair<std::string, RouteSetup>>& route_groups();

struct RouteGroup {
    RouteGroup(std::string name, RouteSetup setup) { route_groups().emplace_back(std::move(name), std::move(setup)); }
};

}  // namespace standin

#define VELMORA_SERVICE_ROUTES_CAT2(a, b) a##b
#define VELMORA_SERVICE_ROUTES_CAT(a, b) VELMORA_SERVICE_ROUTES_CAT2(a, b)
#define VELMORA_SERVICE_ROUTES(name, fn) static ::standin::RouteGroup VELMORA_SERVICE_ROUTES_CAT(route_group_, __LINE__)(name, fn)
