#include "native/mcreator/engine_line.hpp"

#include <cstring>
#include <vector>

namespace velmora {
namespace {

struct LongString {
    std::size_t index;  // among all string literals of the line, in order
    std::size_t begin;  // the opening quote
    std::size_t end;    // one past the closing quote
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool read_hex4(std::string_view body, std::size_t at, unsigned& out) {
    if (at + 4 > body.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int digit = hex_value(body[at + i]);
        if (digit < 0) return false;
        out = out * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The content of a string literal (between its quotes), decoded by JSON's
// rules: the escapes, surrogate pairs, and no raw control character.
std::expected<std::string, std::string> decode_string(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t run = at;
        while (run < body.size() && body[run] != '\\' && static_cast<unsigned char>(body[run]) >= 0x20) ++run;
        out.append(body.data() + at, run - at);
        at = run;
        if (at == body.size()) break;
        if (body[at] != '\\') return std::unexpected(std::string("a long string holds a control character"));
        if (at + 1 >= body.size()) return std::unexpected(std::string("a long string ends in an escape"));
        const char kind = body[at + 1];
        at += 2;
        switch (kind) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                unsigned code = 0;
                if (!read_hex4(body, at, code)) return std::unexpected(std::string("a long string has a bad \\u escape"));
                at += 4;
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return std::unexpected(std::string("a long string has a lone low surrogate"));
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (at + 1 >= body.size() || body[at] != '\\' || body[at + 1] != 'u' || !read_hex4(body, at + 2, low) ||
                        low < 0xDC00 || low > 0xDFFF)
                        return std::unexpected(std::string("a long string has a lone high surrogate"));
                    at += 6;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default: return std::unexpected(std::string("a long string has an unknown escape"));
        }
    }
    return out;
}

std::expected<json, std::string> library_parse(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

std::expected<json, std::string> parse_engine_line(std::string_view text, std::size_t long_string_bytes) {
    if (text.size() < long_string_bytes) return library_parse(text);

    // Every string literal in order; a quote outside a literal opens one.
    std::vector<LongString> longs;
    std::size_t literals = 0;
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at)) {
        std::size_t scan = at + 1;
        for (;;) {
            scan = text.find_first_of("\"\\", scan);
            if (scan == std::string_view::npos) return library_parse(text);  // unterminated: the library says how
            if (text[scan] == '"') break;
            scan += 2;  // an escape's first character is never the literal's end
        }
        if (scan + 1 - at - 2 >= long_string_bytes) longs.push_back({literals, at, scan + 1});
        ++literals;
        at = scan + 1;
    }
    if (longs.empty()) return library_parse(text);

    std::vector<std::string> decoded;
    decoded.reserve(longs.size());
    std::string skeleton;
    std::size_t copied = 0;
    for (const auto& piece : longs) {
        auto value = decode_string(text.substr(piece.begin + 1, piece.end - piece.begin - 2));
        if (!value) return std::unexpected(std::move(value).error());
        decoded.push_back(std::move(*value));
        skeleton.append(text.substr(copied, piece.begin - copied)).append("\"\"");
        copied = piece.end;
    }
    skeleton.append(text.substr(copied));

    // The skeleton's string events come in the order of its literals; the
    // long ones are put back as they are stored, moved, not copied.
    std::size_t seen = 0;
    std::size_t next_long = 0;
    bool long_key = false;
    auto put_back = [&](int, json::parse_event_t event, json& parsed) {
        const bool is_literal = event == json::parse_event_t::key || (event == json::parse_event_t::value && parsed.is_string());
        if (!is_literal) return true;
        if (next_long < longs.size() && longs[next_long].index == seen) {
            if (event == json::parse_event_t::key) long_key = true;
            else parsed = json(std::move(decoded[next_long]));
            ++next_long;
        }
        ++seen;
        return true;
    };
    std::expected<json, std::string> out;
    try {
        out = json::parse(skeleton, put_back);
    } catch (const std::exception& e) {
        // The skeleton fails where the line does, but the library's text
        // would place it in the skeleton.
        return library_parse(text);
    }
    // A member name that long is no reply's; it is read the plain way.
    if (long_key) return library_parse(text);
    return out;
}

}  // namespace velmora
