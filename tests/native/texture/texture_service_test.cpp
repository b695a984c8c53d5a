// Texture generation, searches and samples against the stand-in service on
// loopback, through the dispatcher as the page calls them.
#include <gmock/gmock.h>
#include <httplib.h>

#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "native/cloud/session.hpp"
#include "native/common/encoding.hpp"
#include "native/texture/png_codec.hpp"
#include "native/texture/texture_generate.hpp"
#include "tests/native/support/child_program.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the app's texture commands against one HTTP service shared by the whole suite. Each test
// gets its own app, credentials and data folder, and steers the service through its control paths:
// script queues replies, requests_to reads back what arrived. Commands that need a session call
// sign_in first.
class TextureService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = new testing::StandinService(); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        // The service outlives a single test, so scripted replies, logged requests and issued
        // tokens from the previous one have to be cleared before anything else happens.
        post("/__texture/reset");
        post("/__auth/reset");
        app.config.api_base = service_->base_url();
        app.config.site_base = service_->base_url();
        app.config.cloud.account_read_timeout = std::chrono::milliseconds(5000);
        app.config.texture.generate_read_timeout = std::chrono::milliseconds(5000);
        app.config.texture.search_read_timeout = std::chrono::milliseconds(5000);
        // The pause after a 429 is cut to a millisecond so that the retry tests finish quickly;
        // the test about worker threads raises it again.
        app.config.texture.first_rate_limit_pause = std::chrono::milliseconds(1);
    }

    json post(const std::string& path, const json& body = json::object()) {
        httplib::Client c(service_->base_url());
        auto res = c.Post(path.c_str(), body.dump(), "application/json");
        // A control request that gets no answer throws, which fails the test at once instead of
        // leaving it to run against a service in the wrong state.
        if (!res) throw std::runtime_error("control request failed: " + path);
        return json::parse(res->body);
    }
    json get(const std::string& path) {
        httplib::Client c(service_->base_url());
        auto res = c.Get(path.c_str());
        if (!res) throw std::runtime_error("control request failed: " + path);
        return json::parse(res->body);
    }
    // Queued replies are used up one per request to that path. When they run out, the service
    // answers normally again, which several tests use to let a retry succeed.
    void script(const std::string& path, json replies) { post("/__texture/script", {{"path", path}, {"replies", replies}}); }
    json requests_to(const std::string& path) {
        json out = json::array();
        // The log is kept in a named variable because a loop over a member of the temporary would
        // refer to a destroyed object.
        const json log = get("/__texture/requests");
        // Arrival order is preserved, so index 0 is the first send and index 1 the resend.
        for (const auto& r : log["requests"])
            if (r["path"] == path) out.push_back(r);
        return out;
    }

    // Builds a session from tokens the service has just issued, without going through a login. The
    // refresh token goes both into the credential store and into the app's state, so a test that
    // wants it gone has to remove both. The auth lock is held until the return, and app.state must
    // still exist. The access token is returned for comparing Authorization headers.
    std::string sign_in() {
        json reply = post("/__auth/issue");
        auto tokens = parse_token_response(reply.dump());
        if (!tokens) throw std::runtime_error(tokens.error());
        t.credentials->put(kRefreshTokenEntry, tokens->refresh_token);
        auto auth = app.state->auth.lock();
        (*auth)->access_token = tokens->access_token;
        (*auth)->refresh_token = tokens->refresh_token;
        (*auth)->user = tokens->user;
        return tokens->access_token;
    }

    CommandReply generate(json args) {
        json base = {{"category", "item"}, {"name", "ruby_sword"}, {"description", "a red sword"}};
        // Given arguments replace the defaults or add to them, so a test spells out only what it
        // is about.
        for (auto& [k, v] : args.items()) base[k] = v;
        return testing::invoke(app, "texture_generate", base);
    }
    // texture_generate rejects with a record, and its code is what the tests compare. An error of
    // another form is dumped whole, so that it shows up in the failure message.
    std::string code_of(const CommandReply& reply) {
        if (reply) return "succeeded";
        return reply.error().is_object() ? reply.error()["code"].get<std::string>() : reply.error().dump();
    }
    // The counterpart of code_of for failures that are plain strings: argument errors and the
    // search, sample and palette commands.
    std::string error_of(const CommandReply& reply) {
        if (reply) return "succeeded";
        return reply.error().is_string() ? reply.error().get<std::string>() : reply.error().dump();
    }
    fs::path staging() const { return data.path() / "com.velmoraai.app" / "generated-textures"; }
    std::size_t staged_count() const {
        // The folder does not exist until the first texture is staged, and iterating over a
        // missing folder would throw.
        if (!fs::exists(staging())) return 0;
        return std::size_t(std::distance(fs::directory_iterator(staging()), fs::directory_iterator()));
    }

    static testing::StandinService* service_;
    // The order of these members matters. They are built from top to bottom, so the folder exists
    // before the variable names it, and the variable is set before the app is made. Destruction
    // runs in reverse, so the app goes first and the folder last.
    testing::TempDir data;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
    testing::TestApp t;
    App& app = t.app;
};

testing::StandinService* TextureService::service_ = nullptr;

TEST_F(TextureService, GenerateStagesACheckedTexture) {
    const std::string token = sign_in();
    // Category and name are given untidily on purpose; the body checked at the end must contain
    // "item" and "ruby_sword".
    auto reply = generate({{"category", " Item"}, {"name", "Ruby_Sword"}, {"requestedWidth", 32}, {"requestedHeight", 32}});
    ASSERT_TRUE(reply) << reply.error().dump();
    EXPECT_EQ((*reply)["width"], 32);
    EXPECT_EQ((*reply)["height"], 32);
    EXPECT_EQ((*reply)["confidence"], 0.9);
    const std::string id = (*reply)["operation_id"];
    // No operation id was passed, so the command made one of 32 characters. The same id must
    // appear in the request body.
    EXPECT_EQ(id.size(), 32u);
    const std::string path = (*reply)["path"];
    EXPECT_EQ(fs::path(path).parent_path(), staging());
    auto image = decode_png_rgba(testing::read_file_bytes(path));
    ASSERT_TRUE(image);
    // The count is taken again from the staged file, so the reply has to describe the image that
    // was really written.
    EXPECT_EQ((*reply)["colors"], count_distinct_colors(*image));
    // Integer arithmetic makes this bound 10: more than one pixel in a hundred must be visible.
    EXPECT_GT((*reply)["visible_pixels"].get<int>(), 32 * 32 / 100);

    json sent = requests_to("/v1/textures/generate");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["authorization"], "Bearer " + token);
    EXPECT_EQ(sent[0]["body"].dump(), R"({"category":"item","description":"a red sword","name":"ruby_sword","operation_id":")" +
                                          id + R"(","requested_height":32,"requested_width":32})");
}

TEST_F(TextureService, GenerateResultKeepsItsFieldOrder) {
    // The dump starts with path and ends with operation_id, so this result keeps insertion order,
    // unlike the error records, whose keys come out sorted.
    TextureGenerateResult r{"/p.png", 16, 8, 0.75, 40, 3, "abcdefghijklmnop"};
    EXPECT_EQ(
        texture_generate_result_json(r).dump(),
        R"({"path":"/p.png","width":16,"height":8,"confidence":0.75,"visible_pixels":40,"colors":3,"operation_id":"abcdefghijklmnop"})");
}

TEST_F(TextureService, EveryScriptedFailureMapsToItsCode) {
    sign_in();
    // The id is fixed because the raw replies below have to echo it in their headers; a generated
    // one could not be known beforehand.
    const std::string id = "fixed-operation-0001";
    // Replies with a raw body carry their own headers; "image" replies get
    // the four headers of the image they draw, which "headers" can replace.
    const std::string png_headers =
        R"("content_type":"image/png","headers":{"x-texture-width":"16","x-texture-height":"16","x-texture-confidence":"0.9","x-operation-id":")" +
        id + R"("})";
    // Base64 turns 3 bytes into 4 characters, so these 9,000,000 bytes add 12,000,000 characters
    // to the script request.
    const std::string big_body = base64_encode(std::vector<std::uint8_t>(9000000, 1));
    struct Case {
        const char* what;
        std::string reply;
        const char* args;
        const char* code;
        bool diagnostic;
    };
    // The expected codes fall into groups. An error body that is too long or does not fit the
    // table gives texture_operation_unknown. A successful reply with bad headers, or one that is
    // too large or cut off, gives texture_operation_pending. An image that arrived in full but is
    // empty, not a PNG, of another size than announced or requested, or of too low a confidence
    // gives texture_conversion_failed. Thus confidence 1.5 is pending, being no valid header,
    // while 0.57 is valid but not good enough.
    const Case cases[] = {
        {"rate limited", R"({"error":"texture_rate_limited"})", "{}", "texture_rate_limited", false},
        {"unavailable", R"({"error":"texture_generation_unavailable"})", "{}", "texture_generation_unavailable", false},
        {"conflict", R"({"error":"texture_operation_conflict"})", "{}", "texture_operation_conflict", false},
        {"pending", R"({"error":"texture_operation_pending"})", "{}", "texture_operation_pending", false},
        {"failed with a diagnostic",
         R"({"status":422,"json":{"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"grid","reason":"too_small","occupancy":0.25}}})",
         "{}", "texture_operation_failed", true},
        {"unknown state for the code", R"({"status":422,"json":{"code":"texture_operation_failed","operation_state":"pending"}})",
         "{}", "texture_operation_unknown", false},
        {"server error body of 10000 bytes", R"({"status":500,"body":")" + std::string(10000, 'x') + "\"}", "{}",
         "texture_operation_unknown", false},
        {"oversized error body, length not announced",
         R"({"status":429,"chunked":true,"body":"{\"code\":\"texture_rate_limited\",\"operation_state\":\"not_started\",\"pad\":\")" +
             std::string(9000, 'x') + R"(\"}"})",
         "{}", "texture_operation_unknown", false},
        {"type with a parameter", R"({"image":{},"content_type":"image/png; charset=binary"})", "{}", "texture_operation_pending",
         false},
        {"type in capitals", R"({"image":{},"content_type":"IMAGE/PNG"})", "{}", "texture_operation_pending", false},
        {"no operation id header", R"({"image":{},"headers":{"x-operation-id":null}})", "{}", "texture_operation_pending", false},
        {"another operation id", R"({"image":{},"headers":{"x-operation-id":"fixed-operation-0002"}})", "{}",
         "texture_operation_pending", false},
        {"width 64px", R"({"image":{},"headers":{"x-texture-width":"64px"}})", "{}", "texture_operation_pending", false},
        {"width -64", R"({"image":{},"headers":{"x-texture-width":"-64"}})", "{}", "texture_operation_pending", false},
        {"width 200", R"({"image":{},"headers":{"x-texture-width":"200"}})", "{}", "texture_operation_pending", false},
        {"confidence NaN", R"({"image":{},"headers":{"x-texture-confidence":"NaN"}})", "{}", "texture_operation_pending", false},
        {"confidence 1.5", R"({"image":{},"headers":{"x-texture-confidence":"1.5"}})", "{}", "texture_operation_pending", false},
        {"image announced as 9,000,000 bytes", R"({"break_after":0,"body_base64":")" + big_body + "\"," + png_headers + "}", "{}",
         "texture_operation_pending", false},
        {"image cut off", R"({"image":{},"break_after":40})", "{}", "texture_operation_pending", false},
        {"empty body", R"({"body_base64":"",)" + png_headers + "}", "{}", "texture_conversion_failed", false},
        {"not a PNG", R"({"body_base64":"R0lGODlh",)" + png_headers + "}", "{}", "texture_conversion_failed", false},
        {"confidence 0.57", R"({"image":{"confidence":"0.57"}})", "{}", "texture_conversion_failed", false},
        {"width +16 is read as 16", R"({"image":{},"headers":{"x-texture-width":"+16"}})", "{}", "succeeded", false},
        {"size differs from the request", R"({"image":{"width":16,"height":16}})",
         R"({"requestedWidth":64,"requestedHeight":64})", "texture_conversion_failed", false},
        {"width header disagrees with the image", R"({"image":{},"headers":{"x-texture-width":"20"}})", "{}",
         "texture_conversion_failed", false},
    };
    std::size_t successes = 0;
    for (const auto& c : cases) {
        // One reply is queued for one call, so a case that sent a second request would no longer
        // meet its script.
        script("/v1/textures/generate", json::array({json::parse(c.reply)}));
        json args = json::parse(c.args);
        args["operationId"] = id;
        auto result = generate(args);
        EXPECT_EQ(code_of(result), c.code) << c.what;
        if (result) ++successes;
        if (!result && result.error().is_object()) EXPECT_EQ(result.error().contains("diagnostic"), c.diagnostic) << c.what;
    }
    // A rejected reply must leave no file behind. The one success is the width written as "+16".
    EXPECT_EQ(staged_count(), successes);
}

TEST_F(TextureService, ErrorRecordIsTheRejectionValue) {
    sign_in();
    // The innermost braces are a key and its value, the next pair makes the object, and the outer
    // one is the list of replies.
    script("/v1/textures/generate", json::array({{{"error", "texture_rate_limited"}}}));
    auto reply = generate({});
    ASSERT_FALSE(reply);
    EXPECT_EQ(
        reply.error().dump(),
        R"({"code":"texture_rate_limited","message":"Texture generation is temporarily rate limited. No generation operation was started.","operation_state":"not_started"})");
}

TEST_F(TextureService, PendingOperationIsResumedWithTheSameId) {
    sign_in();
    // The service holds back one answer: the first call is told the operation is pending and the
    // second gets the image.
    post("/__texture/pending", {{"count", 1}});
    const json id = {{"operationId", "resume-me-0000000001"}};
    auto first = generate(id);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error()["code"], "texture_operation_pending");
    EXPECT_EQ(first.error()["operation_state"], "pending");
    auto resumed = generate(id);
    ASSERT_TRUE(resumed) << resumed.error().dump();
    EXPECT_EQ((*resumed)["operation_id"], "resume-me-0000000001");
    auto again = generate(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(testing::read_file_bytes((*again)["path"]), testing::read_file_bytes((*resumed)["path"]));
    // Three calls with the same id led to a single generation, which is also why the last two
    // files hold the same bytes.
    EXPECT_EQ(get("/__texture/stats")["generations"], 1);
    // The id stays bound to the details it was first used with.
    auto other = generate({{"operationId", "resume-me-0000000001"}, {"description", "a blue sword"}});
    EXPECT_EQ(code_of(other), "texture_operation_conflict");
}

TEST_F(TextureService, RejectedTokenIsRefreshedOnce) {
    sign_in();
    // The first reply makes the app refresh its token and send again. The second is also a 401,
    // and it must be taken as final, since another refresh could go on for ever.
    script("/v1/textures/generate",
           json::array({{{"error", "texture_authentication_required"}},
                        {{"status", 401}, {"json", {{"code", "texture_operation_failed"}, {"operation_state", "terminal"}}}}}));
    EXPECT_EQ(code_of(generate({})), "texture_operation_failed");
    // The default of 0 keeps a missing counter from throwing, so the comparison fails normally
    // instead.
    EXPECT_EQ(get("/__auth/stats")["token_requests"].value("refresh_token", 0), 1);
    EXPECT_EQ(requests_to("/v1/textures/generate").size(), 2u);
}

TEST_F(TextureService, RefreshResendsWithTheNewToken) {
    const std::string old_token = sign_in();
    // Just the first send is scripted to fail; the resend gets the normal answer and must carry a
    // different token.
    script("/v1/textures/generate", json::array({{{"error", "texture_authentication_required"}}}));
    auto reply = generate({});
    ASSERT_TRUE(reply) << reply.error().dump();
    json sent = requests_to("/v1/textures/generate");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1]["authorization"], "Bearer " + old_token);
}

TEST_F(TextureService, FailuresBeforeTheServiceHasTheRequest) {
    EXPECT_EQ(code_of(generate({})), "texture_authentication_required");  // not signed in
    sign_in();
    EXPECT_EQ(code_of(generate({{"name", "1sword"}})), "texture_request_invalid");
    EXPECT_EQ(code_of(generate({{"operationId", ""}})), "texture_request_invalid");
    EXPECT_EQ(code_of(generate({{"requestedWidth", 16}})), "texture_request_invalid");
    // Neither the missing session nor the three invalid requests reached the service.
    EXPECT_TRUE(requests_to("/v1/textures/generate").empty());

    // No refresh token left: the refresh finds no session.
    {
        // The inner block releases the auth lock before the next command, which needs the same
        // state. The stored copy is removed as well, because sign_in wrote the token to both
        // places.
        auto auth = app.state->auth.lock();
        (*auth)->refresh_token.reset();
    }
    (void)t.credentials->remove(kCredentialService, kRefreshTokenEntry);
    script("/v1/textures/generate", json::array({{{"error", "texture_authentication_required"}}}));
    EXPECT_EQ(code_of(generate({})), "texture_authentication_required");

    // A full session is needed again, or the next call would stop at authentication and never try
    // to connect.
    sign_in();
    app.config.api_base = "http://127.0.0.1:9";  // nothing listens there
    // With no reply at all, the outcome of the operation cannot be told, so the code is unknown
    // and not a definite failure.
    EXPECT_EQ(code_of(generate({})), "texture_operation_unknown");

    // This comes last because sign_in and the other steps use app.state.
    app.state.reset();
    EXPECT_EQ(code_of(generate({})), "texture_request_invalid");
}

TEST_F(TextureService, SizeArgumentsMustBeUnsigned32Bit) {
    // Arguments are checked before the session, so this test needs no sign_in. A negative or too
    // large integer is an invalid value, while a fraction is an invalid type. 4294967296 is 2 to
    // the power of 32, one past the largest u32.
    EXPECT_EQ(error_of(generate({{"requestedWidth", -1}, {"requestedHeight", 16}})),
              "invalid args `requestedWidth` for command `texture_generate`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(error_of(generate({{"requestedWidth", 16}, {"requestedHeight", 1.5}})),
              "invalid args `requestedHeight` for command `texture_generate`: invalid type: floating point `1.5`, expected u32");
    EXPECT_EQ(error_of(testing::invoke(app, "texture_search", {{"category", "item"}, {"limit", 4294967296}})),
              "invalid args `limit` for command `texture_search`: invalid value: integer `4294967296`, expected u32");
    // Called directly, since the generate helper would fill in the missing name.
    EXPECT_EQ(error_of(testing::invoke(app, "texture_generate", {{"category", "item"}, {"description", "d"}})),
              "invalid args `name` for command `texture_generate`: command texture_generate missing required key name");
}

TEST_F(TextureService, SearchBodiesCarryOnlyWhatWasGiven) {
    sign_in();
    // A null source counts as not given and is absent from the body below.
    auto found = testing::invoke(app, "texture_search", {{"category", "item"}, {"source", nullptr}});
    ASSERT_TRUE(found) << found.error().dump();
    EXPECT_GE((*found)["results"].size(), 3u);
    // Zero and the empty string are values like any other, so they must be sent on and not
    // mistaken for missing ones.
    ASSERT_TRUE(testing::invoke(app, "texture_search", {{"category", "block"}, {"limit", 0}, {"query", ""}}));
    ASSERT_TRUE(testing::invoke(app, "mod_model_search", {{"source", "alexsmobs"}, {"query", "croc"}}));
    auto model = testing::invoke(app, "mod_model_sample", {{"source", "alexsmobs"}, {"modelName", "crocodile"}});
    ASSERT_TRUE(model) << model.error().dump();
    EXPECT_EQ((*model)["textures"][0]["texture_path"], "alexsmobs/textures/entity/crocodile.png");
    // The model arrives as a string that itself contains JSON, so it takes a second parse to look
    // inside.
    EXPECT_TRUE(json::parse((*model)["model_json"].get<std::string>()).contains("elements"));

    // Dumped bodies have sorted keys, so one text comparison covers both the values and the
    // absence of extra keys.
    auto bodies = [&](const std::string& path) {
        std::vector<std::string> out;
        for (const auto& r : requests_to(path)) out.push_back(r["body"].dump());
        return out;
    };
    EXPECT_THAT(bodies("/v1/textures/search"),
                ::testing::ElementsAre(R"({"category":"item"})", R"({"category":"block","limit":0,"query":""})"));
    EXPECT_THAT(bodies("/v1/models/search"), ::testing::ElementsAre(R"({"query":"croc","source":"alexsmobs"})"));
    EXPECT_THAT(bodies("/v1/models/sample"), ::testing::ElementsAre(R"({"model_name":"crocodile","source":"alexsmobs"})"));
}

TEST_F(TextureService, TooManyRequestsIsRetriedWithGrowingPauses) {
    sign_in();
    json four = json::array();
    // Four refusals and then a normal answer make five sends, which is still within the limit.
    for (int i = 0; i < 4; ++i) four.push_back({{"status", 429}, {"body", ""}});
    script("/v1/textures/search", four);
    auto found = testing::invoke(app, "texture_search", {{"category", "item"}});
    ASSERT_TRUE(found) << found.error().dump();
    EXPECT_EQ(requests_to("/v1/textures/search").size(), 5u);

    // Clears the request log too; otherwise the next count would include the five sends above.
    post("/__texture/reset");
    json six = json::array();
    // More refusals are queued than the command uses. It gives up after six sends, and an extra
    // attempt would be refused as well and show in the count.
    for (int i = 0; i < 7; ++i) six.push_back({{"status", 429}, {"body", ""}});
    script("/v1/textures/search", six);
    EXPECT_EQ(error_of(testing::invoke(app, "texture_search", {{"category", "item"}})),
              "too many requests, wait a moment and try again");
    EXPECT_EQ(requests_to("/v1/textures/search").size(), 6u);

    post("/__texture/reset");
    // A 503 is reported at once: one request, no retry.
    script("/v1/models/search", json::array({{{"status", 503}, {"body", ""}}}));
    EXPECT_EQ(error_of(testing::invoke(app, "mod_model_search", {{"source", "x"}})), "that service is not available yet");
    EXPECT_EQ(requests_to("/v1/models/search").size(), 1u);
}

TEST_F(TextureService, SearchesPausingAfterTooManyRequestsHoldNoWorker) {
    // More searches than worker threads, each told to wait twice. With the
    // pauses on timers every search sends its first request before any sends
    // its third, however slowly a loaded machine starts them (up to the 3 s
    // of the two pauses).
    sign_in();
    // The two pauses are then 1 s and 2 s, the 3 s mentioned above.
    app.config.texture.first_rate_limit_pause = std::chrono::milliseconds(1000);
    // hardware_concurrency may return 0, and the lower bound of 8 covers that. With 8 threads n is
    // 17, so 34 refusals are queued and 51 requests are expected.
    const std::size_t n = 2 * std::max(8u, std::thread::hardware_concurrency()) + 1;
    json busy = json::array();
    // The refusals are shared by all searches. Each search gets exactly two of them if every first
    // and second send comes before any third.
    for (std::size_t i = 0; i < 2 * n; ++i) busy.push_back({{"status", 429}, {"body", ""}});
    script("/v1/textures/search", busy);
    std::vector<std::future<CommandReply>> searches;
    for (std::size_t i = 0; i < n; ++i) {
        // The async policy gives each search a thread of its own at once; a deferred one would not
        // start until get is called. i is captured by value because the loop goes on changing it.
        searches.push_back(std::async(std::launch::async, [this, i] {
            // The number in the query makes each body unique, so the log can be sorted by search
            // afterwards.
            return testing::invoke(app, "texture_search", {{"category", "item"}, {"query", "q" + std::to_string(i)}});
        }));
        // The stand-in's listen queue is short: a burst of connections
        // would wait for the kernel's resend of the refused ones.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& search : searches) EXPECT_TRUE(search.get());
    auto sent = requests_to("/v1/textures/search");
    ASSERT_EQ(sent.size(), 3 * n);
    std::map<std::string, int> sends;
    // first_third starts past the end of the log, so the first real third send always replaces it.
    std::size_t last_first = 0, first_third = sent.size();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The log is in arrival order, so the running count per body tells whether this is that
        // search's first, second or third send.
        const int count = ++sends[sent[i]["body"].dump()];
        if (count == 1) last_first = i;
        if (count == 3) first_third = std::min(first_third, i);
    }
    EXPECT_EQ(sends.size(), n);
    for (const auto& [body, count] : sends) EXPECT_EQ(count, 3) << body;
    // If a pause kept its worker busy, the first searches would finish all three sends while
    // others still waited for a thread, and this order would break.
    EXPECT_LT(last_first, first_third) << "a search sent its third request before another had sent its first";
}

TEST_F(TextureService, SearchRepliesPassThroughOrAreUnreadable) {
    sign_in();
    // One reply is not JSON and is refused; the other is an array and passes through unchanged, so
    // the reply need not be an object.
    script("/v1/textures/search", json::array({{{"body", "not json"}}, {{"json", json::array({1, 2})}}}));
    EXPECT_EQ(error_of(testing::invoke(app, "texture_search", {{"category", "item"}})),
              "the texture search sent a reply that could not be read");
    auto list = testing::invoke(app, "texture_search", {{"category", "item"}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->dump(), "[1,2]");
    script("/v1/models/sample", json::array({{{"body", "{"}}}));
    EXPECT_EQ(error_of(testing::invoke(app, "mod_model_sample", {{"source", "x"}, {"modelName", "y"}})),
              "the model sample sent a reply that could not be read");
    // The service's own error text is shown to the user with its outer spaces trimmed.
    script("/v1/models/sample", json::array({{{"status", 404}, {"json", {{"error", "  no model called y "}}}}}));
    EXPECT_EQ(error_of(testing::invoke(app, "mod_model_sample", {{"source", "x"}, {"modelName", "y"}})), "no model called y");

    app.state.reset();
    // Without state, searches fail with this plain string, while texture_generate answers with its
    // texture_request_invalid record.
    EXPECT_EQ(error_of(testing::invoke(app, "texture_search", {{"category", "item"}})), "state not found");
}

TEST_F(TextureService, StageSampleLimitsAndFailures) {
    sign_in();
    auto stage = [&](const std::string& path) { return testing::invoke(app, "texture_stage_sample", {{"samplePath", path}}); };
    // 4 MiB is 4 * 1024 * 1024 = 4194304 bytes, and exactly that much is allowed. The chunked
    // samples make sure the limit gives the same result for that form of transfer.
    for (const char* path : {"big/exact-4mib.png", "big/exact-4mib-chunked.png"}) {
        auto staged = stage(path);
        ASSERT_TRUE(staged) << path << ": " << staged.error().dump();
        EXPECT_EQ(fs::file_size(std::string((*staged)["path"])), 4194304u) << path;
    }
    for (const char* path : {"big/over-4mib.png", "big/over-4mib-chunked.png"})
        EXPECT_EQ(error_of(stage(path)), "that image is larger than expected") << path;
    // Two samples are already staged, so the check after the failures compares with this count,
    // not with zero.
    const std::size_t before = staged_count();
    EXPECT_EQ(error_of(stage("broken/empty.png")), "that sample texture came back empty");
    EXPECT_THAT(error_of(stage("broken/not-a-png.png")), StartsWith("the image could not be read: "));
    EXPECT_EQ(error_of(stage("broken/cut-off.png")), "the image download stopped early");
    EXPECT_EQ(error_of(stage("nowhere.png")), "no sample texture at nowhere.png");
    EXPECT_EQ(staged_count(), before);

    auto big = stage("big/512.png");
    ASSERT_TRUE(big);
    // These 13 characters show that height comes first: keys are sorted here, unlike in the result
    // of texture_generate.
    EXPECT_EQ(big->dump().substr(0, 13), R"({"height":512)");
    EXPECT_EQ((*big)["width"], 512);
    script("/v1/textures/sample", json::array({{{"status", 429}}}));
    auto served = stage("big/512.png");  // one 429, then the sample itself
    ASSERT_TRUE(served);
    EXPECT_EQ(testing::read_file_bytes((*served)["path"]), testing::read_file_bytes((*big)["path"]));
}

TEST_F(TextureService, SamplePaletteThenRecolour) {
    sign_in();
    const std::string sample = "vanilla/item/ruby.png";
    auto read = testing::invoke(app, "texture_palette", {{"samplePath", sample}});
    ASSERT_TRUE(read) << read.error().dump();
    EXPECT_EQ((*read)["sample_path"], sample);
    // The token stands for the palette as it was read, and recolouring is refused once the two no
    // longer belong together.
    const std::string token = (*read)["palette_token"];
    const std::string group = (*read)["groups"][0]["id"];

    // The colours are passed through as given, so the calls below can use both the object form and
    // the pair form of a request.
    auto recolor = [&](const std::string& tok, json colors) {
        return testing::invoke(app, "texture_recolor", {{"samplePath", sample}, {"token", tok}, {"colors", colors}});
    };
    auto done = recolor(token, json::array({{{"group", group}, {"to", "#ffd700"}}}));
    ASSERT_TRUE(done) << done.error().dump();
    EXPECT_TRUE(fs::exists(std::string((*done)["path"])));
    EXPECT_EQ((*done)["applied"][0]["to"], "#ffd700");

    const std::string stale = "that palette is out of date, so read the palette for `" + sample + "` again";
    // Dropping the first character and adding a 0 keeps the token's length, so a check of length
    // alone would not notice.
    EXPECT_EQ(error_of(recolor(token.substr(1) + "0", json::array({json::array({group, "#fff"})}))), stale);
    // The sample changed on the service between the read and the recolour.
    auto other = testing::rgba_png(testing::make_image(4, 4, {10, 200, 10, 255}));
    // The token is the one that worked above; replacing the sample's image is enough to make it
    // out of date.
    post("/__texture/samples", {{"path", sample}, {"png_base64", base64_encode(other)}});
    EXPECT_EQ(error_of(recolor(token, json::array({json::array({group, "#fff"})}))), stale);

    // Clears the log, so that the last check speaks for this call alone: an empty colour list is
    // refused before the sample is downloaded.
    post("/__texture/reset");
    EXPECT_EQ(error_of(recolor(token, json::array())), "no colours were chosen, so there is nothing to change");
    EXPECT_TRUE(requests_to("/v1/textures/sample").empty());
}

}  // namespace
}  // namespace velmora
