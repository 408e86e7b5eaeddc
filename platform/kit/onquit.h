// Work to do when a run ends on the error handler's "&Quit" (kit.h,
// handleError): the process ends there, without the destructors of the
// run, so files of its own that it left beside their place are removed
// here, and the earlier files stand alone. Run in the order added; one
// that fails does not keep the others from running.
#pragma once

#include <functional>

namespace kit {

void onQuit(std::function<void()> f);

}  // namespace kit
