// Errors of the table engine: run-time errors (xb::Error, subsystem "DBF")
// that name the file and the problem.
#pragma once

#include <string>

#include "platform/xbase/error.h"

namespace dbf {

// Kinds of failure (the code of the run-time error).
enum class ErrorKind : int {
    Open = 3001,          // the file is missing or cannot be opened
    Corrupt = 3002,       // a header, record or memo block contradicts the file
    Create = 3003,        // a table cannot be created (bad structure, file in use)
    Write = 3004,         // a write failed, or the table is open read-only
    LockRequired = 3005,  // a shared table is written without a record or file lock
    AliasInUse = 3006,    // an open names an alias that is already in use
    NoTable = 3007,       // the work area holds no table
    Argument = 3008,      // unknown field, wrong value type, bad position
    DataWidth = 3009,     // a number does not fit its field
    NoOrder = 3010,       // a seek without a controlling order, unknown order
    Exclusive = 3011,     // the operation needs the table opened exclusively
    Read = 3012,          // a read failed
    Unfinished = 3013,    // a check of an index could not finish: another program kept changing it
    RecordsHeld = 3014,   // a listing that may not be printed short met records another program holds without keys
    Format = 3015,        // a sound table of a format or variant this engine does not read
};

class Error : public xb::Error {
public:
    // `operation`: what was being done ("USE", "APPEND", "FIELDPUT"...);
    // `file`: the host path concerned ("" when none); `problem`: what was
    // wrong, in words.
    Error(ErrorKind kind, std::string operation, std::string file, std::string problem);

    // A write to `file` that failed with errno `err`, told as every output
    // that cannot be written is ("No se pudo grabar el archivo <file>:
    // <cause>", xb::notWritten), under the code Write (DBF/3004) for
    // support. A file written beside its place (a work table being filled,
    // "<stem>~<run><ext>") is named by its place.
    static Error writeFailed(std::string operation, std::string file, int err);

    // A refusal whose `problem` names all it is about and is said whole,
    // without the file's name before it; a file written beside its place
    // ("<stem>~<run>-<serial><ext>", a work table being filled) is kept as
    // its place's name (for support).
    static Error said(ErrorKind kind, std::string operation, std::string file, std::string problem);

    ErrorKind kind() const { return kind_; }
    const std::string& file() const { return file_; }
    const std::string& problem() const { return problem_; }

private:
    struct Told {};
    // `description` said whole, instead of "<file>: <problem>".
    Error(Told, ErrorKind kind, std::string operation, std::string file, std::string problem,
          std::string description);

    ErrorKind kind_;
    std::string file_;
    std::string problem_;
};

// An open refused because another process holds the table exclusively (or
// the table is exclusive in this process's other area), or, `exclusive`,
// an exclusive open refused because another open of the table exists. Its
// text says so in Spanish, naming the table and what to do (advice.h). The
// work areas turn it into the network-error flag instead of an error.
class LockRefused : public Error {
public:
    LockRefused(std::string operation, std::string file, bool exclusive);
};

// A whole check of an index against its table that could not be finished
// within its bound because another program kept replacing the files
// meanwhile (indexcheck.h): neither agreement nor a stale index. The run
// stops; a check of every index says that file is to be checked again.
class CheckUnfinished : public Error {
public:
    // `cause`: what happened (advice::checkUnfinishedCause); `problem`: the
    // same with what a run's person does (advice::checkUnfinished).
    CheckUnfinished(std::string operation, std::string file, std::string problem, std::string cause);
    const std::string& cause() const { return cause_; }

private:
    std::string cause_;
};

}  // namespace dbf
