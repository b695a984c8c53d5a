#pragma once
// The end of the event loop is the end of the process.
#include "native/app/app.hpp"

namespace velmora {

// Ends the process with `status` in one order, whatever is still in flight:
// no more work is taken (engine calls still queued are dropped), what waits
// is cancelled (every chat turn), the I/O thread stops with every transfer,
// then the pools stop. Nothing is waited for that could take long: not the
// engine call that runs, not the engine (it ends with the application), not
// the destructors of objects other threads still use.
[[noreturn]] void end_process(App& app, int status);

}  // namespace velmora
