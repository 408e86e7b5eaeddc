// INFETQ: bar-code labels for a selection of products, printed by the
// external-report launcher. The report writes the label rows into PRODETQ in
// the data root (one record per row of labels on the sheet, one to six
// labels a row), leaves the hand-off file naming the template BARRA<n> and
// starts kvrlanza for the user without waiting; it prints nothing itself.
//
// PRODETQ, for each label slot n = 1 .. N (N = labels per row), six fields:
//   INV_CODIGn C(22)   bar-code text "*" + trimmed product code + "*"
//   INV_DESCRn C(100)  the description
//   MEDIDAn    C(7)    unit name of the chosen unit kind
//   PRECIOn    N(12,2) price of the unit kind and price level, with VAT
//                      unless "Incluir IVA." is "No"
//   NOMBREGn   C(35)   group name when grouping by group
//   NOMBREMn   C(35)   brand name when grouping by brand
// Slots are filled left to right, record after record; the last record may
// keep empty trailing slots.
//
// PRODETQ keeps its fixed name (the templates read it there); two users'
// label jobs are kept apart by its lock (core::WorkTableLock): taken before
// the table is written, handed to the launcher, held until it has ended.
#include <span>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/handoff.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/vatrate.h"
#include "core/worktable.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/inventory/unitkinds.h"

namespace inventory::etiquetas {

namespace {

using xb::Value;

const char* const kTitle = "Listado de Productos";

// Labels per row offered by "Nro Etq Colum", and the template of each:
// "BARRA" + the number, in "\VURUZORE\EXE\".
const std::vector<std::string> kPerRow = {"1", "2", "3", "4", "5", "6"};
const std::vector<std::string> kPriceLevels = {"A", "B", "C", "D", "E", "F", "G", "H"};

// ---- module state ----------------------------------------------------------------

// The order: true "Ordenado por Codigo", false (the start) "Ordenado Por
// Nombre".
core::OrderToggle ORDEN = core::orders::codeName();
// The two radio menus (1-based choices): grouping "&No Agrup.", "&Grupo",
// "&Marca"; unit kind "&Unitario", "&Agrupado", "&Bulto".
Value AGRUPA = Value::number(1);
Value UNIDAD = Value::number(1);

// The grouped orders: index file in the data root (IND2) and key, by code
// and by name.
constexpr OrdenAgrupado kPorGrupo[] = {{"GRU_COD", "INV_GRUPO+INV_CODIGO"},
                                       {"GRU_NOM", "INV_GRUPO+INV_DESCRI"}};
constexpr OrdenAgrupado kPorMarca[] = {{"MAR_COD", "INV_CODMAR+INV_CODIGO"},
                                       {"MAR_NOM", "INV_CODMAR+INV_DESCRI"}};

// Field widths of a label slot.
constexpr int kCodigoLen = 22;
constexpr int kDescrLen = 100;
constexpr int kMedidaLen = 7;
constexpr int kNombreLen = 35;

// A 1-based radio choice, kept within 1 .. 3.
int choice(const Value& v) {
    const int c = static_cast<int>(v.num());
    return c >= 1 && c <= 3 ? c : 1;
}

// The structure of PRODETQ for `n` labels per row.
dbf::Structure estructura(int n) {
    dbf::Structure s;
    for (int k = 1; k <= n; ++k) {
        const std::string i = std::to_string(k);
        s.push_back({"INV_CODIG" + i, 'C', kCodigoLen, 0});
        s.push_back({"INV_DESCR" + i, 'C', kDescrLen, 0});
        s.push_back({"MEDIDA" + i, 'C', kMedidaLen, 0});
        s.push_back({"PRECIO" + i, 'N', 12, 2});
        s.push_back({"NOMBREG" + i, 'C', kNombreLen, 0});
        s.push_back({"NOMBREM" + i, 'C', kNombreLen, 0});
    }
    return s;
}

// The six fields of one slot of PRODETQ, bound once.
struct Slot {
    dbf::Field codigo, descr, medida, precio, grupo, marca;
};

// A group or brand name: the catalogue (alias, table) opened unless open,
// order 1, the code sought; the name field when found, else empty.
std::string nombreDe(std::string_view alias, std::string_view table, const Value& code,
                     std::string_view nameField) {
    auto& ws = dbf::workspace();
    if (!ws.isOpen(alias)) core::standardOpen(alias, core::BD(table), 1);
    dbf::Table& t = ws.area(alias);
    t.setOrder(1);
    if (!t.seek(code)) return {};
    return t.get(nameField).str();
}

// "&Aceptar": the label rows, the hand-off file and the launcher.
void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");

    // 1. Unit kind -> price kind and unit suffix; price level; VAT choice.
    const Medida medida = kMedidas[choice(UNIDAD) - 1];
    const Agrupa agrupa = static_cast<Agrupa>(choice(AGRUPA));
    const std::string nivel = xb::alltrim(core::slot("CRGO_C3").str());
    const bool conIva = xb::alltrim(core::slot("CRGO_C2").str()) != "No";
    const Value porFila = core::slot("CRGO_I5");
    const double cantidad = core::slot("CRGO_I4").num();

    // 2. PRODETQ for N slots, created anew in area E and open there shared
    // under BD2.
    const int n = static_cast<int>(xb::val(porFila.str()).num());
    if (n < 1 || n > 6)
        throw xb::Error("INFETQ", {porFila}, "labels per row must be 1 to 6");
    const core::NtxWorkTable prodetq{
        .name = "PRODETQ", .place = core::WorkPlace::Root, .structure = estructura(n)};
    // PRODETQ and the grouped index files are read by the launcher under
    // their fixed names: another user's label job that has not printed yet
    // holds them, and this one is refused (the user is told to try again).
    core::WorkTableLock guard(prodetq.tablePath());
    if (!guard.acquire()) return;
    dbf::Table& etq = prodetq.create();
    std::vector<Slot> slots;
    for (int k = 1; k <= n; ++k) {
        const std::string i = std::to_string(k);
        slots.push_back({etq.field("INV_CODIG" + i), etq.field("INV_DESCR" + i), etq.field("MEDIDA" + i),
                         etq.field("PRECIO" + i), etq.field("NOMBREG" + i), etq.field("NOMBREM" + i)});
    }

    // 3. The filter: prefix ranges of trimmed product, group and brand codes,
    // and the trimmed name text contained in the trimmed description.
    core::FilterText f;
    f.codeRange("INV->INV_CODIGO", 1);
    f.codeRange("INV->INV_GRUPO", 2);
    f.codeRange("INV->INV_CODMAR", 3);
    f.addIf(!xb::empty(core::slot("CRGO_C1")), "at(alltrim(cRgo_C1),alltrim(INV->INV_DESCRI))>0 ");
    const xb::BlockPtr filtro = f.compile();

    // 4. The VAT rate.
    const double tasa = core::TASAIVA();

    // 5. The products in the chosen order: by code (1) or name (2), or over
    // the grouped index built anew in the data root.
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), ORDEN.on() ? 1 : 2);
    if (agrupa != Agrupa::Ninguno) {
        const OrdenAgrupado& o = (agrupa == Agrupa::Grupo ? kPorGrupo : kPorMarca)[ORDEN.on() ? 0 : 1];
        inv.setOrder(dbf::indexOnNtx(inv, o.clave, dbf::path::resolve(core::IND2(o.archivo))));
    }
    dbf::Field codigo = inv.field("INV_CODIGO");
    dbf::Field descri = inv.field("INV_DESCRI");
    dbf::Field grupo = inv.field("INV_GRUPO");
    dbf::Field marca = inv.field("INV_CODMAR");
    dbf::Field precio = inv.field(std::string("INV_PVP") + medida.precio + nivel);
    dbf::Field unidad = inv.field(std::string("INV_UND") + medida.unidad);
    inv.goTop();

    // 6. The label rows.
    int slot = n;  // so that the first label opens a record
    for (; !inv.eof(); inv.skip()) {
        if (!core::passes(filtro)) continue;
        // 6.1 The group or brand name of a grouped run (empty when the
        // catalogue has no such code).
        std::string nombreG, nombreM;
        if (agrupa == Agrupa::Grupo) nombreG = nombreDe("GRU", "QZGRU", grupo.value(), "GRU_DESCRI");
        if (agrupa == Agrupa::Marca) nombreM = nombreDe("MAR", "QZMARCA", marca.value(), "MAR_DESCRI");
        // 6.2 Bar-code text, description, unit and price.
        std::string barra = "*";
        barra += xb::alltrim(codigo.str());
        barra += '*';
        const std::string texto = xb::left(descri.str(), kDescrLen);
        const std::string medidaTxt = xb::left(unidad.str(), kMedidaLen);
        const double pvp = precio.num();
        const double iva = pvp * tasa / 100;
        const double etiqueta = conIva ? pvp + iva : pvp;
        // 6.3 "Cantidad" labels of the product.
        for (int c = 0; c < cantidad; ++c) {
            slot = slot >= n ? 1 : slot + 1;
            if (slot == 1) etq.append();
            etq.lockRecord();
            const Slot& s = slots[static_cast<std::size_t>(slot - 1)];
            s.codigo.put(Value::text(barra));
            s.descr.put(Value::text(texto));
            s.medida.put(Value::text(medidaTxt));
            s.precio.put(Value::number(etiqueta, 12, 2));
            s.grupo.put(Value::text(xb::left(nombreG, kNombreLen)));
            s.marca.put(Value::text(xb::left(nombreM, kNombreLen)));
            etq.unlock();
        }
    }

    // 7. PRODETQ closed for the launcher; the hand-off file; the launcher
    // started with the user code, not waited for; it holds the table's lock
    // until it has printed and ended.
    prodetq.placeWhole();
    core::MEM_CREAR("BARRA" + porFila.str(), Value::number(1));
    guard.startReader("\\VURUZORE\\EXE\\kvrlanza " + xb::alltrim(core::USU()));
}

// "&Ordenar": flips the order and shows its caption; the focus goes to
// "Sele.&Impresora" (the dialog wires it).
void PERALT() { ORDEN.press(); }

}  // namespace

void INFETQ() {
    kit::CallFrame frame("INFETQ");
    xb::PrivateFrame vars;

    core::setSlot("CRGO_I1", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_I2", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_I3", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_F3", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_I4", Value::number(1));
    core::setSlot("CRGO_I5", Value::text("1"));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text("Si"));
    core::setSlot("CRGO_C3", Value::text("A"));
    ORDEN.reset();
    AGRUPA = Value::number(1);
    UNIDAD = Value::number(1);

    // Five range rows and, for the layout, six criterion rows: three hold
    // fields and the radio menus take the room of the others. The frames and
    // the height (ROUND((5 + 6 + 7.5) x 19.4) = 359) count the three rows
    // without fields through the template's additions.
    core::DialogOptions o;
    o.extra = 7.5 + 3;
    o.paramsBottomAdd = 2 + 3;
    o.criterionBottomAdd = 1 + 3;
    core::ParamDialog dlg(kTitle, o);
    dlg.range(core::textRange("C\xF3" "digo Producto").widthKPlus7());
    dlg.range(core::textRange("C\xF3" "digo Grupo"));
    dlg.range(core::textRange("C\xF3" "digo Marca"));
    dlg.range(core::singleRange("Cantidad", "99").widthLimit(3));
    dlg.range(core::rangeCombo("Nro Etq Colum", kPerRow, 5, 8.65));
    dlg.criterion(core::critField("Nombre Producto", "@!").widthFactor(2));
    dlg.criterion(core::critCombo("Incluir IVA.", {"Si", "No"}, 7.85, 8.8));
    dlg.criterion(core::critCombo("Tipo Precio", kPriceLevels, 8.5, 8.8).titleOnChange("Lista de Precio : "));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 // "&Criterio" gives the focus to "Nombre Producto", the first
                 // criterion field (counting two fields per range row would
                 // miss it: ranges 4 and 5 have one field and none).
                 core::criterionFirstButton(),
                 core::printerButton("Sele.&Impresora"),
                 core::ButtonSpec{core::ButtonRole::Order, "&Ordenar", [] { PERALT(); },
                                  core::dialog_layout::kOrderRow}});
    dlg.orderLabel(ORDEN, 95, 237, core::ButtonRole::Printer);
    dlg.radio(9, 34, {"&No Agrup.", "&Grupo", "&Marca"}, kit::ref(AGRUPA), 50, 10, "nAgrupa");
    dlg.radio(10.8, 2, {"&Unitario", "&Agrupado", "&Bulto"}, kit::ref(UNIDAD), 60, 10, "nUnidad");
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFETQ", INFETQ);
}  // namespace

}  // namespace inventory::etiquetas
