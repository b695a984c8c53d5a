// libFuzzer target over the reading of a Java launcher's "-version" output,
// which decides whether a Java found on the machine runs the engine. The
// text is any bytes a program may print. Properties: the text is accepted
// exactly when one of its lines is (lines end at "\n"; a "\r" before it is
// no part of the line); a line is accepted only when it holds a quoted
// version whose major number is 25 or more; a version line of Java 25 added
// anywhere is accepted, and an older version's line changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "native/mcreator/java_probes.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using velmora::java_version_text_accepted;
using velmora::fuzz::require;

namespace {

// The major number of a line's quoted version, read in the plainest way.
bool line_accepted(std::string_view line) {
    auto quote = line.find('"');
    if (quote == std::string_view::npos) return false;
    std::string_view version = line.substr(quote + 1);
    version = version.substr(0, version.find('"'));
    std::string_view major = version.substr(0, version.find('.'));
    if (!major.empty() && major.front() == '+') major.remove_prefix(1);
    if (major.empty() || major.size() > 10) return false;
    unsigned long long value = 0;
    for (char c : major) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 25 && value <= 4294967295ull;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    const std::uint8_t where = in.byte();
    const std::string_view text = in.rest();

    bool any = false;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        any = any || line_accepted(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    const bool accepted = java_version_text_accepted(text);
    require(accepted == any, "the text is accepted exactly when one of its lines is", accepted ? "accepted" : "refused");

    // A line put in at a line boundary chosen by the input.
    std::size_t cut = text.empty() ? 0 : where % (text.size() + 1);
    while (cut > 0 && text[cut - 1] != '\n') --cut;
    auto with_line = [&](std::string_view line) {
        return std::string(text.substr(0, cut)).append(line).append("\n").append(text.substr(cut));
    };
    require(java_version_text_accepted(with_line("openjdk version \"25.0.1\" 2025-10-21 LTS")),
            "a Java 25 version line is accepted wherever it stands");
    require(java_version_text_accepted(with_line("java version \"17.0.9\"")) == accepted,
            "an older Java's version line changes nothing");
    return 0;
}
