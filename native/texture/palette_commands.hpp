#pragma once
// Palette reads and recolours of a service sample (by its path) or of a
// texture the page holds (its PNG as base64). Image work runs as one job on
// the blocking pool; the recoloured PNG is staged for the page to import.
#include <string>
#include <vector>

#include "native/common/async.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/texture/recolor.hpp"

namespace velmora {

struct App;

// The sample's fetch (with its back-off) and the image job are awaited
// without holding a worker; so is the image job of a texture the page holds.
Task<Result<json>> texture_palette(const App& app, std::string sample_path);
Task<Result<json>> texture_palette_png(const App& app, std::string png_base64, std::string path);
Task<Result<json>> texture_recolor(const App& app, std::string sample_path, std::string token,
                                   std::vector<RecolorRequest> colors);
Task<Result<json>> texture_recolor_png(const App& app, std::string png_base64, std::string path, std::string token,
                                       std::vector<RecolorRequest> colors);

// Stages the PNG and builds {"applied", "colors", "height", "kept", "path", "width"}.
Result<json> finish_recolor(const App& app, RecoloredImage recolored);

}  // namespace velmora
