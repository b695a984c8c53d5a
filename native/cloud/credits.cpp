#include "native/cloud/credits.hpp"

#include "native/cloud/api_client.hpp"
#include "native/cloud/session.hpp"
#include "native/cloud/strict_json.hpp"

namespace velmora {
namespace {

Result<http::Response> send_credits_request(const App& app, const http::Client& client, const std::string& token) {
    http::Request request{"GET", api_url(app, "/v1/credits"), {{"Authorization", "Bearer " + token}}, std::nullopt};
    return client.send(request);
}

}  // namespace

Result<CreditsInfo> parse_credits(std::string_view body) {
    json value = VELMORA_TRY(parse_json_strict(body));
    if (!value.is_object()) return fail_text("invalid type: " + describe_json_value(value) + ", expected struct CreditsInfo");
    CreditsInfo credits;
    credits.balance = VELMORA_TRY(required_i64(value, "balance"));
    credits.lifetime_purchased = VELMORA_TRY(required_i64(value, "lifetime_purchased"));
    return credits;
}

ordered_json credits_json(const CreditsInfo& credits) {
    return ordered_json{{"balance", credits.balance}, {"lifetime_purchased", credits.lifetime_purchased}};
}

Result<CreditsInfo> auth_get_credits(App& app) {
    std::string token = VELMORA_TRY(session_access_token(*app.state));
    // A bounded wait for the reply as for the other account requests: a hung
    // service must not hold the page's credits display for ever.
    auto client = http::Client::create(api_client_options(app, app.config.cloud.account_read_timeout));
    if (!client) return fail_text("http client: " + client.error());
    auto reply = send_credits_request(app, *client, token);
    if (!reply) return fail_text("credits request: " + reply.error());
    long status = reply->status();
    if (status == 401) {
        {
            http::Response dropped = std::move(*reply);
        }
        auto refreshed = VELMORA_TRY(refresh_session(app, token));
        if (!refreshed.authenticated) return fail_text("session expired");
        std::string fresh = VELMORA_TRY(session_access_token(*app.state));
        reply = send_credits_request(app, *client, fresh);
        if (!reply) return fail_text("credits retry request: " + reply.error());
        status = reply->status();
    }
    if (status < 200 || status > 299) return fail_text("failed to fetch credits");
    auto body = reply->read_all();
    if (!body) return fail_text("parse credits: " + body.error());
    auto credits = parse_credits(*body);
    if (!credits) return fail_text("parse credits: " + credits.error());
    return *credits;
}

Result<void> open_credits_page(App& app) {
    if (auto opened = app.host->open_url(app.config.site_base + "/credits"); !opened) return fail_text("open credits: " + opened.error());
    return {};
}

}  // namespace velmora
