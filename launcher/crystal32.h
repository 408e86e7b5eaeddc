// Crystal32: the wrapper of the print engine library CRPE32.DLL. It loads
// the library, opens the engine, keeps the job number of one print job,
// builds the three fixed-layout structures the engine reads or fills, calls
// the engine's functions by name (looked up at the moment of each call),
// and turns their results into true/false answers and alert messages.
//
// Every method that reports through lError first sets it to false; an
// engine result of 0 (or an empty table location) is a failure of that call:
// lError is set, the method's message (if it has one) is shown in the kit's
// alert box, and it answers false or the empty text. Nothing stops the run:
// the caller decides.
//
// A job that does not open shows "Could not open Print Job!", the template in
// brackets and, when the library is loaded, the engine's error text
// (PEErrorText): a template that does not parse is named there with its line,
// the word at fault and the problem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/printengine/pe_api.h"

namespace launcher {

// The system's fixed place of the engine library.
inline constexpr std::string_view kEngineLibrary = "\\vuruzore\\EXE\\CRPE32.DLL";

class Crystal32 {
public:
    // New: loads the library (a system path, resolved under the drive root),
    // and when it loaded opens the engine and builds the structures; a
    // library that cannot be loaded shows "Could not load CRPE or
    // CRPE32.DLL" and leaves everything else undone.
    explicit Crystal32(std::string_view libraryPath = kEngineLibrary);
    ~Crystal32();
    Crystal32(const Crystal32&) = delete;
    Crystal32& operator=(const Crystal32&) = delete;

    bool FreeLibrary();
    // The handle of a module already loaded in the process (0 when none).
    std::intptr_t GetModuleHandle(std::string_view cName);

    bool PEOpenEngine();
    std::string PEErrorText();
    std::int32_t PEGetErrorCode();
    std::string PEGetHandleString(std::int32_t hText, std::int32_t nLen);
    bool PEOpenPrintJob(std::string_view report, int ignored = 0, bool screen = true);
    bool PEOutputToWindow();
    bool PEPrintWindow(bool wait = true);
    bool PEOutToPrinter(std::int32_t copies = 1);
    bool PEStartPrintJob();
    std::int32_t PEGetWindowHandle();
    std::int32_t PEGetJobStatus();
    bool PESetSelFormula(std::string_view formula);
    std::string PEGetSelFormula();
    bool PECheckSelFormula();
    bool PESetFormula(std::string_view name, std::string_view text);
    bool PECheckFormula(std::string_view name);
    std::int32_t PEGetNTables();
    std::string PEGetTabLocation(std::int32_t n);
    bool PESetTabLocation(std::int32_t n, std::string_view path);
    std::string PEGetSqlQuery();
    bool PESetSqlQuery(std::string_view query);
    std::string PETestNTable(std::int32_t n = 0);
    // Answers lError: true after a failure; false (and nothing called)
    // without an open job.
    bool PEClosePrintJob();
    bool PECloseEngine();
    Crystal32& PeSetWindowOptions();
    // The job's first sort field, ascending.
    void ImpostaIndex(std::string_view field);
    // Moves each table whose file name contains a pair's name part (upper
    // case) into that pair's folder: pairs of {folder, name part}.
    Crystal32& SetPercorso(const std::vector<std::pair<std::string, std::string>>& pairs);
    void SetPrinter32(const std::string&, const std::string&, const std::string&) {}
    bool IfFinish();

    // ---- data members, in the order of the original class ----
    void* hDll = nullptr;               // the loaded library; null before and after
    std::int32_t nJobHandle = 0;        // job number, 0 when no job is open
    bool lError = false;                // the last engine call failed
    std::string cReport;                // template of the open job; preview title
    pe::JobInfo oJobInfo{};             // passed to PEGetJobStatus
    pe::TableLocation oTabLocation{};   // passed to the table-location calls
    pe::WindowOptions oWinOptions{};    // passed to PESetWindowOptions
    bool lScreen = false;               // output-to-screen flag kept by PEOpenPrintJob
    bool l32 = false;                   // set by New

private:
    // The engine function of that name, or null (no library, no such name).
    void* fn(const char* name) const;
    template <class F>
    F bind(const char* name) const { return reinterpret_cast<F>(fn(name)); }
    // Records a failure: lError true, the message (when not empty) shown.
    bool fail(std::string_view message = {});
};

}  // namespace launcher
