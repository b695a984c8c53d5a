#include "native/cloud/credits.hpp"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>

#include "native/cloud/device_id.hpp"
#include "native/common/encoding.hpp"
#include "tests/native/cloud/cloud_fixture.hpp"

namespace velmora {
namespace {

using testing::CloudFixture;

TEST(Credits, ReadsTheRecordStrictly) {
    struct Case {
        const char* body;
        const char* json;  // nullptr: "parse credits: ..."
    };
    // Accepted rows show that key order, unknown keys and trailing whitespace don't matter, and
    // that both ends of the signed 64-bit range fit. Refused rows include 1e2, though it equals
    // 100, one past the maximum, and a repeated key even when it is an unrelated empty one.
    const Case cases[] = {
        {R"({"balance":7,"lifetime_purchased":7})", R"({"balance":7,"lifetime_purchased":7})"},
        {R"({"lifetime_purchased":500,"extra":[1],"balance":-3} )", R"({"balance":-3,"lifetime_purchased":500})"},
        {R"({"balance":9223372036854775807,"lifetime_purchased":-9223372036854775808})",
         R"({"balance":9223372036854775807,"lifetime_purchased":-9223372036854775808})"},
        {R"({"balance":7})", nullptr},
        {R"({"balance":1.5,"lifetime_purchased":1})", nullptr},
        {R"({"balance":1e2,"lifetime_purchased":1})", nullptr},
        {R"({"balance":"7","lifetime_purchased":1})", nullptr},
        {R"({"balance":null,"lifetime_purchased":1})", nullptr},
        {R"({"balance":1,"balance":2,"lifetime_purchased":1})", nullptr},
        {R"({"":1,"":2,"balance":1,"lifetime_purchased":1})", nullptr},
        {R"({"balance":9223372036854775808,"lifetime_purchased":1})", nullptr},
        {R"({"balance":1,"lifetime_purchased":1} x)", nullptr},
        {"[]", nullptr},
    };
    for (const auto& c : cases) {
        auto got = parse_credits(c.body);
        if (c.json) {
            ASSERT_TRUE(got) << c.body << ": " << got.error();
            // Serializing again checks both fields at once: balance comes first and extra keys are
            // gone.
            EXPECT_EQ(credits_json(*got).dump(), c.json);
        } else {
            EXPECT_FALSE(got) << c.body;
        }
    }
}

TEST(Credits, CommandAgainstTheService) {
    CloudFixture f;
    EXPECT_EQ(testing::invoke(f.app, "auth_get_credits").error(), "not authenticated");
    // The signed-out call must fail before anything is sent.
    EXPECT_EQ(f.stat("credits_requests"), 0);
    f.sign_in_directly();
    auto credits = testing::invoke(f.app, "auth_get_credits");
    ASSERT_TRUE(credits) << credits.error();
    EXPECT_EQ(credits->dump(), R"({"balance":120,"lifetime_purchased":500})");

    // A forced 401: exactly one refresh and one resend.
    f.post("/__auth/refuse", {{"count", 1}});
    f.post("/__auth/credits", {{"status", 200}, {"body", R"({"balance":7,"lifetime_purchased":7})"}});
    credits = testing::invoke(f.app, "auth_get_credits");
    ASSERT_TRUE(credits) << credits.error();
    EXPECT_EQ(credits->dump(), R"({"balance":7,"lifetime_purchased":7})");
    EXPECT_EQ(f.token_requests("refresh_token"), 1);
    // One request from the first fetch, then the refused one and its resend, make 3.
    EXPECT_EQ(f.stat("credits_requests"), 3);

    // Two refusals use up both the first try and the resend, so the command gives up after a
    // single further refresh, taking the count from 1 to 2.
    f.post("/__auth/refuse", {{"count", 2}});
    EXPECT_EQ(testing::invoke(f.app, "auth_get_credits").error(), "failed to fetch credits");
    EXPECT_EQ(f.token_requests("refresh_token"), 2) << "no second refresh";

    // The body is valid here, so the status alone must cause the failure.
    for (int status : {500, 402}) {
        f.post("/__auth/credits", {{"status", status}, {"body", R"({"balance":1,"lifetime_purchased":1})"}});
        EXPECT_EQ(testing::invoke(f.app, "auth_get_credits").error(), "failed to fetch credits");
    }
    f.post("/__auth/credits", {{"status", 200}, {"body", R"({"balance":"7","lifetime_purchased":7})"}});
    EXPECT_THAT(testing::invoke(f.app, "auth_get_credits").error().get<std::string>(), ::testing::StartsWith("parse credits: "));

    // Removing the stored token leaves the refresh that the 401 sets off with nothing to use,
    // which ends the session rather than giving the general fetch error.
    f.t.credentials->remove(kCredentialService, kRefreshTokenEntry);
    f.post("/__auth/refuse", {{"count", 1}});
    EXPECT_EQ(testing::invoke(f.app, "auth_get_credits").error(), "session expired");

    // A new session gets the command past its sign-in check, so the error comes from the
    // connection to port 1, where nothing is expected to listen.
    f.sign_in_directly();
    f.app.config.api_base = "http://127.0.0.1:1";
    EXPECT_THAT(testing::invoke(f.app, "auth_get_credits").error().get<std::string>(),
                ::testing::StartsWith("credits request: "));
}

TEST(Credits, OpensTheCreditsPage) {
    CloudFixture f;
    ASSERT_TRUE(testing::invoke(f.app, "open_credits_page"));
    // Comparing the whole list also proves that the page was opened just once.
    EXPECT_EQ(f.t.host->opened(), std::vector<std::string>{f.service.base_url() + "/credits"});
    f.t.host->fail_open_with("no handler");
    EXPECT_EQ(testing::invoke(f.app, "open_credits_page").error(), "open credits: no handler");
}

TEST(DeviceId, RejectsPlaceholders) {
    for (const char* p : {"0", "00", "NA", "n/a", "None", "UNKNOWN", "00000000", "0123456789", "1234567890", "SerialNumber",
                          "Not Specified", "not available", "Default string", "0000000000000000", "FFFFFFFFFFFFFFFF",
                          "System Serial Number", "To Be Filled By O.E.M."})
        EXPECT_TRUE(is_placeholder_identifier(p)) << p;
    // Near misses must pass: "000" is accepted although "0", "00" and eight zeros are not, so
    // zeros are not refused at every length. "n/a " shows that the check doesn't trim; that has to
    // happen before it.
    for (const char* p : {"ABC123", "000", "to be filled by oem", "ffffffffffffffff0", "n/a "})
        EXPECT_FALSE(is_placeholder_identifier(p)) << p;
}

TEST(DeviceId, TakesTheFirstUsableSourceTrimmedInItsOwnCase) {
    testing::TempDir dir;
    DeviceIdSources sources{dir.path() / "board", dir.path() / "uuid", dir.path() / "machine"};
    auto put = [](const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    // Rebuilds the expected id independently: a fixed prefix, then the trimmed value, hashed and
    // written as lowercase hex. Changing the prefix would change every id.
    auto digest = [](const std::string& value) { return hex_lower(sha256("velmora-device-id-1|" + value)); };

    EXPECT_EQ(compute_device_id(sources), std::nullopt) << "nothing readable";
    put(sources.machine_id, "6f1c0ce1e0e94b4c9a8b2b1fe4c0d5aa\n");
    EXPECT_EQ(compute_device_id(sources), digest("6f1c0ce1e0e94b4c9a8b2b1fe4c0d5aa"));
    // Sources are filled from the lowest priority up, machine id, then product UUID, then board
    // serial, so each usable value must displace the one before.
    put(sources.product_uuid, "To Be Filled By O.E.M.\n");
    put(sources.board_serial, "   \n");
    EXPECT_EQ(compute_device_id(sources), digest("6f1c0ce1e0e94b4c9a8b2b1fe4c0d5aa")) << "blank and placeholder skipped";
    put(sources.product_uuid, "4C4C4544-0042-3010-8058-B4C04F4E4E32\n");
    EXPECT_EQ(compute_device_id(sources), digest("4C4C4544-0042-3010-8058-B4C04F4E4E32"));
    put(sources.board_serial, "  ABC123 \n");
    EXPECT_EQ(compute_device_id(sources), digest("ABC123"));
    // SHA-256 gives 32 bytes, two hex digits each.
    EXPECT_EQ(compute_device_id(sources)->size(), 64u);
    put(sources.board_serial, std::string("\xff\xfe", 2));
    EXPECT_EQ(compute_device_id(sources), digest("4C4C4544-0042-3010-8058-B4C04F4E4E32")) << "not UTF-8";
    // A pipe in a source's place is skipped, not waited on.
    std::filesystem::remove(sources.board_serial);
    // mkfifo fails if the name exists, hence the removal above. No writer ever opens this pipe, so
    // an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(sources.board_serial.c_str(), 0600), 0);
    EXPECT_EQ(compute_device_id(sources), digest("4C4C4544-0042-3010-8058-B4C04F4E4E32"));
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once; each byte must yield two digits, so 0x0f becomes "0f".
    EXPECT_EQ(hex_lower(std::string("\x00\xab\x0f", 3)), "00ab0f");
}

}  // namespace
}  // namespace velmora
