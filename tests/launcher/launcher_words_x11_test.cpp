// The words of kvrlanza's label preview in real windows (a private Xvfb
// server, the xcb platform; the preview with the launcher's own options, on
// a print scheduler of the test's own): with no printer, "&Imprimir" says
// that the pages were not printed (they are no listing); "Imp&resora" is a
// printer set-up whose button accepts ("&Aceptar") instead of printing, and
// printing to a file offers the template's name in the output folder, not
// the template's system path under the home folder. Accepted, the set-up
// prints nothing; "&Imprimir" then prints on the queue chosen.
#include <gtest/gtest.h>
#include <cups/cups.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/preview_options.h"
#include "platform/kit/kit.h"
#include "platform/xbase/files.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"
#include "tests/support/cupsd.h"

namespace {

namespace fs = std::filesystem;
using testx::Script;
using testx::Step;

testcups::Scheduler* g_cups = nullptr;

// Two pages of labels, a word on each.
class Labels final : public kit::PageSource {
public:
    int pageCount() const override { return 2; }
    double pageWidthIn() const override { return 8.5; }
    double pageHeightIn() const override { return 11; }
    void paint(QPainter& p, int page, double dotsPerInch) const override {
        p.drawText(QPointF(dotsPerInch, dotsPerInch), QString("ETIQUETA %1").arg(page + 1));
    }
};

const char* const kTemplate = "\\VURUZORE\\EXE\\BARRA1.RPT";

void clickOn(QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    testx::shell("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
}

QWidget* labelPreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().endsWith("BARRA1.RPT")) return w;
    return nullptr;
}
QPushButton* button(const char* name) {
    QWidget* w = labelPreview();
    return w ? w->findChild<QPushButton*>(name) : nullptr;
}
QPrintDialog* printDialog() {
    auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    return d && d->isVisible() ? d : nullptr;
}
QMessageBox* box() {
    auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return b && b->isVisible() ? b : nullptr;
}

// The launcher's preview of the label template, every control on, as the
// engine asks for it; runs `steps` while it is open, then closes it.
void withLabelPreview(std::vector<Step> steps) {
    pe::WindowOptions all{};
    all.structSize = sizeof(pe::WindowOptions);
    all.hasNavigationControls = all.hasPrintButton = all.hasExportButton = all.hasZoomControl = 1;
    all.hasCloseButton = all.hasPrintSetupButton = 1;
    kit::PreviewWindow preview(kTemplate, std::make_shared<Labels>(), launcher::previewOptions(&all));
    steps.push_back({"the preview is back", [] { return button("&Salir") && !QApplication::activeModalWidget(); },
                     [] { clickOn(button("&Salir")); }});
    Script s(std::move(steps), "\\VURUZORE");
    EXPECT_TRUE(testx::waitFor([&] { return s.done() || s.failed(); }, 120000));
    testx::waitFor([&] { return !preview.isOpen(); }, 20000);
    EXPECT_TRUE(s.done());
}

TEST(LabelPreviewWords, NoPrinterSaysThePagesWereNotPrinted) {
    setenv("CUPS_SERVER", (g_cups->folder() / "no-scheduler.sock").c_str(), 1);
    cupsSetServer(nullptr);
    QString said;
    withLabelPreview({{"the preview shows", [] { return button("&Imprimir") != nullptr; },
                       [] { clickOn(button("&Imprimir")); }},
                      {"a box says there is no printer", [] { return box() && box()->button(QMessageBox::Ok); },
                       [&] {
                           said = box()->text();
                           clickOn(box()->button(QMessageBox::Ok));
                       }}});
    g_cups->serveThisProcess();
    cupsSetServer(nullptr);
    EXPECT_EQ(said.toStdString(), "No hay ninguna impresora instalada (o el sistema de impresión no responde): "
                                  "las páginas no se imprimieron. Instale una impresora o elija otra como "
                                  "predeterminada (o pida que pongan en marcha el sistema de impresión) y vuelva a "
                                  "imprimir; la vista previa graba las páginas en un PDF con su botón PDF.");
}

TEST(LabelPreviewWords, ThePrinterSetUpAcceptsAndOffersTheTemplatesFile) {
    ASSERT_TRUE(g_cups->ok()) << "the test's own print scheduler did not start: " << g_cups->why();
    g_cups->clearOutput();
    QString title, offered;
    QStringList buttons;
    bool setUpPrinted = false;
    auto accept = [] {
        auto* b = printDialog() ? printDialog()->findChild<QDialogButtonBox*>() : nullptr;
        return b ? b->button(QDialogButtonBox::Ok) : nullptr;
    };
    withLabelPreview({{"the preview shows", [] { return button("&Impresora") != nullptr; },
                       [] { clickOn(button("&Impresora")); }},
                      {"the set-up shows", [&] { return printDialog() && accept(); },
                       [&] {
                           title = printDialog()->windowTitle();
                           for (auto* b : printDialog()->findChildren<QAbstractButton*>()) buttons << b->text();
                           if (auto* f = printDialog()->findChild<QLineEdit*>("filename")) offered = f->text();
                           clickOn(accept());
                       }},
                      {"the set-up is accepted", [] { return button("&Imprimir") && !printDialog(); },
                       [&] {
                           setUpPrinted = g_cups->waitIdle() && fs::exists(g_cups->output("Oficina"));
                           clickOn(button("&Imprimir"));
                       }}});
    EXPECT_EQ(title.toStdString(), "Impresora");
    EXPECT_TRUE(buttons.contains("&Aceptar")) << buttons.join(" | ").toStdString();
    EXPECT_FALSE(buttons.contains("Im&primir")) << buttons.join(" | ").toStdString();
    EXPECT_EQ(offered.toStdString(), xb::outputFolder() + "/BARRA1.pdf");
    // The set-up printed nothing; "&Imprimir" printed both pages.
    EXPECT_FALSE(setUpPrinted) << "accepting the printer set-up printed the labels";
    ASSERT_TRUE(g_cups->waitIdle()) << g_cups->log();
    EXPECT_EQ(testcups::pdfPages(g_cups->output("Oficina")), 2) << g_cups->log();
}

}  // namespace

int main(int argc, char** argv) {
    if (testx::findProgram("xdotool").empty()) {
        std::fprintf(stderr, "xdotool is not installed (tools/install-deps.sh)\n");
        return 1;
    }
    testcups::Scheduler cups;
    if (cups.ok()) cups.serveThisProcess();
    g_cups = &cups;
    return testx::runOnXServer(argc, argv, std::chrono::seconds(170));
}
