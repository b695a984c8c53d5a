#pragma once
// The deep-link service as the sign-in callback routing sees it: the URL
// schemes the application is configured for, the URLs it was launched with
// (replaced by a later launch's URL), and the "deep-link://new-url"
// announcement with its listeners. The host says how schemes are registered
// with the system; everything else here is host-neutral.
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::string_view kDeepLinkNewUrlEvent = "deep-link://new-url";

class DeepLink {
public:
    using Registrar = std::function<Result<void>(const std::vector<std::string>& schemes)>;
    using Listener = std::function<void(const json& payload)>;

    // `launch_urls` are serialised URL texts (see launch_urls_from_args).
    DeepLink(std::vector<std::string> schemes, std::vector<std::string> launch_urls, Registrar registrar = {});

    const std::vector<std::string>& schemes() const { return schemes_; }
    bool is_configured_scheme(std::string_view scheme) const;

    // Make the system start this program for the configured schemes.
    Result<void> register_schemes();

    std::vector<std::string> current_urls();
    void set_current_urls(std::vector<std::string> urls);

    void listen_new_url(Listener listener);
    // Announce new URLs (a JSON array of URL texts) to every listener, in the
    // order they were registered, on the calling thread.
    void raise_new_url(const json& payload);

private:
    const std::vector<std::string> schemes_;
    Registrar registrar_;
    std::mutex mutex_;
    std::vector<std::string> current_;
    std::vector<Listener> listeners_;
};

// The launch URLs a command line carries: its first argument after the
// program's path, serialised, when it is a URL of a configured scheme.
std::vector<std::string> launch_urls_from_args(std::span<const std::string> args, const std::vector<std::string>& schemes);

}  // namespace velmora
