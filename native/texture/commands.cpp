// Command rows of the texture tools.
#include <cstdint>

#include "native/app/command_table.hpp"
#include "native/common/co_try.hpp"
#include "native/texture/licence_notices.hpp"
#include "native/texture/palette_commands.hpp"
#include "native/texture/recolor.hpp"
#include "native/texture/service_calls.hpp"
#include "native/texture/texture_generate.hpp"

namespace velmora {
namespace {

// The shell's rejection for an argument its reader could not take.
std::string invalid_args(std::string_view command, std::string_view key, const std::string& cause) {
    // The argument comes first and the command second, so a bad limit in a texture search is
    // reported against limit, then texture_search, with the cause last.
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + cause;
}

// Sizes and limits are unsigned 32-bit integers; the table's reader checked
// only that the value is a number.
Result<std::optional<std::uint32_t>> optional_u32(const std::optional<json>& value, std::string_view command,
                                                  std::string_view key) {
    // An absent argument succeeds with an empty optional, so the service can tell "not given" from
    // a given 0.
    if (!value) return std::optional<std::uint32_t>{};
    // The range is tested on the 64-bit value, because reading 4294967296 straight into 32 bits
    // would cut it to 0.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 0xffffffffu)
        return std::optional<std::uint32_t>(value->get<std::uint32_t>());
    // This takes integers stored as signed. Unsigned values also count as integers, so one that
    // failed the test above arrives here too: 4294967296 breaks the upper bound, and 2^63 or more
    // turns negative and breaks the lower one.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 0xffffffff)
        return std::optional<std::uint32_t>(std::uint32_t(value->get<std::int64_t>()));
    // A float is refused by its type even when it is whole, so 16.0 does not pass as 16.
    if (value->is_number_float())
        return fail_text(invalid_args(command, key, "invalid type: " + describe_json_value(*value) + ", expected u32"));
    // What is left is chiefly an integer out of range, such as -1 or 4294967296, hence "value" and
    // not "type".
    return fail_text(invalid_args(command, key, "invalid value: " + describe_json_value(*value) + ", expected u32"));
}

// Reads the entries in order and stops at the first bad one, so a list is accepted whole or
// refused whole; an empty list gives no requests and no error.
Result<std::vector<RecolorRequest>> recolor_requests(const json& colors, std::string_view command) {
    std::vector<RecolorRequest> requests;
    for (const auto& entry : colors) {
        auto request = read_recolor_request(entry);
        // The rejection names the colors argument as a whole; what was wrong with the entry is
        // told only by the reader's own text.
        if (!request) return fail_text(invalid_args(command, "colors", request.error()));
        requests.push_back(std::move(*request));
    }
    return requests;
}

// Turns a service's result into the reply: the JSON becomes the reply itself, and an error text
// goes through reply_error.
CommandReply reply_json(Result<json> result) {
    if (!result) return reply_error(std::move(result).error());
    return std::move(*result);
}

// The commands that wait for the service, as coroutines that hold no thread.
Task<Result<json>> fail_now(std::string text) { co_return fail_text(std::move(text)); }

// The task is taken by value, so this coroutine's frame owns it for as long as it is suspended on
// it.
Task<CommandReply> json_task(Task<Result<json>> work) {
    auto result = co_await std::move(work);
    co_return reply_json(std::move(result));
}

using SearchTextures = Args<Text<"category">, OptionalText<"source">, OptionalText<"query">, OptionalNumber<"limit">>;

// The arguments are taken by value and so live in the coroutine's frame across the wait. The
// application is held by reference and must outlive the task.
Task<CommandReply> search_textures(App& app, SearchTextures args) {
    // The limit is read before the state is looked at, so a bad limit is reported even when there
    // is no state. The command name is repeated here for the rejection text and must be kept equal
    // to the one in texture_commands.
    VELMORA_CO_TRY_NOW(limit, optional_u32(args["limit"_key], "texture_search", "limit"));
    if (!app.state) co_return reply_error("state not found");
    auto searching = texture_search(app, args["category"_key], args["source"_key], args["query"_key], limit);
    auto result = co_await std::move(searching);
    co_return reply_json(std::move(result));
}

using SearchModels = Args<Text<"source">, OptionalText<"query">, OptionalNumber<"limit">>;

// Follows the same steps as search_textures: limit, state, search, reply.
Task<CommandReply> search_models(App& app, SearchModels args) {
    VELMORA_CO_TRY_NOW(limit, optional_u32(args["limit"_key], "mod_model_search", "limit"));
    if (!app.state) co_return reply_error("state not found");
    auto searching = mod_model_search(app, args["source"_key], args["query"_key], limit);
    auto result = co_await std::move(searching);
    co_return reply_json(std::move(result));
}

using GenerateTexture = Args<Text<"category">, Text<"name">, Text<"description">, OptionalText<"operationId">,
                             OptionalNumber<"requestedWidth">, OptionalNumber<"requestedHeight">>;

// Both sizes are read before the generator is called, width first, so when both are bad only the
// width is reported. Unlike the searches, this makes no state test of its own.
Task<CommandReply> generate_texture(App& app, GenerateTexture args) {
    VELMORA_CO_TRY_NOW(width, optional_u32(args["requestedWidth"_key], "texture_generate", "requestedWidth"));
    VELMORA_CO_TRY_NOW(height, optional_u32(args["requestedHeight"_key], "texture_generate", "requestedHeight"));
    // The request is filled by position, so this order has to follow the one texture_generate's
    // parameter expects; swapping width and height would still compile.
    auto generating = texture_generate(
        app, {args["category"_key], args["name"_key], args["description"_key], args["operationId"_key], width, height});
    auto result = co_await std::move(generating);
    // The page is rejected with the structured record itself.
    if (!result) co_return std::unexpected(texture_error_json(result.error()));
    co_return texture_generate_result_json(*result);
}

// The colours are parsed before the service is called, so one bad entry ends the command before
// any recolouring starts.
Task<CommandReply> recolor_sample(App& app, Args<Text<"samplePath">, Text<"token">, List<"colors">> args) {
    VELMORA_CO_TRY_NOW(colors, recolor_requests(args["colors"_key], "texture_recolor"));
    auto recoloring = texture_recolor(app, args["samplePath"_key], args["token"_key], std::move(colors));
    auto result = co_await std::move(recoloring);
    co_return reply_json(std::move(result));
}

// Differs from recolor_sample in taking the image itself as base64 text alongside a path; the
// colour list goes through the same reader, under this command's own name.
Task<CommandReply> recolor_png(App& app, Args<Text<"pngBase64">, Text<"path">, Text<"token">, List<"colors">> args) {
    VELMORA_CO_TRY_NOW(colors, recolor_requests(args["colors"_key], "texture_recolor_png"));
    auto recolouring = texture_recolor_png(app, args["pngBase64"_key], args["path"_key], args["token"_key], std::move(colors));
    co_return reply_json(co_await std::move(recolouring));
}

}  // namespace

// Binds each command name to its handler. Handlers that must convert an argument first are named
// coroutines, which can end early with a rejection; those that only pass text along are lambdas
// that wrap the service's task in json_task.
std::vector<CommandRow> texture_commands() {
    using enum CommandKind;
    return {
        command("texture_search", Async, search_textures),
        command("texture_generate", Async, generate_texture),
        command("texture_palette", Async,
                [](App& app, Args<Text<"samplePath">> args) { return json_task(texture_palette(app, args["samplePath"_key])); }),
        command("texture_recolor", Async, recolor_sample),
        command("texture_palette_png", Async,
                [](App& app, Args<Text<"pngBase64">, Text<"path">> args) {
                    return json_task(texture_palette_png(app, args["pngBase64"_key], args["path"_key]));
                }),
        command("texture_recolor_png", Async, recolor_png),
        command("texture_stage_sample", Async,
                [](App& app, Args<Text<"samplePath">> args) -> Task<CommandReply> {
                    // This lambda is not a coroutine and must return a task on either path, so the
                    // error is wrapped in one that fails when awaited.
                    if (!app.state) return json_task(fail_now("state not found"));
                    return json_task(texture_stage_sample(app, args["samplePath"_key]));
                }),
        command("mod_model_search", Async, search_models),
        command("mod_model_sample", Async,
                [](App& app, Args<Text<"source">, Text<"modelName">> args) -> Task<CommandReply> {
                    // The state is tested before the service is called, with the same wrapped
                    // error as in texture_stage_sample's row.
                    if (!app.state) return json_task(fail_now("state not found"));
                    return json_task(mod_model_sample(app, args["source"_key], args["modelName"_key]));
                }),
        command("record_mod_license", Async,
                [](App&, Args<Text<"folder">, Text<"source">> args) {
                    // This handler returns a finished reply and not a task: the licence files are
                    // written within the call itself, and the application is not needed.
                    return reply_json(record_mod_license(args["folder"_key], args["source"_key]));
                }),
    };
}

}  // namespace velmora
