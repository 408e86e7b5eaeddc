// PDF1: the quotation handed over in COTENC and COTDET, filled into a
// template of the report engine, exported as "\VURUZORE\COTIZA\COT_" + the
// quotation number + ".pdf" (which then opens), then the engine's designer
// and its preview. The PDF is written before the designer opens, so it
// reflects the template as it was loaded.
//
// Nothing of the hand-over tables but a checked quotation number ever enters
// a path: the template name from the command line must be a bare file name,
// and the number may hold only letters, digits, blanks, "-" and "_"; a
// blank number, or one too long for a file name, is refused in a box.
#include <climits>
#include <string>
#include <vector>

#include "core/helpers.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/reportengine/report_manager.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "reports/documents/quotation.h"

namespace documents::pdf1 {

using xb::Value;
namespace q = documents::quotation;

namespace {

// Where the templates and the quotation PDFs live.
constexpr const char* kTemplates = "\\VURUZORE\\REPortes\\";
constexpr const char* kQuotations = "\\VURUZORE\\COTIZA\\";

// The data set's columns, in order.
constexpr const char* kColumns = "ITEM;Descripcion;cantida;unidad_M;Precio;MontoR;CMemo";
const std::vector<std::string> kColumnNames{"ITEM", "Descripcion", "cantida", "unidad_M",
                                            "Precio", "MontoR", "CMemo"};

[[noreturn]] void refuse(const std::string& what, const std::string& value) {
    throw xb::Error("PDF1", {Value::text(value)}, what, xb::ErrorCode::External, "KVR");
}

// A template name is a bare file name: no folder, no drive, no control
// character.
void checkTemplateName(const std::string& name) {
    if (name.empty()) refuse("PDF1 needs the file name of a report template", name);
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':')
            refuse("the report template \"" + name +
                       "\" is not a bare file name (no folder, drive or control character)",
                   name);
    if (name.find("..") != std::string::npos)
        refuse("the report template \"" + name + "\" is not a bare file name (\"..\")", name);
}

// The quotation number names the PDF: letters, digits, blanks, "-" and "_".
void checkNumber(const std::string& numero) {
    for (unsigned char c : numero) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == ' ' || c == '-' || c == '_';
        if (!ok)
            refuse("the quotation number \"" + numero +
                       "\" of COTENC cannot name a file (letters, digits, blanks, \"-\" and \"_\" only)",
                   numero);
    }
}

// The quotation PDF's file name, "COT_" + number + ".pdf", is at most
// NAME_MAX bytes long (what a folder of the file systems we write to holds).
constexpr std::size_t kPrefixSuffix = 4 + 4;  // "COT_" and ".pdf"

// Says in a box why the quotation number cannot name its PDF: blank (the
// file would be "COT_" and blanks), or longer than a file name may be.
// False when it can.
bool numberRefused(const std::string& numero) {
    std::string why;
    if (xb::alltrim(numero).empty())
        why = "La cotizaci\xF3n no tiene n\xFAmero: no se puede nombrar su archivo PDF.";
    else if (numero.size() + kPrefixSuffix > NAME_MAX)
        why = "El n\xFAmero de la cotizaci\xF3n tiene " + std::to_string(numero.size()) +
              " caracteres: es demasiado largo para nombrar su archivo PDF (a lo sumo " +
              std::to_string(NAME_MAX - kPrefixSuffix) + ").";
    if (why.empty()) return false;
    kit::msgStop(why + "\rNo se gener\xF3 el PDF.", "Cotizaci\xF3n");
    return true;
}

// A text as the engine takes it: between single quotes, a quote inside
// doubled.
std::string quoted(const std::string& s) { return "'" + xb::strtran(s, "'", "''") + "'"; }

}  // namespace

void PDF1(const std::string& cTemplate) {
    kit::CallFrame frame("PDF1");
    const std::string cFile = xb::alltrim(cTemplate);
    checkTemplateName(cFile);

    // The hand-over tables and the header.
    const q::Header h = q::open();
    checkNumber(h.numero);
    if (numberRefused(h.numero)) return;

    fr::frReportManager oFr;

    // The lines, in record order, and the total quantity.
    std::vector<std::vector<Value>> aDaten;
    double nCantidad = 0;
    {
        dbf::Table& det = dbf::workspace().area("DET");
        dbf::Field lotes = det.field("MOV_LOTES"), codnom = det.field("MOV_CODNOM"),
                   canund = det.field("MOV_CANUND"), unidad = det.field("MOV_UNIDAD"),
                   pvp = det.field("MOV_PVP"), total = det.field("MOV_TOTAL"), memo = det.field("MEM_MEMO");
        for (det.goTop(); !det.eof(); det.skip()) {
            aDaten.push_back({Value::text(q::shown(lotes.value())), Value::text(q::shown(codnom.value())),
                              canund.value(), Value::text(q::shown(unidad.value())), pvp.value(),
                              total.value(), Value::text(q::shown(memo.value()))});
            nCantidad += canund.num();
        }
    }

    oFr.SetIcon(1);

    // The line array walked by its row index (1-based).
    std::size_t nIndex = 1;
    oFr.SetUserDataSet(
        "aDaten", kColumns, [&] { nIndex = 1; }, [&] { ++nIndex; }, [&] { --nIndex; },
        [&] { return nIndex > aDaten.size(); },
        [&](const std::string& column) {
            for (std::size_t i = 0; i < kColumnNames.size(); ++i)
                if (kColumnNames[i] == column && nIndex >= 1 && nIndex <= aDaten.size())
                    return aDaten[nIndex - 1][i];
            return Value();
        });
    oFr.LoadFromFile(kTemplates + cFile);
    oFr.SetTitle("'facturas'");

    const std::string fecha = h.fecha.isDate() ? xb::date::dtoc(h.fecha.day()) : std::string(10, ' ');
    const std::string fechav = h.fechav.isDate() ? xb::date::dtoc(h.fechav.day()) : std::string(10, ' ');
    oFr.AddVariable("TITOL", "cTitol", quoted("COTIZACION No.: " + h.numero));
    oFr.AddVariable("FIRMA", "cCompany", quoted(h.nombre));
    oFr.AddVariable("FIRMA", "cAddr1", quoted(h.dir1));
    oFr.AddVariable("FIRMA", "cAddr2", quoted(h.dir2));
    oFr.AddVariable("FIRMA", "cAddr3", quoted(h.rif));
    oFr.AddVariable("FIRMA", "cTelefon", quoted(h.tel1));
    oFr.AddVariable("FIRMA", "cFax", quoted(h.tel2));
    oFr.AddVariable("FIRMA", "cCODIGO", quoted("Se\xF1ores: " + xb::alltrim(h.codcli)));
    oFr.AddVariable("FIRMA", "CFECHA", quoted("FECHA..:" + fecha));
    oFr.AddVariable("FIRMA", "CFECHAV", quoted(fechav));
    oFr.AddVariable("FIRMA", "CCONDIC", quoted(h.conpag));
    oFr.AddVariable("FIRMA", "COBSERV", quoted(h.obser));
    oFr.AddVariable("TOTAL", "IMPUESTO", h.impto);
    oFr.AddVariable("TOTAL", "BASE_IMPONIBLE", h.bruto);
    oFr.AddVariable("TOTAL", "DESCUENTO", h.descue);
    oFr.AddVariable("TOTAL", "TOTAL", h.neto);
    oFr.AddVariable("TOTAL", "CANTIDAD", nCantidad);

    oFr.PreviewOptions().SetAllowEdit(false);
    oFr.SetProperty("PDFExport", "FileName", Value::text(kQuotations + std::string("COT_") + h.numero + ".pdf"));
    oFr.SetProperty("PDFExport", "EmbeddedFonts", Value::logical(true));
    oFr.SetProperty("PDFExport", "PrintOptimized", Value::logical(true));
    oFr.SetProperty("PDFExport", "Creator", Value::text("Morvali Version 2016"));
    oFr.SetProperty("PDFExport", "OpenAfterExport", Value::logical(true));
    oFr.SetProperty("PDFExport", "ShowDialog", Value::logical(false));
    oFr.PrepareReport();
    oFr.DoExport("PDFExport");
    oFr.DesignReport();
    oFr.ShowReport();
    oFr.DestroyFR();
}

namespace {
const bool registered = core::registerEntry("PDF1", PDF1);
}  // namespace

}  // namespace documents::pdf1
