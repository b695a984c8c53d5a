/*
 * Checks both ends of the exchange with the texture generator without any network. Outgoing
 * details go through validate_texture_request, which normalises them and builds the JSON body or
 * stops with a message. For replies, check_png_content_type and read_texture_headers judge the
 * headers of an image, while texture_error_for_code turns an error body into a known code with an
 * optional diagnostic. The cases start from valid input and mostly change one thing at a time, so
 * the message shows which rule fired.
 */
#include <gmock/gmock.h>

#include "native/texture/texture_errors.hpp"
#include "native/texture/texture_request.hpp"

namespace velmora {
namespace {

// This is the shortest id that passes; 15 bytes are refused below.
const std::string kId = "abcdefghijklmnop";  // 16 bytes

// Flattens the result to text, "ok" or the error, so that a case fits on one line. The defaults
// are valid, so a case about the category, name or description is not disturbed by the id or the
// size.
std::string validate_error(std::string_view category, std::string_view name, std::string_view description,
                           std::string_view id = kId, std::optional<std::uint32_t> w = {}, std::optional<std::uint32_t> h = {}) {
    auto body = validate_texture_request(category, name, description, id, w, h);
    return body ? "ok" : body.error();
}

TEST(TextureRequest, BodyIsTrimmedLowerCasedAndSorted) {
    // Category and description lose their outer whitespace, category and name are lower-cased, and
    // the tab inside the description stays. Keys are dumped in alphabetical order, which lets the
    // body be compared as text.
    auto body = validate_texture_request(" Block\t", "Ruby_Sword", "  a red\tsword\n", kId, 16, 32);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(
        body->dump(),
        R"({"category":"block","description":"a red\tsword","name":"ruby_sword","operation_id":"abcdefghijklmnop","requested_height":32,"requested_width":16})");
    // Without a size the key is left out of the body, not sent as null.
    auto unsized = validate_texture_request("item", "x", "d", kId, {}, {});
    ASSERT_TRUE(unsized);
    EXPECT_FALSE(unsized->contains("requested_width"));
}

TEST(TextureRequest, ChecksInOrder) {
    // Categories must match a known word exactly, so the plural "blocks" and the spelling "armour"
    // fail.
    EXPECT_EQ(validate_error("blocks", "a", "d"), "invalid texture category");
    EXPECT_EQ(validate_error("armour", "a", "d"), "invalid texture category");
    EXPECT_EQ(validate_error("armor", "a", "d"), "ok");
    // A name may not start with a digit, contain a hyphen or be empty, and 64 characters is the
    // longest allowed.
    EXPECT_EQ(validate_error("item", "1sword", "d"), "invalid texture name");
    EXPECT_EQ(validate_error("item", "ruby-sword", "d"), "invalid texture name");
    EXPECT_EQ(validate_error("item", "", "d"), "invalid texture name");
    EXPECT_EQ(validate_error("item", std::string(65, 'a'), "d"), "invalid texture name");
    EXPECT_EQ(validate_error("item", std::string(64, 'a'), "d"), "ok");
    EXPECT_EQ(validate_error("item", "a", "   "), "a texture description is required");
    // This is a three-byte Unicode space, so trimming has to know more than ASCII whitespace;
    // otherwise the description would count as filled in.
    EXPECT_EQ(validate_error("item", "a", "\xe3\x80\x80"), "a texture description is required");  // U+3000
    EXPECT_EQ(validate_error("item", "a", std::string(600, 'x')), "ok");
    EXPECT_EQ(validate_error("item", "a", std::string(601, 'x')), "the texture description is too long");
    EXPECT_EQ(validate_error("item", "a", "line\nfeed"), "ok");
    // U+0085 belongs to the control characters but is accepted here like a line feed, while BEL
    // and U+009B are refused.
    EXPECT_EQ(validate_error("item", "a", "next\xc2\x85line"), "ok");  // U+0085
    EXPECT_EQ(validate_error("item", "a", "bell\x07"), "the texture description contains invalid characters");
    EXPECT_EQ(validate_error("item", "a", "csi\xc2\x9b"), "the texture description contains invalid characters");
    EXPECT_EQ(validate_error("item", "a", "d", std::string(15, 'a')), "invalid texture operation id");
    EXPECT_EQ(validate_error("item", "a", "d", std::string(129, 'a')), "invalid texture operation id");
    EXPECT_EQ(validate_error("item", "a", "d", std::string(128, '-')), "ok");
    // At 17 bytes the length is fine, so it is the space that makes this id fail; the dot does the
    // same in the next case.
    EXPECT_EQ(validate_error("item", "a", "d", "abcdefghijklmno p"), "invalid texture operation id");
    EXPECT_EQ(validate_error("item", "a", "d", "abcdefghijklmno.p"), "invalid texture operation id");
    EXPECT_EQ(validate_error("item", "a", "d", ""), "invalid texture operation id");
    // One side without the other is an error of its own, reported before any range check could
    // matter. Both 4 and 128 are inside the range.
    EXPECT_EQ(validate_error("item", "a", "d", kId, 16, {}), "texture width and height must be supplied together");
    EXPECT_EQ(validate_error("item", "a", "d", kId, 3, 16), "texture dimensions must be from 4 to 128");
    EXPECT_EQ(validate_error("item", "a", "d", kId, 16, 129), "texture dimensions must be from 4 to 128");
    EXPECT_EQ(validate_error("item", "a", "d", kId, 4, 128), "ok");
}

TEST(TextureRequest, DescriptionLengthCountsBytes) {
    // 300 two-byte characters are 600 bytes; one more is too long.
    std::string e_acute;
    for (int i = 0; i < 300; ++i) e_acute += "\xc3\xa9";
    EXPECT_EQ(validate_error("item", "a", e_acute), "ok");
    // This text has 301 characters but 601 bytes, so a limit counted in characters would wrongly
    // let it through.
    EXPECT_EQ(validate_error("item", "a", e_acute + "x"), "the texture description is too long");
}

// Header names are deliberately in mixed case, and the height carries a plus sign; both must be
// readable.
ReplyHeaders good_headers() {
    return {{"Content-Type", "image/png"},
            {"X-Texture-Width", "16"},
            {"x-texture-height", "+32"},
            {"x-texture-confidence", "0.75"},
            {"x-operation-id", kId}};
}

// Works on its own copy, so the caller's headers stay valid for the next case. The name is matched
// with its exact case, so it must be spelled as in good_headers, or the old entry would remain
// beside the new one. An empty value only removes the header.
ReplyHeaders with(ReplyHeaders headers, const std::string& name, std::optional<std::string> value) {
    std::erase_if(headers, [&](const auto& h) { return h.first == name; });
    if (value) headers.push_back({name, *value});
    return headers;
}

TEST(TextureReplyHeaders, ContentTypeAndMetadata) {
    auto headers = good_headers();
    EXPECT_TRUE(check_png_content_type(headers));
    auto metadata = read_texture_headers(headers, kId);
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->width, 16u);
    EXPECT_EQ(metadata->height, 32u);
    EXPECT_EQ(metadata->confidence, 0.75);

    const char* invalid_type = "the texture generator returned an invalid image type";
    // The type is compared exactly: a parameter, capitals or a trailing control byte all make it
    // invalid.
    for (auto value : {"image/png; charset=binary", "IMAGE/PNG", "image/jpeg", "image/png\x01"})
        EXPECT_EQ(check_png_content_type(with(headers, "Content-Type", value)).error(), invalid_type) << value;
    EXPECT_EQ(check_png_content_type(with(headers, "Content-Type", std::nullopt)).error(), invalid_type);

    struct Case {
        const char* header;
        std::optional<std::string> value;
        const char* error;
    };
    // The messages separate three stages: a missing header is incomplete, text that does not parse
    // is invalid metadata, and a parsed value out of range has its own message. So 4294967296, one
    // more than 32 bits can hold, fails as metadata, while 200 parses and fails as a dimension.
    // NaN likewise parses as a number and is then refused as a confidence.
    const Case cases[] = {
        {"x-operation-id", std::nullopt, "the texture generator returned incomplete metadata"},
        {"X-Texture-Width", "64px", "the texture generator returned invalid metadata"},
        {"X-Texture-Width", "-64", "the texture generator returned invalid metadata"},
        {"X-Texture-Width", " 64", "the texture generator returned invalid metadata"},
        {"X-Texture-Width", "4294967296", "the texture generator returned invalid metadata"},
        {"X-Texture-Width", "200", "the texture generator returned invalid dimensions"},
        {"X-Texture-Width", "\xc3\xa9", "the texture generator returned invalid metadata"},
        {"x-texture-confidence", "NaN", "the texture generator returned invalid confidence"},
        {"x-texture-confidence", "1.5", "the texture generator returned invalid confidence"},
        {"x-texture-confidence", "-0.1", "the texture generator returned invalid confidence"},
        {"x-texture-confidence", "high", "the texture generator returned invalid metadata"},
        {"x-texture-confidence", "1e", "the texture generator returned invalid metadata"},
        {"x-operation-id", "abcdefghijklmnoq", "the texture generator returned the wrong operation id"},
    };
    for (const auto& c : cases) {
        auto result = read_texture_headers(with(headers, c.header, c.value), kId);
        // An accepted header becomes "passed", which matches no expected error, so a wrong success
        // fails with a readable message.
        EXPECT_EQ(result ? std::string("passed") : result.error(), c.error) << c.header << "=" << c.value.value_or("-");
    }
    // Both ends of the range count as valid, and so do an exponent, a bare leading or trailing
    // point and negative zero.
    for (auto value : {"1", "0", "+.5", "5e-1", "1E0", "0.", "-0"}) {
        auto result = read_texture_headers(with(headers, "x-texture-confidence", value), kId);
        EXPECT_TRUE(result) << value;
    }
}

TEST(TextureErrors, ServiceRepliesMapToTheTable) {
    struct Case {
        std::string body;
        const char* code;
        bool has_diagnostic;
    };
    const std::string unknown = "texture_operation_unknown";
    // Joined into several bodies below, so those cases differ in code and state while the
    // diagnostic itself is acceptable.
    const std::string valid_diag = R"({"stage":"cell_grid","reason":"too_small","occupancy":0.5,"x_period":8})";
    // A code is believed only together with a state that fits it; "texture_operation_conflict"
    // needs "terminal" and falls back to unknown with "not_started". A diagnostic can fail in two
    // ways. A readable one with unacceptable content, such as a capital in the stage or an
    // occupancy of -0.5, is dropped and the code survives. One with a missing field, a wrong type
    // or a repeated key makes the whole reply unreadable. The array form lists code, state and an
    // optional diagnostic by position, and a fourth element is refused.
    const Case cases[] = {
        {"", "texture_operation_unknown", false},
        {"not json", "texture_operation_unknown", false},
        {R"({"code":"texture_rate_limited","operation_state":"not_started"} x)", "texture_operation_unknown", false},
        {R"({"code":"texture_rate_limited","operation_state":"not_started","message":"slow down"})", "texture_rate_limited",
         false},
        {R"({"code":"texture_rate_limited","operation_state":"pending"})", "texture_operation_unknown", false},
        {R"({"code":"TEXTURE_RATE_LIMITED","operation_state":"not_started"})", "texture_operation_unknown", false},
        {R"({"code":"texture_operation_conflict","operation_state":"terminal"})", "texture_operation_conflict", false},
        {R"({"code":"texture_operation_conflict","operation_state":"not_started"})", "texture_operation_unknown", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":)" + valid_diag + "}",
         "texture_operation_failed", true},
        {R"({"code":"texture_operation_unknown","operation_state":"unknown","diagnostic":)" + valid_diag + "}",
         "texture_operation_unknown", true},
        {R"({"code":"texture_nope","operation_state":"unknown","diagnostic":)" + valid_diag + "}", "texture_operation_unknown",
         false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":null})", "texture_operation_failed",
         false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"Cell","reason":"x"}})",
         "texture_operation_failed", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"a-b","reason":"x"}})",
         "texture_operation_failed", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":")" + std::string(65, 'a') +
             R"(","reason":"x"}})",
         "texture_operation_failed", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"a","reason":"x","occupancy":-0.5}})",
         "texture_operation_failed", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"a","reason":"x","occupancy":-0.0}})",
         "texture_operation_failed", true},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"reason":"x"}})",
         "texture_operation_unknown", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"a","reason":"x","occupancy":"0.5"}})",
         "texture_operation_unknown", false},
        {R"({"code":"texture_operation_failed","code":"texture_operation_failed","operation_state":"terminal"})",
         "texture_operation_unknown", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"a","stage":"a","reason":"x"}})",
         "texture_operation_unknown", false},
        {R"({"code":"texture_operation_failed","operation_state":"terminal","other":{"a":1,"a":2}})", "texture_operation_failed",
         false},
        {R"({"code":"texture_operation_failed"})", "texture_operation_unknown", false},
        {R"({"code":5,"operation_state":"terminal"})", "texture_operation_unknown", false},
        {R"(["texture_operation_failed", "terminal"])", "texture_operation_failed", false},
        {R"(["texture_operation_failed", "terminal", ["a", "b", 1, null, 3]])", "texture_operation_failed", true},
        {R"(["texture_operation_failed"])", "texture_operation_unknown", false},
        {R"(["texture_operation_failed", "terminal", null, 1])", "texture_operation_unknown", false},
        {R"("texture_operation_failed")", "texture_operation_unknown", false},
        {" \r\n\t"
         R"({"code":"texture_generation_unavailable","operation_state":"not_started"})"
         "\n ",
         "texture_generation_unavailable", false},
    };
    for (const auto& c : cases) {
        auto error = texture_error_for_code(c.body);
        EXPECT_EQ(error.code, c.code) << c.body;
        EXPECT_EQ(error.diagnostic.has_value(), c.has_diagnostic) << c.body;
    }
}

TEST(TextureErrors, BodyLimitAndRecordForm) {
    std::string reply = R"({"code":"texture_rate_limited","operation_state":"not_started","pad":")";
    // The 2 is for the closing quote and brace, so the padded body is exactly 8192 bytes, the
    // largest that is read. One byte more gives the unknown code although the JSON is still valid.
    std::string exact = reply + std::string(8192 - reply.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exact.size(), 8192u);
    EXPECT_EQ(texture_error_for_code(exact).code, "texture_rate_limited");
    std::string over = reply + std::string(8193 - reply.size() - 2, 'x') + "\"}";
    EXPECT_EQ(texture_error_for_code(over).code, "texture_operation_unknown");

    // The reply has no message, so the text in the record comes from the client's own table.
    auto rate = texture_error_for_code(R"({"code":"texture_rate_limited","operation_state":"not_started"})");
    EXPECT_EQ(
        texture_error_json(rate).dump(),
        R"({"code":"texture_rate_limited","message":"Texture generation is temporarily rate limited. No generation operation was started.","operation_state":"not_started"})");
    auto failed = texture_error_for_code(
        R"({"code":"texture_operation_failed","operation_state":"terminal","diagnostic":{"stage":"a","reason":"b","x_period":8,"extra":true}})");
    // Unknown keys are dropped, absent measurements are left out, and the integer 8 comes back as
    // 8.0 because it is held as a floating-point number.
    EXPECT_EQ(texture_error_json(failed)["diagnostic"].dump(), R"({"reason":"b","stage":"a","x_period":8.0})");
}

}  // namespace
}  // namespace velmora
