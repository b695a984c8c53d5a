// The base64 palette and recolour commands through the dispatcher, staging
// into a temporary local data folder.
#include <gmock/gmock.h>

#include <filesystem>

#include "native/common/encoding.hpp"
#include "native/texture/png_codec.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/texture/png_fixtures.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A 16 x 16 sword-like sprite: a red blade with a darker edge, a grey hilt,
// on a transparent ground.
RgbaImage sprite() {
    RgbaImage image = testing::make_image(16, 16);
    // Step i puts a blade pixel at (i, 15 - i) and its edge one to the right, for instance (2, 13)
    // and (3, 13). The blade moves one row per step, so blade and edge never overlap, and the loop
    // leaves 12 pixels of each.
    for (std::uint32_t i = 2; i < 14; ++i) {
        testing::set_pixel(image, i, 15 - i, {200, 30, 30, 255});
        testing::set_pixel(image, i + 1, 15 - i, {150, 20, 20, 255});
    }
    // Lands on (0, 12), (1, 13), (2, 12) and (3, 13). The last is the edge pixel of step i = 2, so
    // this loop has to run after the blade loop for the counts tested below: 12 blade, 11 edge and
    // 4 hilt pixels.
    for (std::uint32_t i = 0; i < 4; ++i) testing::set_pixel(image, i, 12 + (i % 2), {128, 128, 128, 255});
    return image;
}

std::string base64_of(const std::vector<std::uint8_t>& bytes) { return base64_encode(bytes); }

// Gives each test its own data folder, app and encoded sprite. Members are built in the order they
// are declared: data_home reads data.path(), and the app is constructed only after data_home, so
// reordering them could let staged files land outside the temporary folder.
class PaletteCommands : public ::testing::Test {
protected:
    testing::TempDir data;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
    testing::TestApp t;
    std::string png = base64_of(testing::rgba_png(sprite()));

    fs::path staging() const { return data.path() / "com.velmoraai.app" / "generated-textures"; }
    // The exists check comes first because fs::is_empty throws for a missing path. A staging
    // folder that was never created therefore counts as nothing staged.
    bool staged_anything() const { return fs::exists(staging()) && !fs::is_empty(staging()); }

    // A failure is recorded without stopping the test, and the caller goes on with a null json.
    // The streamed reply.error() is evaluated only when the expectation fails, so it is not
    // touched on success.
    json read(const std::string& base64, const std::string& path = "textures/item/sword.png") {
        auto reply = testing::invoke(t.app, "texture_palette_png", {{"pngBase64", base64}, {"path", path}});
        EXPECT_TRUE(reply) << reply.error().dump();
        return reply ? json(*reply) : json();
    }

    // The colors json is passed on untouched, so tests can send entries of the wrong shape as well
    // as good ones.
    CommandReply recolor(const std::string& token, json colors, const std::string& path = "textures/item/sword.png",
                         const std::string& base64 = "") {
        return testing::invoke(
            t.app, "texture_recolor_png",
            {{"pngBase64", base64.empty() ? png : base64}, {"path", path}, {"token", token}, {"colors", colors}});
    }

    // Expects a failure whose error is a plain string. If the command succeeds, the returned word
    // makes the caller's text comparison fail too, and error() is not read on a reply that has
    // none.
    std::string error_of(const CommandReply& reply) {
        EXPECT_FALSE(reply);
        return reply ? std::string("succeeded") : reply.error().get<std::string>();
    }
};

TEST_F(PaletteCommands, ReadThenRecolourStagesTheNewTexture) {
    json palette = read(png);
    EXPECT_EQ(palette["width"], 16);
    EXPECT_EQ(palette["visible_pixels"], 27);  // the hilt covers one edge pixel
    EXPECT_FALSE(palette.contains("sample_path"));
    ASSERT_EQ(palette["groups"].size(), 2u);
    EXPECT_EQ(palette["groups"][0]["id"], "red");
    // 12 blade and 11 edge pixels: the representative sits halfway in
    // lightness, and the tie goes to the smaller colour, the edge's.
    EXPECT_EQ(palette["groups"][0]["color"], "#961414");
    EXPECT_EQ(palette["groups"][1]["id"], "grey");

    // An entry is given here as a pair of group id and new colour; TokenBindsPathAndPalette uses
    // the object form with "group" and "to".
    auto reply = recolor(palette["palette_token"], json::array({json::array({"red", "#2e8b57"})}));
    ASSERT_TRUE(reply) << reply.error().dump();
    EXPECT_EQ((*reply)["applied"][0]["id"], "red");
    EXPECT_EQ((*reply)["applied"][0]["to"], "#2e8b57");
    EXPECT_EQ((*reply)["kept"][0]["id"], "grey");
    const std::string staged = (*reply)["path"];
    EXPECT_EQ(fs::path(staged).parent_path(), staging());
    auto image = decode_png_rgba(testing::read_file_bytes(staged));
    ASSERT_TRUE(image);
    // (4, 12) is the edge pixel of step i = 3. Its old colour, #961414, was the group's
    // representative, so it takes the requested colour exactly, while other shades of the group
    // are shifted relative to it.
    EXPECT_EQ(testing::pixel_at(*image, 4, 12), (std::array<std::uint8_t, 4>{0x2e, 0x8b, 0x57, 255}));
    auto blade = testing::pixel_at(*image, 2, 13);
    EXPECT_GT(blade[1], 0x8b);  // the lighter blade stays lighter, now green
    EXPECT_GT(blade[1], blade[0]);
    // The hilt was not in the request, so its grey has to come through unchanged; the next check
    // does the same for the transparent ground.
    EXPECT_EQ(testing::pixel_at(*image, 0, 12), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
    EXPECT_EQ(testing::pixel_at(*image, 15, 15)[3], 0);
    // The reported count has to match a fresh count on the decoded staged file, not the colours of
    // the input.
    EXPECT_EQ((*reply)["colors"], count_distinct_colors(*image));
}

TEST_F(PaletteCommands, TokenBindsPathAndPalette) {
    std::string token = read(png)["palette_token"];
    json colors = json::array({{{"group", "red"}, {"to", "#00f"}}});
    std::string flipped = token;
    // Swaps one character for another hex digit, picking 'b' when it is already 'a', so the token
    // always differs but keeps its length and alphabet.
    flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
    const std::string stale = "that palette is out of date, so read the texture's palettes again with view_texture_palette";
    EXPECT_EQ(error_of(recolor(flipped, colors)), stale);
    // A single leading space makes the token stale: it is compared as it stands, without trimming.
    EXPECT_EQ(error_of(recolor(" " + token, colors)), stale);
    EXPECT_EQ(error_of(recolor(token, colors, "textures/item/other.png")), stale);
    // The stale token is reported before a bad colour code or group.
    EXPECT_EQ(error_of(recolor(flipped, json::array({json::array({"teal", "nope"})}))), stale);
    // None of the refused requests above may leave a file behind.
    EXPECT_FALSE(staged_anything());
    // With a valid token the check reaches the group names, and the message lists the ids the
    // palette does have, in palette order.
    EXPECT_EQ(error_of(recolor(token, json::array({json::array({"teal", "#fff"})}))),
              "this sample has no palette called \"teal\": it has red, grey");
}

// The image text here would fail to decode, so getting the count messages shows that the number of
// entries is checked first. Seven entries are refused even though they all name the same group:
// entries are counted, not distinct ids.
TEST_F(PaletteCommands, RequestCountComesBeforeAnyDecoding) {
    EXPECT_EQ(error_of(recolor("x", json::array(), "p", "!!not base64!!")),
              "no colours were chosen, so there is nothing to change");
    json seven = json::array();
    for (int i = 0; i < 7; ++i) seven.push_back(json::array({"red", "#fff"}));
    EXPECT_EQ(error_of(recolor("x", seven, "p", "!!not base64!!")),
              "a texture has at most 6 palettes, so 7 colours cannot all belong to it");
}

// Token "x" would be stale, yet the argument error is what comes back, so the shape of the entries
// is checked before the token.
TEST_F(PaletteCommands, MalformedColourEntryIsAnArgumentError) {
    auto reply = recolor("x", json::array({json::array({"red"})}));
    EXPECT_EQ(error_of(reply),
              "invalid args `colors` for command `texture_recolor_png`: invalid length 1, expected struct RecolorRequest with 2 "
              "elements");
    EXPECT_EQ(
        error_of(recolor("x", json::array({5}))),
        "invalid args `colors` for command `texture_recolor_png`: invalid type: integer `5`, expected struct RecolorRequest");
}

TEST_F(PaletteCommands, Base64MustBeExact) {
    // Whitespace around the whole text is accepted, unlike the line break inside it that
    // broken_line tries.
    EXPECT_EQ(read(" \n" + png + "\n ")["width"], 16);
    const std::string unreadable = "the texture came back unreadable";
    std::string broken_line = png;
    broken_line.insert(20, "\n");
    // Four bytes encode to "AQIDBA=="; cutting at the first '=' leaves six characters, so only the
    // padding is missing.
    std::string unpadded = base64_of({1, 2, 3, 4});
    unpadded.erase(unpadded.find('='));
    // In "AB==" the two letters carry 12 bits, 000000 000001. One byte uses the first 8, and the
    // remaining 0001 is not zero, so the text is not the exact encoding of any byte.
    const std::string cases[] = {broken_line, unpadded, "data:image/png;base64," + png, "AB==" /* leftover bits */};
    for (const auto& text : cases) {
        auto reply = testing::invoke(t.app, "texture_palette_png", {{"pngBase64", text}, {"path", "p"}});
        EXPECT_EQ(error_of(reply), unreadable) << text.substr(0, 30);
    }
    // Three bytes encode to "AQID", which is valid base64 without padding, so this input passes
    // the base64 step and fails as an image, with a different message.
    auto not_png = testing::invoke(t.app, "texture_palette_png", {{"pngBase64", base64_of({1, 2, 3})}, {"path", "p"}});
    EXPECT_THAT(error_of(not_png), StartsWith("the image could not be read: "));
}

TEST_F(PaletteCommands, FullyTransparentTextureHasNothingToChange) {
    std::string clear = base64_of(testing::rgba_png(testing::make_image(8, 8)));
    const std::string text = "that sample is fully transparent, so it has no colours to change";
    EXPECT_EQ(error_of(testing::invoke(t.app, "texture_palette_png", {{"pngBase64", clear}, {"path", "p"}})), text);
    // The token "x" is not reported as stale: the palette has to be extracted before a token can
    // be compared with it, and extraction already fails here.
    EXPECT_EQ(error_of(recolor("x", json::array({json::array({"red", "#fff"})}), "p", clear)), text);
}

// Runs on the same fixture, but the notice is written inside the given mod folder rather than the
// staging folder. A folder of the wrong json type is refused with the same wording as a malformed
// colour entry.
TEST_F(PaletteCommands, RecordModLicenseCommand) {
    fs::create_directories(data.path() / "mod" / ".velmora_ai");
    auto reply =
        testing::invoke(t.app, "record_mod_license", {{"folder", (data.path() / "mod").string()}, {"source", "alexsmobs"}});
    ASSERT_TRUE(reply) << reply.error().dump();
    EXPECT_EQ(reply->dump(), R"({"source":"alexsmobs","staged":true})");
    EXPECT_TRUE(fs::exists(data.path() / "mod" / ".velmora-licenses" / "alexsmobs-NOTICE.txt"));
    EXPECT_EQ(error_of(testing::invoke(t.app, "record_mod_license", {{"folder", 5}, {"source", "alexsmobs"}})),
              "invalid args `folder` for command `record_mod_license`: invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace velmora
