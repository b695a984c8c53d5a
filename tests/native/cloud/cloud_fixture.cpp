/*
 * Points an application's API and site addresses at a local service and talks to that service over
 * JSON control routes. The constructor does the wiring; get and post are the base for the counters
 * and for the direct sign-in, which fills both the credential store and the in-memory auth state.
 */
#include "tests/native/cloud/cloud_fixture.hpp"

#include <fstream>
#include <stdexcept>

namespace velmora::testing {
namespace {

httplib::Client control(const std::string& base) {
    httplib::Client c(base);
    c.set_read_timeout(10, 0);
    return c;
}

}  // namespace

// app refers into t, so t must stay declared before it in the class.
CloudFixture::CloudFixture() : app(t.app) {
    app.config.api_base = service.base_url();
    app.config.site_base = service.base_url();
    app.config.cloud.account_read_timeout = std::chrono::milliseconds(5000);
    app.config.cloud.chat_read_timeout = std::chrono::milliseconds(5000);
    app.config.cloud.chat_retry_pause = std::chrono::milliseconds(1);
    app.config.cloud.device_id.board_serial = dir.path() / "board_serial";
    app.config.cloud.device_id.product_uuid = dir.path() / "product_uuid";
    app.config.cloud.device_id.machine_id = dir.path() / "machine-id";
    // Only this source gets a file; the other two paths stay absent. The temporary stream closes
    // at the end of the statement, so the text is on disk before anything reads it.
    std::ofstream(dir.path() / "machine-id") << "0123456789abcdef0123456789abcdef\n";
}

TokenResponse CloudFixture::sign_in_directly() {
    json reply = post("/__auth/issue");
    auto tokens = parse_token_response(reply.dump());
    if (!tokens) throw std::runtime_error("bad token reply: " + tokens.error());
    t.credentials->put(kRefreshTokenEntry, tokens->refresh_token);
    auto auth = app.state->auth.lock();
    (*auth)->access_token = tokens->access_token;
    (*auth)->refresh_token = tokens->refresh_token;
    (*auth)->user = tokens->user;
    return *tokens;
}

json CloudFixture::get(const std::string& path) {
    auto c = control(service.base_url());
    auto res = c.Get(path.c_str());
    // Only a transport failure lands here. An HTTP error status passes through, and a body that
    // isn't JSON makes parse throw.
    if (!res) throw std::runtime_error("control request failed: " + path);
    return json::parse(res->body);
}

json CloudFixture::post(const std::string& path, const json& body) {
    auto c = control(service.base_url());
    auto res = c.Post(path.c_str(), body.dump(), "application/json");
    if (!res) throw std::runtime_error("control request failed: " + path);
    return json::parse(res->body);
}

int CloudFixture::token_requests(const std::string& grant) {
    json stats = get("/__auth/stats");
    // A grant with no entry counts as 0.
    return stats["token_requests"].value(grant, 0);
}

int CloudFixture::stat(const std::string& name) { return get("/__auth/stats").value(name, 0); }

}  // namespace velmora::testing
