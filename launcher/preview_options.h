// The controls and words of the engine's preview window as kvrlanza shows it
// through the GUI kit: the controls the job asked for (its window options),
// and the words of a launcher that prints templates, not the runner's
// listings.
#pragma once

#include "platform/kit/kit.h"
#include "platform/printengine/pe_api.h"

namespace launcher {

// The preview's options for a job's window options (`o` null, or of another
// size: every control).
kit::PreviewOptions previewOptions(const pe::WindowOptions* o);

}  // namespace launcher
