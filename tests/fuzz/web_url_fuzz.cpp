// libFuzzer target over URL parsing and serialising, as the sign-in callback
// and outside links use it. Whatever the text: the serialised URL, read
// again, is the same URL with the same scheme and host (a browser handed the
// serialised text goes where we checked); an outside link is opened only for
// an https URL of a listed host, and what is opened reads back to that host;
// a callback that is accepted is accepted with the same code and state once
// it has been through the serialiser, as the page hands it back.
#include <cstdint>
#include <string>
#include <vector>

#include "native/cloud/sign_in.hpp"
#include "native/shell/callback_routing.hpp"
#include "native/shell/outside_links.hpp"
#include "native/net/web_url.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

class RecordingHost final : public Host {
public:
    std::vector<std::string> opened;
    void emit(std::string_view, const json&) override {}
    Result<void> open_url(const std::string& target) override {
        opened.push_back(target);
        return {};
    }
};

void check_reparse(std::string_view text) {
    auto url = parse_web_url(text);
    if (!url) return;
    auto again = parse_web_url(url->href);
    require(again.has_value(), "a serialised URL parses", url->href);
    require(again->scheme == url->scheme, "the serialised URL keeps its scheme", url->href);
    require(again->host == url->host, "the serialised URL keeps its host", url->href + " -> " + again->host);
    require(again->href == url->href, "serialising is stable", url->href + " -> " + again->href);
}

void check_link(std::string_view text) {
    auto host = std::make_shared<RecordingHost>();
    App app;
    app.host = host;
    auto opened = open_external_link(app, std::string(text));
    require(opened.has_value() == !host->opened.empty(), "a link is opened exactly when the call succeeds");
    if (!opened) return;
    require(host->opened.size() == 1, "a link is opened once");
    auto checked = parse_web_url(text);
    auto sent = parse_web_url(host->opened[0]);
    require(checked && sent, "what was opened is a URL");
    require(sent->scheme == "https" && is_allowed_link_host(sent->host), "only https links to listed hosts are opened",
            host->opened[0]);
    require(sent->host == checked->host, "the opened URL has the host that was checked", host->opened[0]);
}

void check_callback(std::string_view text) {
    // A text with a NUL is refused by the URL parser; the callback check
    // reads only up to it, and never sees one from the page.
    if (text.find('\0') != std::string_view::npos) return;
    auto first = validate_auth_callback(text);
    if (!first) return;
    auto url = parse_web_url(text);
    require(url.has_value() && url->href.starts_with(kAuthCallbackPrefix), "an accepted callback is routed to the page",
            url ? url->href : text);
    auto second = validate_auth_callback(url->href);
    require(second.has_value(), "the serialised callback is accepted too", url->href);
    require(second->code == first->code && second->state == first->state,
            "the serialised callback carries the same code and state", url->href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_reparse(text);
    check_link(text);
    check_callback(text);
    return 0;
}
