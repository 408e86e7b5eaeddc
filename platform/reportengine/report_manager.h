// The report engine (frReportManager): fills a template with a user data set
// and named variables, lays its pages out, exports them as PDF, and shows the
// template's design and the prepared pages in preview windows.
//
// The calling program drives it in this order:
//   frReportManager oFr;                          // create
//   oFr.SetIcon(1);
//   oFr.SetUserDataSet("aDaten", "ITEM;Descripcion;...", first, next, prior, eof, value);
//   oFr.LoadFromFile("\VURUZORE\REPortes\COTIZA.RPT");
//   oFr.SetTitle("'facturas'");
//   oFr.AddVariable("TITOL", "cTitol", "'COTIZACION No.: 123'");   // x n
//   oFr.PreviewOptions().SetAllowEdit(false);
//   oFr.SetProperty("PDFExport", "FileName", "\VURUZORE\COTIZA\COT_123.pdf");  // ...
//   oFr.PrepareReport();
//   oFr.DoExport("PDFExport");
//   oFr.DesignReport();                           // returns when closed
//   oFr.ShowReport();                             // returns when closed
//   oFr.DestroyFR();
//
// Templates are the print engine's text format (launcher/TEMPLATES.md) with
// `DATASET "name"` in place of TABLE (the detail rows are the data set's
// rows, walked through its callbacks; `FIELD name=` names a column) and
// `FIELD var=NAME` (a variable given by AddVariable). Texts reach the engine
// as given (code page 1252) and are printed so.
//
// Variables are given as the data language writes a constant: a text between
// single quotes (a doubled quote inside stands for one) or a number; the
// engine takes nothing else, and never runs a value as code.
//
// Paths are the system's ("\VURUZORE\..."), resolved under the drive root.
// Every failure is a run-time error (xb::Error, subsystem "FRH") naming the
// file, line or variable at fault.
//
// Windows: the designer and the preview are GUI-kit preview windows; each
// call returns when its window is closed. Headless, the transcript notes
// both, each waits for the script's "close-preview" line (the designer
// first), and the preview's pages are saved once in the output folder as
// "<TEMPLATE>.pdf" and "<TEMPLATE>.txt" (the template's file name).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printengine/layout.h"
#include "platform/printengine/pages.h"
#include "platform/printengine/template.h"
#include "platform/xbase/value.h"

namespace fr {

// The five callbacks of a user data set.
struct UserDataSet {
    std::string name;                  // as the template's DATASET names it
    std::vector<std::string> columns;  // in order, as declared
    std::function<void()> first;       // go to the first row
    std::function<void()> next;        // skip forward
    std::function<void()> prior;       // skip back
    std::function<bool()> eof;         // past the last row
    std::function<xb::Value(const std::string& column)> value;  // of the current row, by exact name
};

// One variable: its category, name and value.
struct Variable {
    std::string category;
    std::string name;
    xb::Value value;  // text (CP1252) or number
};

// Reads a variable's value written as a constant: 'text' (a doubled quote
// inside for one) or a number. Throws xb::Error naming the variable.
xb::Value variableValue(const std::string& name, std::string_view expression);

// The data set as the layout's records: the template's names bound to the
// data set's columns (without regard to case; the value callback is asked by
// the column's declared name) and to the variables; the rows counted once
// through the callbacks (first, then forward until at end), then reached by
// stepping forward or back from the row the data set stands on (first when
// that is nearer). `design`: one record whose values are the names in
// brackets. Throws xb::Error naming the file and line of a name that is
// neither a column nor a variable.
class DataSetCursor : public pe::RecordCursor {
public:
    DataSetCursor(const pe::Template& t, const std::string& file, const UserDataSet& data,
                  const std::vector<Variable>& vars, bool design);
    std::size_t size() const override;
    void moveTo(std::size_t i) override;
    std::string text(const pe::Element& e) override;
    std::string variable(const pe::Element& e) override;
    bool empty(const std::string& name) override;

private:
    const std::string* column(const std::string& name) const;
    const Variable* variableOf(const std::string& name) const;

    const UserDataSet& data_;
    const std::vector<Variable>& vars_;
    bool design_;
    std::size_t rows_ = 0, pos_ = 0;
};

// The pages of a template filled from a data set and variables (the engine's
// layout, usable without windows): `design` lays one page out with each
// field's name in brackets in place of its value.
pe::Document fillTemplate(const pe::Template& t, const std::string& file, const UserDataSet& data,
                          const std::vector<Variable>& variables, bool design);

class frReportManager {
public:
    // Preview settings (PreviewOptions()).
    class Options {
    public:
        void SetAllowEdit(bool allow) { allowEdit_ = allow; }
        bool allowEdit() const { return allowEdit_; }

    private:
        bool allowEdit_ = false;
    };

    frReportManager();
    ~frReportManager();
    frReportManager(const frReportManager&) = delete;
    frReportManager& operator=(const frReportManager&) = delete;

    void SetIcon(int icon);
    // `columns`: the column names separated by ";".
    void SetUserDataSet(std::string name, std::string_view columns, std::function<void()> first,
                        std::function<void()> next, std::function<void()> prior, std::function<bool()> eof,
                        std::function<xb::Value(const std::string&)> value);
    // The template (a system path); throws when it is missing or does not
    // parse, naming the file (and the line).
    void LoadFromFile(std::string_view path);
    // The report's title, a constant as variables are written (or a bare text).
    void SetTitle(std::string_view title);
    void AddVariable(std::string_view category, std::string_view name, std::string_view value);
    void AddVariable(std::string_view category, std::string_view name, double value);
    Options& PreviewOptions() { return options_; }
    // Properties of an exporter: "PDFExport" takes FileName, Creator,
    // OpenAfterExport, ShowDialog, EmbeddedFonts and PrintOptimized.
    void SetProperty(std::string_view object, std::string_view property, const xb::Value& value);
    // Builds the pages (the data set walked once).
    void PrepareReport();
    // Writes the prepared pages with the exporter named ("PDFExport").
    void DoExport(std::string_view exporter);
    void DesignReport();
    void ShowReport();
    // Releases what the engine holds; nothing more may be called.
    void DestroyFR();

    // What the engine holds, for tests.
    const pe::Template& tmpl() const;
    const std::vector<Variable>& variables() const { return variables_; }
    const pe::Document* prepared() const { return prepared_.get(); }
    const std::string& title() const { return title_; }

private:
    void needTemplate(const char* operation) const;
    std::string templateFile() const;  // the file name, without its folder

    int icon_ = 0;
    UserDataSet data_;
    std::string path_;  // as given
    std::unique_ptr<pe::Template> tpl_;
    std::string title_;
    std::vector<Variable> variables_;
    Options options_;
    // PDFExport
    std::string pdfFile_;
    std::string pdfCreator_ = "frReportManager";
    bool pdfOpenAfter_ = false;
    bool pdfShowDialog_ = false;
    bool pdfEmbeddedFonts_ = true;
    bool pdfPrintOptimized_ = false;
    std::shared_ptr<const pe::Document> prepared_;
    bool released_ = false;
};

}  // namespace fr
