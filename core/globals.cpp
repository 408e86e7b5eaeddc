#include "core/globals.h"

#include "platform/xbase/runtime.h"

namespace core {

void declareGlobals() {
    auto& r = xb::rt();
    r.declareGlobal("PCVIA", xb::Value::text("DBFCDX"));
    r.declareGlobal("PLMULTI", xb::Value::logical(true));
    r.declareGlobal("XFACTIPO", xb::Value::text("U"));
    r.declareGlobal("XPVPTOT", xb::Value::number(0));
    r.declareGlobal("K", xb::Value::number(7));
    r.declareGlobal("KALTO", xb::Value::number(9));
    // Filled by the later steps of start-up; declared now so that they exist
    // for the whole run.
    for (const char* name : {"FECHASYS", "USU", "EMPRESA", "NUMRIF", "NUMNIT", "DIR3", "DIR4",
                             "UBIEX", "VENTANAR"})
        r.declareGlobal(name);
    // Parameter slots and their edit fields, rows 1 to 6.
    for (const char* prefix : {"CRGO_I", "CRGO_F", "CRGO_C", "ORGO_I", "ORGO_F", "ORGO_C"})
        for (int i = 1; i <= 6; ++i) r.declareGlobal(std::string(prefix) + std::to_string(i));
    // Created by assignment, outside any private frame: lives for the run.
    r.set("ARCHIVO", xb::Value::text("\\VURUZORE\\VUVAVU\\CONFIGU.MEM"));
}

namespace {

std::string textOf(const char* name) {
    auto& r = xb::rt();
    if (!r.exists(name)) return std::string();
    const xb::Value& v = r.get(name);
    return v.isText() ? v.str() : std::string();
}

}  // namespace

std::string DIR3() { return textOf("DIR3"); }
std::string DIR4() { return textOf("DIR4"); }
std::string USU() { return textOf("USU"); }
std::string EMPRESA() { return textOf("EMPRESA"); }
std::string NUMRIF() { return textOf("NUMRIF"); }
std::string NUMNIT() { return textOf("NUMNIT"); }
std::string PCVIA() { return textOf("PCVIA"); }

bool PLMULTI() {
    auto& r = xb::rt();
    return r.exists("PLMULTI") && r.get("PLMULTI").log();
}

xb::Value FECHASYS() {
    auto& r = xb::rt();
    if (!r.exists("FECHASYS")) return xb::Value::emptyDate();
    const xb::Value& v = r.get("FECHASYS");
    return v.isDate() ? v : xb::Value::emptyDate();
}

}  // namespace core
