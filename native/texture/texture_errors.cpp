/*
 * Turns a failed texture generation into one of nine fixed records and writes such a record out as
 * JSON. A local failure picks its row by enum value. A service reply passes a size check, a parse
 * under DuplicateWatch, a shape check and a lookup by name, and becomes the "unknown" record when
 * one of these refuses it. The reply's state must agree with the row found, and the message comes
 * from the table, not from the service. A diagnostic that cannot be read spoils the whole reply,
 * while one that reads but holds bad values is merely dropped.
 */
#include "native/texture/texture_errors.hpp"

#include <cmath>
#include <set>
#include <vector>

namespace velmora {
namespace {

// `name` and `state` are compared byte for byte with the reply and also copied into the record, so
// a changed spelling alters both which replies are recognised and what callers receive.
struct CodeRow {
    TextureErrorCode code;
    const char* name;
    const char* state;
    const char* message;
};

// Each code goes with exactly one state. An enum value added without a row here would be reported
// by texture_error as OperationUnknown.
constexpr CodeRow kCodes[] = {
    {TextureErrorCode::AuthenticationRequired, "texture_authentication_required", "not_started",
     "Authentication is required. No generation operation was started."},
    {TextureErrorCode::RequestInvalid, "texture_request_invalid", "not_started",
     "The texture generation request could not start."},
    {TextureErrorCode::GenerationUnavailable, "texture_generation_unavailable", "not_started",
     "Texture generation is temporarily unavailable. No generation operation was started."},
    {TextureErrorCode::RateLimited, "texture_rate_limited", "not_started",
     "Texture generation is temporarily rate limited. No generation operation was started."},
    {TextureErrorCode::OperationConflict, "texture_operation_conflict", "terminal",
     "This operation_id cannot be used for these generation details."},
    {TextureErrorCode::OperationPending, "texture_operation_pending", "pending",
     "The texture generation operation is pending. Resume with the same operation_id."},
    {TextureErrorCode::OperationUnknown, "texture_operation_unknown", "unknown",
     "The generation outcome is uncertain. Do not create a replacement operation."},
    {TextureErrorCode::OperationFailed, "texture_operation_failed", "terminal",
     "The texture generation operation failed and cannot be resumed."},
    {TextureErrorCode::ConversionFailed, "texture_conversion_failed", "terminal",
     "The generated image could not be converted and the operation cannot be resumed."},
};

TextureGenerateErrorResponse from_row(const CodeRow& row) { return {row.name, row.state, row.message, std::nullopt}; }

TextureGenerateErrorResponse fallback() { return texture_error(TextureErrorCode::OperationUnknown); }

// nlohmann keeps the last of two members with one name; the reply's rules
// make such a body unreadable. The parser callback sees every key, so the
// reply object and its diagnostic object remember theirs. Other members'
// values are skipped unseen, duplicates and all.
class DuplicateWatch {
public:
    // Set once and not reset, so a watch serves a single parse.
    bool duplicate = false;

    // The result is true for every event because false would make the parser discard the value;
    // the watch observes and leaves the parsed tree alone.
    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        using E = json::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start: {
                bool watched = false;
                if (depth == 0) watched = true;  // the reply itself (opening event has depth 0)
                else if (depth == 1 && !frames_.empty() && frames_.back().watched) {
                    // In {"diagnostic":{"stage":"a","stage":"b"}} the inner object opens at depth
                    // 1 while last_key is "diagnostic", so it is watched and the second "stage"
                    // sets `duplicate`. The same object under a key such as "extra" passes.
                    const Frame& top = frames_.back();
                    watched = top.is_object ? top.last_key == "diagnostic" : top.elements == 2;
                }
                if (!frames_.empty()) ++frames_.back().elements;
                frames_.push_back({event == E::object_start, watched && event == E::object_start, {}, {}, 0});
                break;
            }
            case E::object_end:
            case E::array_end:
                // One pop for each container opened keeps back() on the container being read, so a
                // key after a nested object is again checked against its own siblings.
                if (!frames_.empty()) frames_.pop_back();
                break;
            case E::key:
                if (!frames_.empty()) {
                    Frame& top = frames_.back();
                    top.last_key = parsed.get<std::string>();
                    if (top.watched && !top.keys.insert(top.last_key).second) duplicate = true;
                }
                break;
            case E::value:
                if (!frames_.empty()) ++frames_.back().elements;
                break;
        }
        return true;
    }

private:
    struct Frame {
        bool is_object;
        bool watched;
        std::set<std::string> keys;
        std::string last_key;
        std::size_t elements;
    };
    std::vector<Frame> frames_;
};

enum class Read { Ok, Unreadable };

// Null counts as absent and leaves `out` empty. A boolean or a string such as "12" is unreadable;
// integers are widened to double.
Read read_number(const json& value, std::optional<double>& out) {
    if (value.is_null()) return Read::Ok;
    if (!value.is_number()) return Read::Unreadable;
    out = value.get<double>();
    return Read::Ok;
}

// Accepts a diagnostic as an object or as a positional array. `out` is assigned after the last
// check, so a refusal halfway leaves it empty, as does null, which reads as no diagnostic.
Read read_diagnostic(const json& value, std::optional<TextureGenerationDiagnostic>& out) {
    if (value.is_null()) return Read::Ok;
    TextureGenerationDiagnostic d;
    const auto& names = TextureGenerationDiagnostic::kNumberNames;
    if (value.is_object()) {
        auto stage = value.find("stage");
        auto reason = value.find("reason");
        if (stage == value.end() || reason == value.end() || !stage->is_string() || !reason->is_string()) return Read::Unreadable;
        d.stage = stage->get<std::string>();
        d.reason = reason->get<std::string>();
        // A missing number leaves its slot empty, and members with other names are ignored.
        for (std::size_t k = 0; k < names.size(); ++k) {
            auto it = value.find(names[k]);
            if (it != value.end() && read_number(*it, d.numbers[k]) == Read::Unreadable) return Read::Unreadable;
        }
    } else if (value.is_array()) {
        // At most 2 + 19 = 21 elements; numbers missing at the end stay empty.
        if (value.size() < 2 || value.size() > 2 + names.size()) return Read::Unreadable;
        if (!value[0].is_string() || !value[1].is_string()) return Read::Unreadable;
        d.stage = value[0].get<std::string>();
        d.reason = value[1].get<std::string>();
        // Slots are shifted by the two texts: value[2] fills numbers[0], source_width, and
        // value[20] fills numbers[18], collapse_confidence.
        for (std::size_t k = 2; k < value.size(); ++k)
            if (read_number(value[k], d.numbers[k - 2]) == Read::Unreadable) return Read::Unreadable;
    } else {
        return Read::Unreadable;
    }
    out = std::move(d);
    return Read::Ok;
}

// One to 64 bytes of lower-case letters, digits and underscores; a digit may come first.
bool valid_name(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// The array form of a diagnostic is matched by position, so inserting or reordering a name here
// would put its numbers under the wrong names.
const std::array<const char*, TextureGenerationDiagnostic::kNumberCount> TextureGenerationDiagnostic::kNumberNames = {
    "source_width",
    "source_height",
    "requested_width",
    "requested_height",
    "background_dominance",
    "background_tolerance",
    "background_agreement",
    "background_corner_agreement",
    "background_mean_error",
    "x_period",
    "y_period",
    "detected_width",
    "detected_height",
    "visible_cells",
    "visible_width",
    "visible_height",
    "occupancy",
    "near_white_share",
    "collapse_confidence",
};

TextureGenerateErrorResponse texture_error(TextureErrorCode code) {
    for (const auto& row : kCodes)
        if (row.code == code) return from_row(row);
    // Index 6 is the OperationUnknown row, so that row must stay seventh when the table is edited.
    // Reached for an enum value that has no row.
    return from_row(kCodes[6]);
}

// Absent numbers pass and zero is allowed. The finite test is needed for NaN, for which `< 0.0` is
// false.
bool diagnostic_is_valid(const TextureGenerationDiagnostic& diagnostic) {
    if (!valid_name(diagnostic.stage) || !valid_name(diagnostic.reason)) return false;
    for (const auto& number : diagnostic.numbers)
        if (number && (!std::isfinite(*number) || *number < 0.0)) return false;
    return true;
}

TextureGenerateErrorResponse texture_error_for_code(std::span<const std::uint8_t> body) {
    // A body of exactly 8192 bytes is still parsed; 8193 is refused before any parsing.
    if (body.size() > kTextureErrorBodyLimit) return fallback();
    DuplicateWatch watch;
    json value;
    try {
        // The parser stores its callback by value, so without std::ref a copy would record the
        // duplicates and `watch.duplicate` would stay false here.
        value = json::parse(body.begin(), body.end(), std::ref(watch), /*allow_exceptions=*/true);
    } catch (const json::exception&) {
        // An empty body is a parse error too, so a caller with nothing readable can pass an empty
        // span and get the "unknown" record.
        return fallback();
    }
    if (watch.duplicate || value.is_discarded()) return fallback();

    const json* code = nullptr;
    const json* state = nullptr;
    const json* diagnostic = nullptr;
    if (value.is_object()) {
        auto c = value.find("code");
        auto s = value.find("operation_state");
        if (c == value.end() || s == value.end()) return fallback();
        code = &*c;
        state = &*s;
        auto d = value.find("diagnostic");
        if (d != value.end()) diagnostic = &*d;
    } else if (value.is_array()) {
        // The array form is [code, state] or [code, state, diagnostic]. Extra elements are refused
        // here, whereas extra members of the object form are ignored.
        if (value.size() < 2 || value.size() > 3) return fallback();
        code = &value[0];
        state = &value[1];
        if (value.size() == 3) diagnostic = &value[2];
    } else {
        return fallback();
    }
    if (!code->is_string() || !state->is_string()) return fallback();
    std::optional<TextureGenerationDiagnostic> read;
    // A `stage` of 5 ends here and loses even a known code; a `stage` of "Crop" is a string, so it
    // reads and is judged later.
    if (diagnostic && read_diagnostic(*diagnostic, read) == Read::Unreadable) return fallback();

    const std::string& code_text = code->get_ref<const std::string&>();
    for (const auto& row : kCodes) {
        if (code_text != row.name) continue;
        // "texture_rate_limited" with state "pending" contradicts itself, and trusting either half
        // could wrongly report that nothing was started.
        if (state->get_ref<const std::string&>() != row.state) return fallback();
        auto result = from_row(row);
        // With a number of -1 the code and state are kept and the diagnostic is left out.
        if (read && diagnostic_is_valid(*read)) result.diagnostic = std::move(read);
        return result;
    }
    return fallback();
}

// Absent numbers and an absent diagnostic are omitted rather than written as null.
json texture_error_json(const TextureGenerateErrorResponse& error) {
    json out = json::object();
    out["code"] = error.code;
    out["operation_state"] = error.operation_state;
    out["message"] = error.message;
    if (error.diagnostic) {
        json d = json::object();
        d["stage"] = error.diagnostic->stage;
        d["reason"] = error.diagnostic->reason;
        for (std::size_t k = 0; k < TextureGenerationDiagnostic::kNumberCount; ++k)
            if (error.diagnostic->numbers[k]) d[TextureGenerationDiagnostic::kNumberNames[k]] = *error.diagnostic->numbers[k];
        out["diagnostic"] = std::move(d);
    }
    return out;
}

}  // namespace velmora
