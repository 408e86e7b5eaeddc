// The controls and words of the engine's preview window as kvrlanza shows it.
#include "launcher/preview_options.h"

namespace launcher {

kit::PreviewOptions previewOptions(const pe::WindowOptions* o) {
    kit::PreviewOptions k;
    // The engine's pages are a template's (label sheets, most often), no
    // listing of the runner's.
    k.notPrinted = "las p\xE1ginas no se imprimieron";
    if (!o || o->structSize != sizeof(pe::WindowOptions)) return k;
    k.navigation = o->hasNavigationControls != 0;
    k.zoom = o->hasZoomControl != 0;
    k.print = o->hasPrintButton != 0;
    k.printSetup = o->hasPrintSetupButton != 0;
    k.exportPdf = o->hasExportButton != 0;
    k.close = o->hasCloseButton != 0;
    return k;
}

}  // namespace launcher
