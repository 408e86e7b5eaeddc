// kvrlanza, the external-report launcher: runs one report template of the
// print engine for one user and ends. It reads the user's hand-off file
// "\vuruzore\CRYSTAL\CRYSTAL.<user>", opens the template as a print job
// through Crystal32, sends it to a preview window or to the printer, checks
// the job once a second and ends when the job is over (for a preview, once
// the user has also closed the preview window). Started by the label report,
// it inherits the label table's lock (core::WorkTableLock) and so holds it
// until it ends, without doing anything for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/crystal32.h"
#include "platform/kit/kit.h"

namespace launcher {

// How the program is called, its variables among it (code page 1252):
// written by --help (or -h) on standard output, and on standard error when
// the user code is missing (status 2).
std::string usage();

// Program entry: the main frame "QZX Crystal" (never shown), the user code
// kept, XMAIN run under the run-time error handler. Returns the exit code:
// 0, or 1 when the job did not go out (not started: no printer, a printer
// that did not accept it; or failed); a run-time error ends the process with
// 1 through the handler.
int MAIN(int argc, char** argv);

// Reads the hand-off file, settles the parameters and runs the job.
void XMAIN();

// Runs the job and returns when it is over; returns 1.
int RUNRPT(const std::string& cTemplate, const std::string& cPath, double nOutput);

// Opens, sets up and starts the job (the hidden window's start-up action).
void PARTI(kit::Window& oWnd, Crystal32& oCrystal, const std::string& cTemplate,
           const std::string& cPath);

// The once-a-second check; ends the window when the job is over.
int CHEKCRW(kit::Window& oWnd, Crystal32& oCrystal);

// The user code of the run (the command-line argument as given).
const std::string& userCode();
void setUserCode(std::string code);

// Refuses a user code that could not be a file extension of the hand-off
// file: empty, longer than 32 characters, or holding anything but ASCII
// letters and digits (a path separator, "..", blanks); the rule the runner
// applies to its own code (dbf::path::isUserCode). Throws xb::Error.
void checkUserCode(std::string_view code);

// The hand-off file of a user (system path).
std::string handoffPath(std::string_view user);

// Output mode of the run: 1 preview window, 0 printer.
int outputMode();

}  // namespace launcher
