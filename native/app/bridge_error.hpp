#pragma once
// The one failure type of the engine bridge. Its display text is what every
// engine command hands to the page, so the texts are part of the contract.
#include <expected>
#include <string>
#include <utility>

namespace velmora {

struct BridgeError {
    enum class Kind {
        SpawnFailed,  // text
        NoPipes,      // nothing
        Classpath,    // text
        Io,           // the system's description
        Json,         // the JSON library's description
        Timeout,      // nothing
        Backend,      // the engine's own message
        Protocol,     // text
        JavaExited,   // text
        Restarted,    // nothing: the user ended the engine
    };

    Kind kind;
    std::string detail;

    static BridgeError spawn_failed(std::string text) { return {Kind::SpawnFailed, std::move(text)}; }
    static BridgeError no_pipes() { return {Kind::NoPipes, {}}; }
    static BridgeError classpath(std::string text) { return {Kind::Classpath, std::move(text)}; }
    static BridgeError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static BridgeError json(std::string text) { return {Kind::Json, std::move(text)}; }
    static BridgeError timeout() { return {Kind::Timeout, {}}; }
    static BridgeError backend(std::string text) { return {Kind::Backend, std::move(text)}; }
    static BridgeError protocol(std::string text) { return {Kind::Protocol, std::move(text)}; }
    static BridgeError java_exited(std::string text) { return {Kind::JavaExited, std::move(text)}; }
    static BridgeError restarted() { return {Kind::Restarted, {}}; }

    bool operator==(const BridgeError&) const = default;
};

template <class T>
using BridgeResult = std::expected<T, BridgeError>;

inline std::unexpected<BridgeError> bridge_fail(BridgeError error) { return std::unexpected(std::move(error)); }

// "spawn failed: {}", "backend error: {}", ... (one sentence, no full stop).
std::string display_bridge_error(const BridgeError& error);

// Whether a failed engine call leaves the engine unusable: everything but an
// "error" reply from the engine (and the start-only failures, which never
// reach a stored engine).
bool resets_engine(const BridgeError& error);

}  // namespace velmora
