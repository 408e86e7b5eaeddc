// Printing where no print system answers (the scheduler stopped): the
// preview's "&Imprimir" says there is no printer, and a new listing is laid
// out on letter paper.
#include <gtest/gtest.h>

#include <QPrinter>

#include <cmath>
#include <memory>

#include "platform/kit/kit.h"
#include "platform/kit/printjob.h"

namespace {

using namespace kit;

TEST(PrintNoScheduler, ThePersonIsToldThereIsNoPrinter) {
    PrintJob job;
    job.title = "Listado";
    job.pages.add({0, 0, "PAGINA 1", Font{}});
    job.pages.close();
    const detail::JobPages pages(job);
    QPrinter printer(QPrinter::HighResolution);
    detail::preparePrinter(printer, pages, job.title);
    const detail::PrintOutcome o = detail::printPages(printer, pages, job.title, 1);
    EXPECT_EQ(o.kind, detail::PrintOutcome::NoPrinter);
    EXPECT_EQ(detail::printOutcomeText(o),
              "No hay ninguna impresora instalada (o el sistema de impresión no responde): el listado no se "
              "imprimió. Instale una impresora o elija otra como predeterminada (o pida que pongan en marcha el "
              "sistema de impresión) y vuelva a imprimir; la vista previa graba las páginas en un PDF con su botón "
              "PDF.");
    Printer next("Listado", false, false);
    EXPECT_EQ(next.nHorzRes(), static_cast<int>(std::lround((8.5 - 0.5) * Printer::kDpi)));  // letter
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kit::Session session(argc, argv);
    return RUN_ALL_TESTS();
}
