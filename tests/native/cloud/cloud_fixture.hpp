#pragma once
// A TestApp wired to a stand-in service on loopback, with short waits and the
// device-id sources in a temp folder.
#include <httplib.h>

#include <memory>

#include "native/cloud/session.hpp"
#include "tests/native/support/child_program.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora::testing {

class CloudFixture {
public:
    CloudFixture();
    // A session as a completed sign-in leaves it, without the browser.
    TokenResponse sign_in_directly();
    json get(const std::string& path);
    json post(const std::string& path, const json& body = json::object());
    int token_requests(const std::string& grant);
    int stat(const std::string& name);

    StandinService service;
    TestApp t;
    App& app;
    TempDir dir;
};

}  // namespace velmora::testing
