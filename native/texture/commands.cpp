// Command rows of the texture tools, in the command table's order.
#include <cstdint>

#include "native/app/command_table.hpp"
#include "native/texture/licence_notices.hpp"
#include "native/texture/palette_commands.hpp"
#include "native/texture/recolor.hpp"
#include "native/texture/service_calls.hpp"
#include "native/texture/texture_generate.hpp"

namespace velmora {
namespace {

// The shell's rejection for an argument its reader could not take.
std::string invalid_args(std::string_view command, std::string_view key, const std::string& cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + cause;
}

// Sizes and limits are unsigned 32-bit integers; the table's reader checked
// only that the value is a number.
Result<std::optional<std::uint32_t>> optional_u32(const CommandArgs& args, std::string_view command,
                                                  std::string_view key) {
    auto value = args.optional_number_json(key);
    if (!value) return std::optional<std::uint32_t>{};
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 0xffffffffu)
        return std::optional<std::uint32_t>(value->get<std::uint32_t>());
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 0xffffffff)
        return std::optional<std::uint32_t>(std::uint32_t(value->get<std::int64_t>()));
    if (value->is_number_float())
        return fail_text(invalid_args(command, key, "invalid type: " + describe_json_value(*value) + ", expected u32"));
    return fail_text(invalid_args(command, key, "invalid value: " + describe_json_value(*value) + ", expected u32"));
}

Result<std::vector<RecolorRequest>> recolor_requests(const CommandArgs& args, std::string_view command) {
    std::vector<RecolorRequest> requests;
    for (const auto& entry : args.list("colors")) {
        auto request = read_recolor_request(entry);
        if (!request) return fail_text(invalid_args(command, "colors", request.error()));
        requests.push_back(std::move(*request));
    }
    return requests;
}

CommandReply reply_json(Result<json> result) {
    if (!result) return reply_error(std::move(result).error());
    return std::move(*result);
}

// The commands that wait for the service, as coroutines that hold no thread.
Task<Result<json>> fail_now(std::string text) { co_return fail_text(std::move(text)); }

Task<CommandReply> json_task(Task<Result<json>> work) {
    auto result = co_await std::move(work);
    co_return reply_json(std::move(result));
}

Task<CommandReply> search_textures(App& app, CommandArgs args) {
    auto limit = optional_u32(args, "texture_search", "limit");
    if (!limit) co_return reply_error(limit.error());
    if (!app.state) co_return reply_error("state not found");
    auto searching = texture_search(app, args.text("category"), args.optional_text("source"), args.optional_text("query"), *limit);
    auto result = co_await std::move(searching);
    co_return reply_json(std::move(result));
}

Task<CommandReply> search_models(App& app, CommandArgs args) {
    auto limit = optional_u32(args, "mod_model_search", "limit");
    if (!limit) co_return reply_error(limit.error());
    if (!app.state) co_return reply_error("state not found");
    auto searching = mod_model_search(app, args.text("source"), args.optional_text("query"), *limit);
    auto result = co_await std::move(searching);
    co_return reply_json(std::move(result));
}

Task<CommandReply> generate_texture(App& app, CommandArgs args) {
    auto width = optional_u32(args, "texture_generate", "requestedWidth");
    if (!width) co_return reply_error(width.error());
    auto height = optional_u32(args, "texture_generate", "requestedHeight");
    if (!height) co_return reply_error(height.error());
    auto generating = texture_generate(app, {args.text("category"), args.text("name"), args.text("description"),
                                             args.optional_text("operationId"), *width, *height});
    auto result = co_await std::move(generating);
    // The page is rejected with the structured record itself.
    if (!result) co_return std::unexpected(texture_error_json(result.error()));
    co_return texture_generate_result_json(*result);
}

Task<CommandReply> recolor_sample(App& app, CommandArgs args) {
    auto colors = recolor_requests(args, "texture_recolor");
    if (!colors) co_return reply_error(colors.error());
    auto recoloring = texture_recolor(app, args.text("samplePath"), args.text("token"), std::move(*colors));
    auto result = co_await std::move(recoloring);
    co_return reply_json(std::move(result));
}

}  // namespace

std::vector<CommandRow> texture_commands() {
    using K = ArgKind;
    return {
        {"texture_search", CommandKind::Async,
         {{"category", K::Text}, {"source", K::OptionalText}, {"query", K::OptionalText}, {"limit", K::OptionalNumber}},
         nullptr, search_textures},
        {"texture_generate", CommandKind::Async,
         {{"category", K::Text},
          {"name", K::Text},
          {"description", K::Text},
          {"operationId", K::OptionalText},
          {"requestedWidth", K::OptionalNumber},
          {"requestedHeight", K::OptionalNumber}},
         nullptr, generate_texture},
        {"texture_palette", CommandKind::Async, {{"samplePath", K::Text}}, nullptr,
         [](App& app, CommandArgs args) { return json_task(texture_palette(app, args.text("samplePath"))); }},
        {"texture_recolor", CommandKind::Async, {{"samplePath", K::Text}, {"token", K::Text}, {"colors", K::List}},
         nullptr, recolor_sample},
        {"texture_palette_png", CommandKind::Async, {{"pngBase64", K::Text}, {"path", K::Text}}, nullptr,
         [](App& app, CommandArgs args) { return json_task(texture_palette_png(app, args.text("pngBase64"), args.text("path"))); }},
        {"texture_recolor_png", CommandKind::Async,
         {{"pngBase64", K::Text}, {"path", K::Text}, {"token", K::Text}, {"colors", K::List}}, nullptr,
         [](App& app, CommandArgs args) -> Task<CommandReply> {
             auto colors = recolor_requests(args, "texture_recolor_png");
             if (!colors) co_return reply_error(colors.error());
             auto recolouring = texture_recolor_png(app, args.text("pngBase64"), args.text("path"), args.text("token"),
                                                    std::move(*colors));
             co_return reply_json(co_await std::move(recolouring));
         }},
        {"texture_stage_sample", CommandKind::Async, {{"samplePath", K::Text}}, nullptr,
         [](App& app, CommandArgs args) -> Task<CommandReply> {
             if (!app.state) return json_task(fail_now("state not found"));
             return json_task(texture_stage_sample(app, args.text("samplePath")));
         }},
        {"mod_model_search", CommandKind::Async,
         {{"source", K::Text}, {"query", K::OptionalText}, {"limit", K::OptionalNumber}},
         nullptr, search_models},
        {"mod_model_sample", CommandKind::Async, {{"source", K::Text}, {"modelName", K::Text}}, nullptr,
         [](App& app, CommandArgs args) -> Task<CommandReply> {
             if (!app.state) return json_task(fail_now("state not found"));
             return json_task(mod_model_sample(app, args.text("source"), args.text("modelName")));
         }},
        {"record_mod_license", CommandKind::Async, {{"folder", K::Text}, {"source", K::Text}},
         [](App&, const CommandArgs& args) { return reply_json(record_mod_license(args.text("folder"), args.text("source"))); }},
    };
}

}  // namespace velmora
