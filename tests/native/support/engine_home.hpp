#pragma once
// A runtime root in a temp folder with the stand-in engine installed the way
// the installers leave it: the runtime package in "backend" and the managed
// Java runtime (the stand-in Java home) in "jdk/jbr25_managed". "APPDATA",
// "PATH" and the stand-in's switches point into it for the fixture's life, so
// engine calls start the stand-in through the real launch path.
#include <filesystem>
#include <string>
#include <vector>

#include "native/common/json.hpp"
#include "native/app/app_config.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora::testing {

struct EngineHomeOptions {
    bool install_backend = true;
    bool install_java = true;
};

class EngineHome {
public:
    explicit EngineHome(EngineHomeOptions options = {});
    ~EngineHome();

    const std::filesystem::path& dir() const { return temp_.path(); }
    std::filesystem::path appdata() const { return temp_.path() / "appdata"; }
    std::filesystem::path runtime_root() const { return appdata() / ".velMoraAI/minecraft"; }
    // Where "PATH" points (empty at first).
    std::filesystem::path path_bin() const { return temp_.path() / "pathbin"; }

    // The stand-in's fault switches (see testbed/engine/main.cpp).
    void set_control(const json& control);
    // Each request line the stand-in engines received, in order.
    std::vector<std::string> requests() const;
    // One record per launch through the stand-in Java launcher.
    std::vector<json> launches() const;

    // Install the stand-in runtime package / Java home by hand.
    void install_backend() const;
    void install_java() const;

    // Timings short enough for tests (reply and ready timeouts in the
    // hundreds of milliseconds).
    static AppConfig fast_config();

private:
    TempDir temp_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The build's stand-in folder (bin/standin): archives and the Java home.
std::filesystem::path standin_assets_dir();

}  // namespace velmora::testing
