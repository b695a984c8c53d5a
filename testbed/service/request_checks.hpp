#pragma once
// What the service asks of a request before any route reads it: the content
// type the route reads its body as, or no body where a route takes none. A
// client that sends something else is refused here as the real service would
// refuse it, so the fault shows in a test instead of passing unnoticed.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace standin {

// Refuses the request unless its Content-Type is exactly `content_type`
// (415), or unless it has no body when `body` is false (400); nullptr for
// `content_type` leaves the type unchecked. True when the refusal is made.
inline bool refuse_request(const httplib::Request& req, httplib::Response& res, const char* content_type, bool body = true) {
    std::string error;
    int status = 0;
    if (content_type && req.get_header_value("Content-Type") != content_type) {
        status = 415;
        error = std::string("this request is sent as ") + content_type;
    } else if (!body && !req.body.empty()) {
        status = 400;
        error = "this request takes no body";
    } else {
        return false;
    }
    res.status = status;
    res.set_content(nlohmann::json{{"error", error}}.dump(), "application/json");
    return true;
}

// `text` as it may stand in an HTML page, in text or in a quoted attribute.
inline std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace standin
