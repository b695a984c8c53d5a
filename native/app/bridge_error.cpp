/*
 * Turns a bridge failure into the text shown for it and into the answer whether the engine must be
 * given up after it. Both functions switch over the kind with no default, so a compiler that warns
 * about unhandled enumerators points out a newly added kind in each.
 */
#include "native/app/bridge_error.hpp"

namespace velmora {

std::string display_bridge_error(const BridgeError& error) {
    using K = BridgeError::Kind;
    switch (error.kind) {
        case K::SpawnFailed: return "spawn failed: " + error.detail;
        case K::NoPipes: return "failed to obtain child std pipes";
        case K::Classpath: return "classpath error: " + error.detail;
        case K::Io: return "io error: " + error.detail;
        case K::Json: return "json error: " + error.detail;
        case K::Timeout: return "backend command timed out; the connection was reset because completion is unknown";
        case K::Backend: return "backend error: " + error.detail;
        case K::Protocol: return "protocol error: " + error.detail;
        case K::JavaExited: return "java exited: " + error.detail;
        case K::Restarted: return "the mod engine was restarted";
    }
    // Reached only when the kind holds a value outside the enumeration; the bare detail then
    // serves as the text.
    return error.detail;
}

bool resets_engine(const BridgeError& error) {
    using K = BridgeError::Kind;
    switch (error.kind) {
        case K::Io:
        case K::Json:
        case K::Timeout:
        case K::Protocol:
        case K::JavaExited:
        case K::Restarted: return true;
        case K::Backend:
        case K::SpawnFailed:
        case K::NoPipes:
        case K::Classpath: return false;
    }
    return false;
}

}  // namespace velmora
