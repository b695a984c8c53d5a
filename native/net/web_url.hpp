#pragma once
// URL parsing and serialisation in the WHATWG URL Standard's form, built on
// libcurl's URL API: curl splits the URL into its parts, and the text is then
// assembled by the standard's serialiser (lower-case scheme, IDNA and
// lower-case hosts for the special schemes, default ports dropped, each part
// percent-encoded with the standard's set for it).
#include <optional>
#include <string>
#include <string_view>

#include "native/common/result.hpp"

namespace velmora {

struct WebUrl {
    std::string scheme;  // lower case, without ":"
    std::string host;    // as serialised; empty when the URL has none
    std::string href;    // the whole serialised URL
};

// Parse `text` as an absolute URL. The error is curl's description of why it
// is not one.
Result<WebUrl> parse_web_url(std::string_view text);

}  // namespace velmora
