/*
 * Writes one job's settings for the external-report launcher: MEM_CREAR declares them as private X
 * variables, saves every X* variable to the per-user file that handoffPath names, and lets the
 * frame release them when its block ends.
 */
#include "core/handoff.h"

#include "core/globals.h"
#include "platform/dbf/path.h"
#include "platform/mem/memfile.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/runtime.h"

namespace core {

std::string handoffPath() { return "\\VURUZORE\\CRYSTAL\\CRYSTAL." + USU(); }

bool MEM_CREAR(std::string_view templateName, const xb::Value& output) {
    const std::string path = handoffPath();
    {
        // Private to this call: released when the frame ends.
        xb::PrivateFrame frame;
        frame.declare("XNSALIDA", output);
        const std::string model = templateName.empty()
                                      ? std::string("\\VURUZORE\\EXE\\TOMIVA.rpt")
                                      : "\\VURUZORE\\EXE\\" + std::string(templateName) + ".RPT";
        frame.declare("XCMODELRPT", xb::Value::text(model));
        frame.declare("XCPATH", xb::Value::text("\\VURUZORE\\EXE"));
        frame.declare("XLCHANGEDBF", xb::Value::logical(false));
        frame.declare("XCFILESQL", xb::Value::text(""));
        // The save must run inside the block, while the frame's variables still exist; the path is
        // resolved to a host path first.
        mem::save(dbf::path::resolve(path), "X*");
    }
    return true;
}

}  // namespace core
