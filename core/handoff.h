// The launcher hand-off file: the settings of one job of the external-report
// launcher, saved as memory variables into "\VURUZORE\CRYSTAL\CRYSTAL." +
// USU, which the launcher restores.
#pragma once

#include <string>
#include <string_view>

#include "platform/xbase/value.h"

namespace core {

// "\VURUZORE\CRYSTAL\CRYSTAL." followed by the user code.
std::string handoffPath();

// MEM_CREAR: creates, as variables of this call visible by name, XNSALIDA
// (the output code: 1 preview, else printer), XCMODELRPT ("\VURUZORE\EXE\" +
// template + ".RPT", or "\VURUZORE\EXE\TOMIVA.rpt" for an empty name),
// XCPATH "\VURUZORE\EXE", XLCHANGEDBF false and XCFILESQL ""; saves every
// variable whose name begins with X (those and the start-up globals XFACTIPO
// and XPVPTOT) to the hand-off file, replacing it; releases the variables it
// created; returns true. A file that cannot be written raises the memory
// file's error, naming the file.
bool MEM_CREAR(std::string_view templateName, const xb::Value& output);

}  // namespace core
