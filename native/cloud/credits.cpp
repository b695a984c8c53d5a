/*
 * Fetches the account's credit figures and opens the web page about them. A fetch sends the
 * session's access token as a bearer token and, when the service answers 401, has the session
 * renewed and sends once more. The body of a successful reply is parsed strictly into CreditsInfo,
 * which is turned back into JSON for the page. Nothing is kept here between calls: the session in
 * App is the only shared state.
 */
#include "native/cloud/credits.hpp"

#include "native/cloud/api_client.hpp"
#include "native/cloud/session.hpp"
#include "native/cloud/strict_json.hpp"
#include "native/common/co_try.hpp"

namespace velmora {
namespace {

http::Request credits_request(const App& app, const std::string& token) {
    return {"GET", api_url(app, "/v1/credits"), {{"Authorization", "Bearer " + token}}, std::nullopt};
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

Task<Result<CreditsInfo>> auth_get_credits(App& app) {
    VELMORA_CO_TRY_NOW(token, session_access_token(*app.state));
    // A bounded wait for the reply as for the other account requests: a hung
    // service must not hold the page's credits display for ever.
    auto client = http::Client::create(api_client_options(app, app.config.cloud.account_read_timeout));
    if (!client) co_return fail_text("http client: " + client.error());
    auto sending = client->send_async(credits_request(app, token));
    auto reply = co_await std::move(sending);
    if (!reply) co_return fail_text("credits request: " + reply.error());
    long status = reply->status();
    if (status == 401) {
        {
            // Moving the reply into this inner scope destroys it at the closing brace, so the
            // refused response is released before the renewal and the second request begin.
            http::Response dropped = std::move(*reply);
        }
        // The refused token goes along so that a renewal another caller has just finished is used
        // instead of starting a second one.
        VELMORA_CO_TRY(fresh, renewed_access_token(app, token));
        auto resending = client->send_async(credits_request(app, fresh));
        reply = co_await std::move(resending);
        if (!reply) co_return fail_text("credits retry request: " + reply.error());
        status = reply->status();
    }
    // A 401 on the second attempt ends here as well, since the request is repeated once at most.
    if (status < 200 || status > 299) co_return fail_text("failed to fetch credits");
    auto reading = reply->read_all_async();
    auto body = co_await std::move(reading);
    if (!body) co_return fail_text("parse credits: " + body.error());
    auto credits = parse_credits(*body);
    if (!credits) co_return fail_text("parse credits: " + credits.error());
    co_return *credits;
}

Result<void> open_credits_page(App& app) {
    if (auto opened = app.host->open_url(app.config.site_base + "/credits"); !opened)
        return fail_text("open credits: " + opened.error());
    return {};
}

}  // namespace velmora
