// The print scheduler's word on a printer and on a job: whether a printer is
// there and takes jobs, and whether it took the job just handed to it. Qt
// hands a job to the scheduler without looking at its answer; the programs
// ask here before and after, so that a person learns that the job was
// refused and why.
#pragma once

#include <string>

namespace printsys {

// Why a printer did not (or would not) take a job.
struct Refusal {
    enum Kind {
        None,          // it takes jobs / it took the job
        Unknown,       // the scheduler has no such printer (or does not answer)
        NotAccepting,  // its keeper set it to reject jobs
        Refused,       // the scheduler refused the job handed to it
    };
    Kind kind = None;
    std::string detail;  // the scheduler's own words: the keeper's reason, its error text ("" when none)
    explicit operator bool() const { return kind != None; }
};

// Whether a scheduler answers at all (it may be stopped or not installed).
bool schedulerAnswers();

// Why `printer` would not take a job now (None when it would).
Refusal refusalOf(const std::string& printer);

// Marks the start of a hand-over in this thread: what the scheduler
// answered before is forgotten (see lastRefusal).
void beginHandOver();

// After a job was handed to the scheduler in this thread since
// beginHandOver: Refused with the scheduler's answer when it refused it,
// None when it took it (or nothing was asked of it).
Refusal lastRefusal();

// ---- the person's words (code page 1252, no final period), shared by the
// runner's kit and the launcher's print engine so that both programs say the
// same.

// "No hay ninguna impresora instalada (o el sistema de impresi\xF3n no
// responde)": no printer at all.
std::string noPrinterWords();
// What to do about it: "instale una impresora o elija otra como
// predeterminada (o pida que pongan en marcha el sistema de impresi\xF3n)".
std::string installPrinterWords();

}  // namespace printsys
