// The report runner's own commands, given on its command line instead of a
// report expression:
//
//   reportes --help                        how the program is called
//   reportes --check-indexes               every index of the company's
//                                          tables checked whole against its
//                                          table, one line per index file
//   reportes --rebuild-indexes TABLE...    the indexes of each table rebuilt
//                                          in place with the catalogue's tags
//
// The tables are those of the catalogue (catalogue.h) as the reports name
// them ("QZFAC", "QZCLI", "QZTRABJ", the period tables such as "D2501MA").
// Lines and refusals are in Spanish, written out in UTF-8.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace core {

// How the program is called, its commands listed.
std::string usage();

// --check-indexes: for every table of the catalogue that is there, each of
// its index files (the production CDX, or its NTX files) opened with the
// table shared and checked whole (dbf::checkIndexes); one line per index
// file, the agreement or the disagreement (a missing index file, a table
// that cannot be opened, too). A table that is gone while an index file of
// it is there is told on that file's line. The last line says that every
// index agrees, or gives the one `reportes --rebuild-indexes` command that
// rebuilds every table whose index was found wanting and names the tables
// that a rebuild cannot mend (missing, damaged or held by another user).
// A table to which another program is adding records (locked, their keys
// not yet written) is said to be being written, to be checked again once
// that program is done: never an index to rebuild. A link where an index
// file belongs that leads into another file of the company's tables (a
// symbolic link, or a second name of that file), to nothing or round to
// itself is named with where it leads, among the tables to see to first.
// Writes nothing in the company's folder (the run's start-up reads the
// settings file without writing it back). Returns 0 when every index
// agrees, 2 when they agree but for records being added, else 1.
int checkIndexesCommand(std::ostream& out);

// --rebuild-indexes: each table named (as the reports name it) opened
// exclusively, without its indexes, and its index files written anew in
// place (dbf::CdxFile::writeOver, dbf::NtxFile::writeOver: same file, its
// owner, group and mode kept) with the company's tags as the catalogue
// gives them: names, keys, FOR conditions and order, whatever the files
// held (another table's index copied over it, one cut short or damaged, a
// missing one). A tag the production index of the company's holds beyond
// the catalogue's is kept, after them, when its key and FOR condition work
// out on the table; the line says what was not taken from the files. An
// unknown name is refused before anything is changed. A table another
// program holds open is refused, naming it, and left as it was; so is a
// link where an index file belongs that the check names (nothing is
// written through it). A CDX table's production-index mark (header byte
// 28) is set when it is off, or, when this user may not write the table,
// the table is refused before anything is written. Returns 0
// when every table was rebuilt, else 1.
int rebuildIndexesCommand(const std::vector<std::string>& tables, std::ostream& out);

// Runs the command line (the arguments after the program's name) when it
// is one of the commands above (its first argument begins with "--"):
// start-up first (startup.h), then the command; the exit status. nullopt
// when the command line is a report expression. A failure of the start-up
// is written to `err` and gives 1.
std::optional<int> runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace core
