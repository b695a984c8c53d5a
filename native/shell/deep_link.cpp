/*
 * Keeps the configured URL schemes, the current URLs and the listeners for new ones. One mutex
 * covers the current URLs and the listener list; the scheme list is const, so it is read without
 * the lock. Storing URLs and announcing them are separate steps, and neither does the other.
 */
#include "native/shell/deep_link.hpp"

#include <algorithm>

#include "native/net/web_url.hpp"

namespace velmora {

DeepLink::DeepLink(std::vector<std::string> schemes, std::vector<std::string> launch_urls, Registrar registrar)
    : schemes_(std::move(schemes)), registrar_(std::move(registrar)), current_(std::move(launch_urls)) {}

bool DeepLink::is_configured_scheme(std::string_view scheme) const {
    return std::ranges::find(schemes_, scheme) != schemes_.end();
}

Result<void> DeepLink::register_schemes() {
    // A service built without a registrar reports success here and registers nothing.
    if (!registrar_) return {};
    return registrar_(schemes_);
}

std::vector<std::string> DeepLink::current_urls() {
    std::lock_guard lock(mutex_);
    return current_;
}

void DeepLink::set_current_urls(std::vector<std::string> urls) {
    std::lock_guard lock(mutex_);
    current_ = std::move(urls);
}

void DeepLink::listen_new_url(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void DeepLink::raise_new_url(const json& payload) {
    // Working on a copy lets a listener add another one meanwhile; the newcomer first hears the
    // next announcement.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    // Outside the lock: a listener may itself read or replace the current URLs.
    for (const auto& listener : listeners) listener(payload);
}

std::vector<std::string> launch_urls_from_args(std::span<const std::string> args, const std::vector<std::string>& schemes) {
    // args[0] is the program's path, and arguments after args[1] are ignored.
    if (args.size() < 2) return {};
    auto url = parse_web_url(args[1]);
    if (!url || std::ranges::find(schemes, url->scheme) == schemes.end()) return {};
    return {url->href};
}

}  // namespace velmora
