#pragma once
// The running engine: child process, parsed output channel, buffered writer on
// its input and the error-output reader. Dropping it stops the process.
// (Filled in by the engine bridge.)

namespace velmora {

struct McreatorBridge {};

}  // namespace velmora
