// Texture and model routes of the stand-in service:
//   POST /v1/textures/generate   a drawn sprite with its four headers; every
//                                error code; pending operations that a resume
//                                with the same operation_id completes; one
//                                operation per id (same details: the same
//                                image, other details: a conflict)
//   POST /v1/textures/search     the sample library by category, source, query
//   POST /v1/textures/sample     one sample PNG by its path
//   POST /v1/models/search       the model library by source and query
//   POST /v1/models/sample       one model's JSON and its texture paths
// Test controls (not part of the service):
//   POST /__texture/script   {"path", "replies": [reply...]} answers the next
//                            calls of a path, in order, before the routes do.
//                            A reply: status, headers {}, content_type, one of
//                            body | json | body_base64 | error (a code of the
//                            table: its body and usual status) | image
//                            {width, height, confidence} (a generated image
//                            with its headers); chunked (no length
//                            announced); break_after N (announce the whole
//                            length, send N bytes, drop the connection).
//   POST /__texture/pending  {"count": N} the next N new operations stay
//                            pending until resumed
//   POST /__texture/samples  {"path", "png_base64"} replaces or adds a sample
//   POST /__texture/reset    forget scripts, operations, samples, the log
//   GET  /__texture/requests {"requests": [{path, body, authorization}]}
//   GET  /__texture/stats    {"generations": images drawn by generate}
#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "native/common/encoding.hpp"
#include "testbed/service/account_state.hpp"
#include "testbed/service/request_checks.hpp"
#include "testbed/service/routes.hpp"
#include "testbed/service/texture_fixtures.hpp"

namespace standin {
namespace {

using nlohmann::json;

// 4 MiB, 4 * 1024 * 1024. It sizes the two kinds of big/ samples in sample_bytes: one of exactly
// this many bytes and one of a single byte more. Samples put in through /__texture/samples are not
// measured against it.
constexpr std::size_t kSampleLimit = 4194304;

// One row of the error table: the code and operation state go into the reply body, the status into
// the HTTP reply.
struct CodeInfo {
    const char* code;
    const char* state;
    int status;
};

// The generate route picks rows by position: 0 for 401, 1 for 400, 4 for 409 and 5 for 425. A new
// row belongs at the end; inserting or reordering rows means changing those indexes as well.
constexpr CodeInfo kCodes[] = {
    {"texture_authentication_required", "not_started", 401}, {"texture_request_invalid", "not_started", 400},
    {"texture_generation_unavailable", "not_started", 503},  {"texture_rate_limited", "not_started", 429},
    {"texture_operation_conflict", "terminal", 409},         {"texture_operation_pending", "pending", 425},
    {"texture_operation_unknown", "unknown", 500},           {"texture_operation_failed", "terminal", 422},
    {"texture_conversion_failed", "terminal", 422},
};

// Returns a pointer into the static table, so it stays valid, or null for a code the table does
// not hold. answer_scripted depends on the null to fall back to status 500.
const CodeInfo* code_info(const std::string& code) {
    for (const auto& c : kCodes)
        if (code == c.code) return &c;
    return nullptr;
}

json error_body(const CodeInfo& info) {
    return {{"code", info.code}, {"operation_state", info.state}, {"message", "the stand-in says so"}};
}

// The memory of one operation_id. The details are compared with those of later calls, and png
// stays empty until the image is drawn, which is how the generate route tells a first drawing from
// a repeat.
struct Operation {
    json details;
    bool pending = false;
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    std::vector<std::uint8_t> png;
};

struct SampleTexture {
    std::string path;
    std::string name;
    std::string category;
    std::string source;
};

struct Model {
    std::string source;
    std::string name;
    std::vector<std::string> texture_paths;
};

// Built once on first use and never changed afterwards, so handlers read it without the service
// mutex. Search results come out in the order of the add calls.
const std::vector<SampleTexture>& texture_library() {
    static const std::vector<SampleTexture> library = [] {
        std::vector<SampleTexture> out;
        // The argument order differs from the field order of SampleTexture, so the path is
        // composed here: "vanilla", "item", "ruby" becomes "vanilla/item/ruby.png".
        auto add = [&](std::string source, std::string category, std::string name) {
            out.push_back({source + "/" + category + "/" + name + ".png", name, category, source});
        };
        add("vanilla", "item", "ruby");
        add("vanilla", "item", "iron_sword");
        add("vanilla", "block", "oak_planks");
        add("vanilla", "block", "stone_bricks");
        add("vanilla", "entity", "slime");
        add("recomended", "item", "apple");
        add("recomended", "block", "moss");
        add("alexsmobs", "entity", "crocodile");
        add("alexsmobs", "item", "banana_peel");
        add("spartanweaponry", "item", "katana_iron");
        add("spartanweaponry", "item", "halberd_gold");
        return out;
    }();
    return library;
}

// A model's texture paths are the mod's own asset paths, as the service
// gives them: "{source}/textures/{category}/{name}.png".
const std::vector<Model>& model_library() {
    static const std::vector<Model> models = {
        {"alexsmobs", "crocodile", {"alexsmobs/textures/entity/crocodile.png"}},
        {"alexsmobs", "banana_peel", {"alexsmobs/textures/item/banana_peel.png"}},
        {"spartanweaponry", "katana", {"spartanweaponry/textures/item/katana_iron.png"}},
    };
    return models;
}

// A library texture is served under its sample path and under its asset
// path (with the "textures" segment), which the model library names.
bool names_library_entry(const SampleTexture& entry, const std::string& path) {
    // For ruby this accepts "vanilla/item/ruby.png" and "vanilla/textures/item/ruby.png". The
    // comparison is exact, so case and a leading slash matter.
    return path == entry.path || path == entry.source + "/textures/" + entry.category + "/" + entry.name + ".png";
}

// Returns the model as serialized text, not as a JSON value, so /v1/models/sample carries it as a
// string inside its own JSON reply.
std::string model_json_text(const Model& model) {
    json textures = json::object();
    // The model refers to a texture as a game resource: "alexsmobs:entity/crocodile".
    for (std::size_t i = 0; i < model.texture_paths.size(); ++i) {
        std::string path = model.texture_paths[i];
        const std::string marker = "/textures/";
        const auto at = path.find(marker);
        // For "alexsmobs/textures/entity/crocodile.png" the marker is found at 9 and is 10 long,
        // so the rest starts at 19: "entity/crocodile.png". Dropping the last four characters and
        // prefixing the source gives "alexsmobs:entity/crocodile". A path without the marker is
        // kept whole.
        std::string rest = at == std::string::npos ? path : path.substr(at + marker.size());
        if (rest.ends_with(".png")) rest.resize(rest.size() - 4);
        // The keys are the positions as text, "0", "1" and so on. The sample route numbers its
        // texture list the same way, so the two can be matched by key.
        textures[std::to_string(i)] = model.source + ":" + rest;
    }
    // A single box of 8 units a side. Its six faces all point at "#0", the first entry of the
    // textures object, so a model in the library needs at least one texture path.
    json cube = {{"from", {4, 0, 4}}, {"to", {12, 8, 12}}, {"faces", json::object()}};
    for (const char* face : {"north", "east", "south", "west", "up", "down"})
        cube["faces"][face] = {{"uv", {0, 0, 8, 8}}, {"texture", "#0"}};
    return json{{"credit", "stand-in model " + model.name}, {"textures", textures}, {"elements", json::array({cube})}}.dump();
}

// State shared by the handlers of one server. The mutex guards all the fields below it, and
// neither next_script nor sample_bytes takes it: their callers must already hold it.
struct TextureService {
    std::mutex mutex;
    std::map<std::string, std::deque<json>> scripts;
    std::map<std::string, Operation> operations;
    std::map<std::string, std::vector<std::uint8_t>> sample_overrides;
    json requests = json::array();
    int pending_next = 0;
    int generations = 0;

    // Takes the oldest queued reply off the path's queue, so each one is used once. With no queue
    // or an exhausted one the result is empty and the route answers by itself.
    std::optional<json> next_script(const std::string& path) {
        auto it = scripts.find(path);
        if (it == scripts.end() || it->second.empty()) return std::nullopt;
        json reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
    }
};

std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Sends a body in one of three ways chosen by the keys of reply: chunked, cut short, or plain with
// its length. When both chunked and break_after are given, chunked wins and nothing is cut.
void send_body(httplib::Response& res, std::string body, const std::string& content_type, const json& reply) {
    if (reply.value("chunked", false)) {
        // The content provider runs after the handler has returned, so the body is moved into
        // shared ownership that the lambda keeps alive.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_chunked_content_provider(content_type, [shared](std::size_t, httplib::DataSink& sink) {
            // Pieces of at most 64 KiB, so the reader sees several chunks.
            for (std::size_t at = 0; at < shared->size(); at += 65536)
                sink.write(shared->data() + at, std::min<std::size_t>(65536, shared->size() - at));
            sink.done();
            return true;
        });
        return;
    }
    if (reply.contains("break_after")) {
        auto shared = std::make_shared<std::string>(std::move(body));
        // Clamped so that the provider never reads past the body. With a break_after at or above
        // the size the whole body is written, but the provider still reports failure.
        std::size_t keep = std::min<std::size_t>(reply["break_after"].get<std::size_t>(), shared->size());
        // The announced length is the full size, not keep; that difference is what makes the
        // reader see a truncated transfer. A 500-byte body with break_after 40 announces 500 and
        // delivers 40.
        res.set_content_provider(shared->size(), content_type,
                                 [shared, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < keep) sink.write(shared->data() + offset, keep - offset);
                                     return false;  // drop the connection short of the announced length
                                 });
        return;
    }
    res.set_content(std::move(body), content_type);
}

// Picks out what binds an operation to its id; other keys may differ between calls. Absent keys
// are left out and not filled with defaults, so a first call without requested_width and a resume
// with requested_width 16 count as different details and give a conflict.
json operation_details(const json& body) {
    json details = json::object();
    for (const char* key : {"category", "name", "description", "requested_width", "requested_height"})
        if (body.contains(key)) details[key] = body[key];
    return details;
}

void set_image_headers(httplib::Response& res, std::uint32_t width, std::uint32_t height, const std::string& op_id,
                       const std::string& confidence) {
    res.set_header("x-texture-width", std::to_string(width));
    res.set_header("x-texture-height", std::to_string(height));
    res.set_header("x-texture-confidence", confidence);
    res.set_header("x-operation-id", op_id);
}

// A scripted reply; `op_id` fills the headers of a scripted image.
void answer_scripted(httplib::Response& res, const json& reply, const std::string& op_id) {
    // The kinds of reply are tried in the order error, image, json, body_base64, body; the first
    // key present decides and the others are ignored.
    res.status = reply.value("status", 200);
    std::string content_type = reply.value("content_type", "application/json");
    std::string body;
    if (reply.contains("error")) {
        const CodeInfo* info = code_info(reply["error"].get<std::string>());
        // A code outside the table is still sent as given, with the state "unknown" and status
        // 500, so a script can try codes the service does not define.
        json value = info ? error_body(*info) : json{{"code", reply["error"]}, {"operation_state", "unknown"}};
        // The table's status applies only when the script names none; an explicit status was
        // already set above and stays.
        if (!reply.contains("status")) res.status = info ? info->status : 500;
        body = value.dump();
    } else if (reply.contains("image")) {
        const json& image = reply["image"];
        auto w = image.value("width", 16u), h = image.value("height", 16u);
        body = bytes_text(encode_png(draw_sprite(w, h, op_id)));
        // Read again with another default, because content_type already holds "application/json"
        // from above when the script gave none.
        content_type = reply.value("content_type", "image/png");
        // The confidence has to be a JSON string in the script: value() throws a type error when
        // the stored value is a number.
        set_image_headers(res, w, h, op_id, image.value("confidence", std::string("0.9")));
    } else if (reply.contains("json")) {
        body = reply["json"].dump();
    } else if (reply.contains("body_base64")) {
        auto decoded = velmora::base64_decode(reply["body_base64"].get<std::string>());
        // Text that fails to decode leaves the body empty, and the reply is still sent with its
        // status and headers.
        if (decoded) body = bytes_text(*decoded);
        if (!reply.contains("content_type")) content_type = "image/png";
    } else {
        body = reply.value("body", std::string());
        if (!reply.contains("content_type")) content_type = "text/plain";
    }
    // A scripted header replaces the one the image came with; null removes it.
    const json headers = reply.value("headers", json::object());
    for (auto& [name, value] : headers.items()) {
        // set_header adds to a multimap, so without the erase a scripted header would be sent
        // beside the earlier one. A value that is neither string nor null also only removes the
        // header.
        res.headers.erase(name);  // the header map compares names without case
        if (value.is_string()) res.set_header(name, value.get<std::string>());
    }
    send_body(res, std::move(body), content_type, reply);
}

// The /v1 handlers ask this only after intercept has declined the call, so a scripted reply is
// given whether or not the token is valid.
bool signed_in(const httplib::Request& req) { return account_tokens().valid(bearer_of(req)); }

// Empty both for malformed JSON and for valid JSON that is not an object, such as an array.
// Callers rely on that, since value() and access by key throw on other types.
std::optional<json> parse_body(const httplib::Request& req) {
    try {
        json body = json::parse(req.body);
        if (body.is_object()) return body;
    } catch (const json::exception&) {
    }
    return std::nullopt;
}

void reply_json(httplib::Response& res, int status, const json& value) {
    res.status = status;
    res.set_content(value.dump(), "application/json");
}

// Needs the service mutex held, as it reads the overrides. They come first, so an uploaded sample
// hides a library or built-in one of the same path. An empty optional means no such sample (404),
// while an empty vector is a sample of zero bytes (200).
std::optional<std::vector<std::uint8_t>> sample_bytes(TextureService& service, const std::string& path) {
    if (auto it = service.sample_overrides.find(path); it != service.sample_overrides.end()) return it->second;
    for (const auto& entry : texture_library()) {
        if (!names_library_entry(entry, path)) continue;
        // Blocks are drawn as 16x16 tiles; of the rest, entities are 32x32 sprites and items
        // 16x16. The name is handed to the drawing call.
        if (entry.category == "block") return encode_png(draw_tile(16, 16, entry.name));
        std::uint32_t side = entry.category == "entity" ? 32 : 16;
        return encode_png(draw_sprite(side, side, entry.name));
    }
    // The PNG is complete here; the sample route does the cutting when it sends this path.
    if (path == "broken/cut-off.png") return encode_png(draw_sprite(64, 64, "cut"));
    if (path == "big/512.png") return encode_png(draw_sprite(512, 512, "big"));
    if (path == "big/exact-4mib.png" || path == "big/exact-4mib-chunked.png") return png_of_exact_size(kSampleLimit);
    if (path == "big/over-4mib.png" || path == "big/over-4mib-chunked.png") return png_of_exact_size(kSampleLimit + 1);
    // Starts with a GIF signature, yet the sample route labels it image/png like the others, so
    // only a look at the bytes tells.
    if (path == "broken/not-a-png.png") return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    if (path == "broken/empty.png") return std::vector<std::uint8_t>{};
    if (path == "broken/transparent.png") {
        // 8 * 8 * 4 = 256 zero bytes, four for each pixel, so the alpha is zero throughout while
        // the file is still an encoded picture.
        Picture clear{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0)};
        return encode_png(clear);
    }
    return std::nullopt;
}

void setup(httplib::Server& server, const ServiceOptions&) {
    // Each handler captures the shared pointer, so the state lives as long as the handlers do, and
    // each call of setup starts with fresh state.
    auto service = std::make_shared<TextureService>();

    // Every API call is logged and may be answered by a script first; one
    // that is not sent as JSON is refused before any script.
    auto intercept = [service](const httplib::Request& req, httplib::Response& res, const std::string& op_id) {
        std::lock_guard lock(service->mutex);
        // A body that is not a JSON object is logged as its raw text, so a test can still see what
        // was sent.
        json logged_body = parse_body(req).value_or(json(req.body));
        // Logged before the check below, so refused calls show up in /__texture/requests too. A
        // refused call returns before next_script and leaves the queue untouched.
        service->requests.push_back(
            {{"path", req.path}, {"body", logged_body}, {"authorization", req.get_header_value("Authorization")}});
        if (refuse_request(req, res, "application/json")) return true;
        auto scripted = service->next_script(req.path);
        if (!scripted) return false;
        answer_scripted(res, *scripted, op_id);
        return true;
    };

    server.Post("/v1/textures/generate", [service, intercept](const httplib::Request& req, httplib::Response& res) {
        auto body = parse_body(req);
        // Read before intercept because a scripted image echoes it in x-operation-id. A missing
        // body or key gives an empty id, which a script may answer but the route itself refuses
        // with 400.
        std::string op_id = body ? body->value("operation_id", std::string()) : std::string();
        if (intercept(req, res, op_id)) return;
        if (!signed_in(req)) return reply_json(res, 401, error_body(kCodes[0]));
        // Indexing the mutable body adds a null for a missing key, so is_string() is simply false
        // for absent and mistyped fields alike. The test for a body must come first.
        if (!body || !(*body)["category"].is_string() || !(*body)["name"].is_string() || !(*body)["description"].is_string() ||
            op_id.empty())
            return reply_json(res, 400, error_body(kCodes[1]));
        json details = operation_details(*body);

        // Held until the reply is built, so two simultaneous calls with one id cannot both draw
        // the image or both create the operation.
        std::lock_guard lock(service->mutex);
        auto it = service->operations.find(op_id);
        if (it != service->operations.end()) {
            // One operation per id, bound to the details it first came with.
            if (it->second.details != details) return reply_json(res, 409, error_body(kCodes[4]));
            // A repeat with the same details is the resume: it completes a pending operation, and
            // for a finished one it changes nothing.
            it->second.pending = false;
        } else {
            Operation op;
            op.details = details;
            op.width = body->value("requested_width", 16u);
            op.height = body->value("requested_height", 16u);
            if (service->pending_next > 0) {
                --service->pending_next;
                op.pending = true;
            }
            // Stored before the 425 goes out, so the resume finds the operation with its details
            // and size. Nothing has been drawn or counted by then.
            it = service->operations.emplace(op_id, std::move(op)).first;
            if (it->second.pending) return reply_json(res, 425, error_body(kCodes[5]));
        }
        Operation& op = it->second;
        // With a pending count of 1, the first call gives 425 and generations stays 0; the second
        // draws the image and makes it 1; a third returns the stored bytes and leaves it at 1.
        if (op.png.empty()) {
            op.png = encode_png(draw_sprite(op.width, op.height, details.value("name", std::string()) + op_id));
            ++service->generations;
        }
        set_image_headers(res, op.width, op.height, op_id, "0.9");
        res.set_content(bytes_text(op.png), "image/png");
    });

    server.Post("/v1/textures/search", [intercept](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res, "")) return;
        // The search and sample routes report errors as a single "error" text, unlike the generate
        // route with its code and operation_state.
        if (!signed_in(req)) return reply_json(res, 401, {{"error", "session expired"}});
        auto body = parse_body(req);
        if (!body || !(*body)["category"].is_string()) return reply_json(res, 400, {{"error", "a category is required"}});
        const std::string category = (*body)["category"];
        const std::string source = body->value("source", std::string());
        const std::string query = body->value("query", std::string());
        std::size_t limit = body->value("limit", std::size_t(50));
        json results = json::array();
        for (const auto& entry : texture_library()) {
            // Tested before adding, so a limit of 0 gives an empty list. Only matches count
            // towards the limit, not the entries passed over.
            if (results.size() >= limit) break;
            if (entry.category != category) continue;
            // An empty source or query means no filter. The query is a case-sensitive substring of
            // the name: category "item" with query "iron" finds iron_sword, then katana_iron.
            if (!source.empty() && entry.source != source) continue;
            if (!query.empty() && entry.name.find(query) == std::string::npos) continue;
            results.push_back(
                {{"path", entry.path}, {"name", entry.name}, {"category", entry.category}, {"source", entry.source}});
        }
        reply_json(res, 200, {{"results", results}});
    });

    server.Post("/v1/textures/sample", [service, intercept](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res, "")) return;
        if (!signed_in(req)) return reply_json(res, 401, {{"error", "session expired"}});
        auto body = parse_body(req);
        if (!body || !(*body)["path"].is_string()) return reply_json(res, 400, {{"error", "a sample path is required"}});
        const std::string path = (*body)["path"];
        std::optional<std::vector<std::uint8_t>> bytes;
        {
            // Held just for the lookup, which returns its own copy of the bytes; the sending below
            // needs no lock.
            std::lock_guard lock(service->mutex);
            bytes = sample_bytes(*service, path);
        }
        if (!bytes) return reply_json(res, 404, {{"error", "no sample texture at " + path}});
        // Uses the same keys as a scripted reply, so send_body treats built-in samples and scripts
        // alike. Both choices go by path alone, so an uploaded sample at such a path is also
        // chunked or cut after 40 bytes.
        json how = json::object();
        if (path.ends_with("-chunked.png")) how["chunked"] = true;
        if (path == "broken/cut-off.png") how["break_after"] = 40;
        send_body(res, bytes_text(*bytes), "image/png", how);
    });

    server.Post("/v1/models/search", [intercept](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res, "")) return;
        if (!signed_in(req)) return reply_json(res, 401, {{"error", "session expired"}});
        auto body = parse_body(req);
        // Here the source is required and compared exactly, so an empty one matches no model,
        // whereas the texture search takes it as no filter.
        if (!body || !(*body)["source"].is_string()) return reply_json(res, 400, {{"error", "a source is required"}});
        const std::string source = (*body)["source"];
        const std::string query = body->value("query", std::string());
        std::size_t limit = body->value("limit", std::size_t(50));
        json results = json::array();
        for (const auto& model : model_library()) {
            if (results.size() >= limit) break;
            if (model.source != source) continue;
            if (!query.empty() && model.name.find(query) == std::string::npos) continue;
            results.push_back({{"name", model.name}, {"source", model.source}, {"textures", model.texture_paths}});
        }
        reply_json(res, 200, {{"results", results}});
    });

    server.Post("/v1/models/sample", [intercept](const httplib::Request& req, httplib::Response& res) {
        if (intercept(req, res, "")) return;
        if (!signed_in(req)) return reply_json(res, 401, {{"error", "session expired"}});
        auto body = parse_body(req);
        if (!body || !(*body)["source"].is_string() || !(*body)["model_name"].is_string())
            return reply_json(res, 400, {{"error", "a source and a model name are required"}});
        for (const auto& model : model_library()) {
            if (model.source != (*body)["source"].get<std::string>() || model.name != (*body)["model_name"].get<std::string>())
                continue;
            // An array of key and path pairs. The paths contain the "textures" segment, and
            // /v1/textures/sample accepts them as they are.
            json textures = json::array();
            for (std::size_t i = 0; i < model.texture_paths.size(); ++i)
                textures.push_back({{"key", std::to_string(i)}, {"texture_path", model.texture_paths[i]}});
            return reply_json(res, 200, {{"model_json", model_json_text(model)}, {"textures", textures}});
        }
        reply_json(res, 404, {{"error", "no model called " + (*body)["model_name"].get<std::string>()}});
    });

    server.Post("/__texture/script", [service](const httplib::Request& req, httplib::Response& res) {
        auto body = parse_body(req);
        if (!body || !(*body)["path"].is_string() || !(*body)["replies"].is_array())
            return reply_json(res, 400, {{"error", "path and replies"}});
        std::lock_guard lock(service->mutex);
        // Replies are appended behind those still queued for the path, and their contents are not
        // checked until they are used. Only paths whose handlers call intercept, the five /v1
        // routes, ever take from the queue.
        for (const auto& reply : (*body)["replies"]) service->scripts[(*body)["path"]].push_back(reply);
        reply_json(res, 200, {{"ok", true}});
    });
    server.Post("/__texture/pending", [service](const httplib::Request& req, httplib::Response& res) {
        auto body = parse_body(req);
        std::lock_guard lock(service->mutex);
        // Sets the count and does not add to it, so 0 switches pending off again. A missing body
        // or count means 1.
        service->pending_next = body ? body->value("count", 1) : 1;
        reply_json(res, 200, {{"ok", true}});
    });
    server.Post("/__texture/samples", [service](const httplib::Request& req, httplib::Response& res) {
        auto body = parse_body(req);
        if (!body || !(*body)["path"].is_string() || !(*body)["png_base64"].is_string())
            return reply_json(res, 400, {{"error", "path and png_base64"}});
        auto bytes = velmora::base64_decode((*body)["png_base64"].get<std::string>());
        if (!bytes) return reply_json(res, 400, {{"error", bytes.error()}});
        std::lock_guard lock(service->mutex);
        // Stored under this exact path only: replacing "vanilla/item/ruby.png" leaves
        // "vanilla/textures/item/ruby.png" drawn from the library. A new path can be fetched but
        // does not appear in searches.
        service->sample_overrides[(*body)["path"]] = *bytes;
        reply_json(res, 200, {{"ok", true}});
    });
    // Clears the state in place under the lock, since the handlers keep sharing the same object.
    // The tokens behind signed_in are not part of it and stay as they are.
    server.Post("/__texture/reset", [service](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(service->mutex);
        service->scripts.clear();
        service->operations.clear();
        service->sample_overrides.clear();
        service->requests = json::array();
        service->pending_next = 0;
        service->generations = 0;
        reply_json(res, 200, {{"ok", true}});
    });
    server.Get("/__texture/requests", [service](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(service->mutex);
        // The log is serialized while the lock is held, so a call arriving meanwhile cannot change
        // the array halfway through.
        reply_json(res, 200, {{"requests", service->requests}});
    });
    server.Get("/__texture/stats", [service](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(service->mutex);
        // Counts drawings by the generate route only; scripted images and samples do not raise it.
        reply_json(res, 200, {{"generations", service->generations}});
    });
}

}  // namespace

VELMORA_SERVICE_ROUTES("textures", setup);

}  // namespace standin
