// Study and fee sheets of a clinic that sells medical studies through the
// sales documents: the seller of a document is the doctor, the line unit
// tells a study ("ESTUDIO") from a doctor's fee ("HONORA"), and FAC_SUBCLI
// holds the patient. INFMEDIC (fees per invoice), INFTECNIC (fees of the
// delivery notes, then of the invoices, with the studies added) and
// INFNOTA3 (every delivery-note line at its day or night rate) share the
// dialog and the sheet's header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/workbook.h"

namespace documents::medicos {

// The dialog: one date range and one criterion (`label`, blanks of `width`,
// `picture`); its workbook button fills empty dates with the month of today
// and runs `excel`.
void run(const char* title, const char* label, int width, const char* picture,
         std::function<void()> excel);

// The fonts of these sheets: "Arial" 8 bold, "Times New Roman" 8 and 8 bold.
struct Fonts {
    int bold, detail, detailBold;
};
Fonts registerFonts();

// Header rows 1 to 3 (company, title and range in `column`; "Fecha:",
// "Hora :" and "Detalle Reporte" in `rightColumn`) and the two head rows 4
// and 5 from column 1; the lower heads that are empty and lie in
// `plainLowFrom`..`plainLowTo` take the default font and are not centred.
void header(core::WorkbookSheet& wb, const Fonts& f, int column, int rightColumn,
            const std::string& title, const std::string& params,
            const std::vector<std::string>& upper, const std::vector<std::string>& lower,
            int plainLowFrom, int plainLowTo);

// The fee sheet of INFMEDIC ("MEDICOS.xls"), or with the delivery-note block
// first of INFTECNIC ("ESTUDIOX.xls").
void EXCEL(bool withNotes);

// The patient's name (QZCLI open under CLI), converted for the sheet.
std::string patientName(const std::string& code);

}  // namespace documents::medicos
