// What each back end of the kit provides (internal to platform/kit). The
// model (dialogs, controls, focus, checks, print jobs) lives in the kit's
// front; a back end only presents it and delivers the user's doing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/kit/printjob.h"

namespace kit::detail {

enum class BoxKind { Info, Stop, Alert, YesNo, NoYes, List };

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind kind() const = 0;

    // Modal dialog: returns when dlg.ended().
    virtual void runDialog(Dialog& dlg) = 0;
    // The dialog was ended from an action; close its window.
    virtual void endDialog(Dialog& dlg) = 0;

    // Boxes. Returns true for Yes/Ok.
    virtual bool box(BoxKind k, std::string_view text, std::string_view caption,
                     const std::vector<std::string>& lines) = 0;
    virtual void beep() = 0;
    virtual void waitShow(std::string_view text, std::string_view caption) = 0;
    virtual void waitHide() = 0;
    virtual void cursor(bool wait) = 0;
    virtual std::string fileOpen(std::string_view mask, std::string_view title) = 0;

    virtual void frameClose(const std::string& title) = 0;
    virtual void runWindow(Window& w, bool minimized, const Action& onInit) = 0;
    virtual void endWindow(Window& w) = 0;

    // Print jobs.
    virtual bool printDialog(PrintJob& job) = 0;  // false: cancelled
    virtual void finishJob(PrintJob& job, bool preview) = 0;
    virtual void printerSetup() = 0;
    // The paper of a new job (a kit code): the one chosen with the printer
    // set-up, else the default printer's.
    virtual int defaultPaper() { return kPaperLetter; }
    // A preview that stays open (kit::PreviewWindow): shows it and returns
    // at once. The back end calls w.closedByUser() when the user closes it.
    virtual std::unique_ptr<PreviewPeer> openPreview(PreviewWindow& w) = 0;

    // System.
    virtual bool shellOpen(const std::string& path, bool minimized) = 0;
    // An editor run ("Notepad path"); returns the exit code.
    virtual int editAndWait(const std::string& path) = 0;
    // A program started without waiting (startProgram) runs as process
    // `pid`, no child of this one.
    virtual void startedProgram(long long pid) { (void)pid; }
    // A program started by a headless run runs as its child `pid`, so that
    // the run learns how it ended: `what` its command line (CP1252), `out`
    // its output folder and `script` its script (host paths, "" for none),
    // `folder` its current folder.
    virtual void startedChild(long long pid, const std::string& what, const std::string& out,
                              const std::string& script, const std::string& folder) {
        (void)pid, (void)what, (void)out, (void)script, (void)folder;
    }
    virtual ErrorChoice errorBox(const ErrorReport& r, const std::string& text) = 0;
    // Whether an error that allows a retry is put to the person where it
    // happens (Qt: always; headless: when the script answers it there, so
    // that a script without an answer fails as the run's error).
    virtual bool asksWhereItFails() { return true; }

    // A line for the transcript (headless); Qt: nothing.
    virtual void note(const std::string&) {}
    // Called after the error log is written, before exit(1).
    virtual void beforeExit() {}
    virtual void finish() {}
};

// The run's back end (KitError when no Session exists).
Backend& backend();
bool haveBackend();

// Back ends.
std::unique_ptr<Backend> makeQtBackend(int& argc, char** argv);
std::unique_ptr<Backend> makeHeadlessBackend(int& argc, char** argv);

}  // namespace kit::detail
