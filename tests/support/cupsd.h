// A print scheduler of the test's own: the system's CUPS scheduler (cupsd)
// run in the foreground with a private configuration, socket, spool and log
// folder, never the machine's own scheduler. Its queues hand every job to a
// file, so that a test reads what a printer would have received:
//   "Oficina"  the default queue, A4 by default, writes Oficina.pdf
//   "Carta"    a second queue, Letter by default, writes Carta.pdf
//   "Rechaza"  set to reject jobs, with the reason "Sin papel en la bandeja"
// Each queue takes PDF (Letter, Legal, A4), the page range, copies and paper
// of a job applied by the scheduler's own filter as on a printer that makes
// no copies itself. The caller points its programs at it with
// CUPS_SERVER=socket().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace testcups {

class Scheduler {
public:
    // Starts the scheduler under a new folder in the temporary folder and
    // waits (at most 30 s) until it answers; ok() tells whether it does and
    // why() why not.
    Scheduler();
    // Stops it (asked to end, killed after 10 s) and removes its folder.
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& folder() const { return dir_; }
    // The local socket it listens on (the value of CUPS_SERVER).
    std::string socket() const { return (dir_ / "cups.sock").string(); }
    // The file the queue `queue` writes each job into.
    std::filesystem::path output(const std::string& queue) const { return dir_ / "out" / (queue + ".pdf"); }
    // Points this process's print-system client (and the programs it starts)
    // at this scheduler, with its default printer: sets CUPS_SERVER and drops
    // PRINTER and LPDEST. Call it before the client's first question.
    void serveThisProcess() const;
    // Removes what the queues wrote.
    void clearOutput() const;
    // Waits until the scheduler has no job left to process (bounded by
    // `limit`); false when one is still pending then. Needs CUPS_SERVER set
    // to socket() in this process.
    bool waitIdle(std::chrono::seconds limit = std::chrono::seconds(60)) const;
    // The scheduler's error log (for a failing test's message).
    std::string log() const;

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::string why_;
};

// What a PDF holds, read with poppler's pdfinfo and pdftotext.
int pdfPages(const std::filesystem::path& pdf);
// "612 x 792" (points, the first page's).
std::string pdfPageSize(const std::filesystem::path& pdf);
// The text of page `page` (1-based; 0: all), with its layout kept.
std::string pdfText(const std::filesystem::path& pdf, int page = 0);

}  // namespace testcups
