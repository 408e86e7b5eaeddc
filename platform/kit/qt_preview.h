// The preview windows of the Qt back end: the modal preview of a print job
// and the preview that stays open.
#pragma once

#include <QPrinter>

#include <memory>

#include "platform/kit/kit.h"
#include "platform/kit/printjob.h"

namespace kit::detail {

// Shows a print job's preview until the person closes it.
void runPreview(PrintJob& job, QPrinter& printer);
// Shows a preview that stays open and returns at once.
std::unique_ptr<PreviewPeer> showOpenPreview(PreviewWindow& w, QPrinter& printer);

}  // namespace kit::detail
