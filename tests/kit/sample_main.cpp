// The sample program the kit's tests drive: "dialog" (default) shows the
// sample parameter dialog, "picklist" the pick-list and tells the chosen
// code, "amounts" the dialog of two amounts, "openpreview" a preview that stays open while a window waits on a
// timer, "fail" raises a run-time error inside two report steps,
// "fail-accented" one whose text has accented letters.
#include <string>

#include "platform/kit/kit.h"
#include "platform/xbase/error.h"
#include "tests/kit/sample.h"

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "dialog";
    kit::Session session(argc, argv);
    kit::runGuarded([&] {
        kit::CallFrame frame("MAIN");
        sample::declareSlots();
        if (mode == "picklist") {
            std::string code = sample::pickCustomer();
            kit::msgInfo("Elegido: " + (code.empty() ? std::string("ninguno") : code), "Catalogo");
        } else if (mode == "amounts") {
            auto dlg = sample::buildAmounts();
            dlg->activate();
        } else if (mode == "openpreview") {
            sample::previewUntilClosed();
        } else if (mode == "fail") {
            kit::CallFrame step("INFPRUEBA");
            throw xb::Error("SUBSTR", {xb::Value::number(1)}, "Argument error");
        } else if (mode == "fail-accented") {
            kit::CallFrame step("INFPRUEBA");
            throw xb::Error("USE", {}, "El archivo QZCLI.DBF est\xE1 da\xF1" "ado");  // code page 1252
        } else {
            auto dlg = sample::buildDialog();
            kit::CallFrame step("INFPRUEBA");
            dlg->activate();
        }
        kit::MainFrame frame2("Reportes  ");
        frame2.activateMinimizedAndClose();
        session.finish();
    });
    return 0;
}
