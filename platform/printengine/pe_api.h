// The print engine's programming interface: the functions that the library
// crpe32 exports by name, the three fixed-layout structures they read or
// fill, the job status numbers and the error numbers.
//
// Calling rules (the same for every function):
//  - integers pass as 32-bit values; the job number is the value returned by
//    PEOpenPrintJob (0 = no job);
//  - texts pass as pointers to NUL-terminated byte texts (code page 1252);
//  - "by reference" arguments are pointers to a 32-bit integer or to the
//    structure's bytes, filled by the engine;
//  - a result of 0 is a failure of the call; the job's error number and text
//    then say what went wrong (PEGetErrorCode, PEGetErrorText; job 0 holds
//    the engine's own last error, e.g. of a failed PEOpenPrintJob);
//  - texts that the engine hands out (error text, selection formula) come as
//    a text handle and a length that counts the terminating NUL; the caller
//    copies them out with PEGetHandleString, which also frees the handle.
//
// The structures are packed (no padding), little-endian; their first member
// holds the structure's own size, set by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pe {

#pragma pack(push, 1)

// Job information, filled by PEGetJobStatus. 22 bytes.
struct JobInfo {
    std::uint16_t structSize;  // 22
    std::uint32_t numRecords;  // records read from the template's table
    std::uint32_t numSelect;   // records that passed the selection formula
    std::uint32_t numPrinted;  // records printed
    std::uint16_t dispPageN;   // page shown in the preview (1-based), 0 none
    std::uint16_t latestPage;  // number of pages generated so far
    std::uint16_t startPageN;  // first page generated (1, 0 before start)
    std::uint16_t printEnded;  // 1 once the output is complete
};

// Location of one table of a template: the path as written in the template
// (a Windows path under the drive root). 258 bytes.
inline constexpr std::size_t kLocationBytes = 256;
struct TableLocation {
    std::uint16_t structSize;           // 258
    char location[kLocationBytes];      // NUL-terminated path
};

// Which controls the preview window offers. 26 bytes; each field 0 or 1.
struct WindowOptions {
    std::uint16_t structSize;  // 26
    std::uint16_t hasGroupTree;
    std::uint16_t canDrillDown;
    std::uint16_t hasNavigationControls;
    std::uint16_t hasCancelButton;
    std::uint16_t hasPrintButton;
    std::uint16_t hasExportButton;
    std::uint16_t hasZoomControl;
    std::uint16_t hasCloseButton;
    std::uint16_t hasProgressControls;
    std::uint16_t hasSearchButton;
    std::uint16_t hasPrintSetupButton;
    std::uint16_t hasRefreshButton;
};

#pragma pack(pop)

static_assert(sizeof(JobInfo) == 22);
static_assert(offsetof(JobInfo, numRecords) == 2 && offsetof(JobInfo, numSelect) == 6 &&
              offsetof(JobInfo, numPrinted) == 10 && offsetof(JobInfo, dispPageN) == 14 &&
              offsetof(JobInfo, latestPage) == 16 && offsetof(JobInfo, startPageN) == 18 &&
              offsetof(JobInfo, printEnded) == 20);
static_assert(sizeof(TableLocation) == 258);
static_assert(offsetof(TableLocation, location) == 2);
static_assert(sizeof(WindowOptions) == 26);
static_assert(offsetof(WindowOptions, hasRefreshButton) == 24);

// Job status numbers (PEGetJobStatus). A launcher stops waiting on 3, 4 or 5.
enum JobStatus : std::int32_t {
    kStatusBadJob = -1,      // no such job (the call fails)
    kStatusNotStarted = 1,   // opened, not started
    kStatusInProgress = 2,   // generating or printing
    kStatusCompleted = 3,    // the output is complete (a preview may still be open)
    kStatusFailed = 4,       // the job could not be generated or output
    kStatusCancelled = 5,    // the user cancelled it
};

// Error numbers (PEGetErrorCode); 0 = no error.
enum ErrorCode : std::int32_t {
    kErrNone = 0,
    kErrEngineNotOpen = 501,    // PEOpenEngine has not been called
    kErrBadJob = 502,           // no open job with that number
    kErrOpenTemplate = 503,     // the template file cannot be found or read
    kErrTemplateSyntax = 504,   // the template file is not a valid template
    kErrOpenTable = 505,        // a table of the template cannot be opened or read
    kErrBadFormula = 506,       // a formula does not compile or has the wrong type
    kErrNoSuchFormula = 507,    // the template has no formula of that name
    kErrBadTableNumber = 508,   // table number out of range
    kErrNoSqlQuery = 509,       // the template reads tables, not an SQL query
    kErrOutput = 510,           // the output (window, printer, PDF) failed
    kErrJobStarted = 511,       // the job has already been started
    kErrBadSortField = 512,     // the sort field is not a field of the table
    kErrBadArgument = 513,      // a null text, a bad buffer or length
    kErrBadHandle = 514,        // no text with that handle
    kErrEngineBusy = 515,       // too many jobs open at once
};

// The exported functions, for binding by name (dlsym). The names are the
// engine's symbol names.
using PEOpenEngineFn = std::int32_t (*)();
using PECloseEngineFn = void (*)();
using PEOpenPrintJobFn = std::int32_t (*)(const char* reportPath);
using PEClosePrintJobFn = std::int32_t (*)(std::int32_t job);
using PEOutputToWindowFn = std::int32_t (*)(std::int32_t job, const char* title,
                                            std::int32_t left, std::int32_t top,
                                            std::int32_t width, std::int32_t height,
                                            std::int32_t style, std::int32_t parentWindow);
using PEOutputToPrinterFn = std::int32_t (*)(std::int32_t job, std::int32_t copies);
using PEPrintWindowFn = std::int32_t (*)(std::int32_t job, std::int32_t wait);
using PEStartPrintJobFn = std::int32_t (*)(std::int32_t job, std::int32_t waitUntilDone);
using PEGetWindowHandleFn = std::int32_t (*)(std::int32_t job);
using PEGetJobStatusFn = std::int32_t (*)(std::int32_t job, JobInfo* info);
using PESetSelectionFormulaFn = std::int32_t (*)(std::int32_t job, const char* formula);
using PEGetSelectionFormulaFn = std::int32_t (*)(std::int32_t job, std::int32_t* textHandle,
                                                 std::int32_t* textLength);
using PECheckSelectionFormulaFn = std::int32_t (*)(std::int32_t job);
using PESetFormulaFn = std::int32_t (*)(std::int32_t job, const char* name, const char* text);
using PECheckFormulaFn = std::int32_t (*)(std::int32_t job, const char* name);
using PEGetNTablesFn = std::int32_t (*)(std::int32_t job);
using PEGetNthTableLocationFn = std::int32_t (*)(std::int32_t job, std::int32_t n,
                                                 TableLocation* location);
using PESetNthTableLocationFn = std::int32_t (*)(std::int32_t job, std::int32_t n,
                                                 const TableLocation* location);
using PEGetSqlQueryFn = std::int32_t (*)(std::int32_t job, std::int32_t* textHandle,
                                         std::int32_t* textLength);
using PESetSqlQueryFn = std::int32_t (*)(std::int32_t job, const char* query);
using PETestNthTableConnectivityFn = std::int32_t (*)(std::int32_t job, std::int32_t n);
using PEGetErrorCodeFn = std::int32_t (*)(std::int32_t job);
using PEGetErrorTextFn = std::int32_t (*)(std::int32_t job, std::int32_t* textHandle,
                                          std::int32_t* textLength);
using PEGetHandleStringFn = std::int32_t (*)(std::int32_t textHandle, char* buffer,
                                             std::int32_t bufferLength);
using PESetWindowOptionsFn = std::int32_t (*)(std::int32_t job, const WindowOptions* options);
using PESetNthSortFieldFn = std::int32_t (*)(std::int32_t job, std::int32_t n,
                                             const char* field, std::int32_t direction);
using PEIsPrintJobFinishedFn = std::int32_t (*)(std::int32_t job);

// Sort directions of PESetNthSortField.
inline constexpr std::int32_t kSortDescending = 0;
inline constexpr std::int32_t kSortAscending = 1;

}  // namespace pe
