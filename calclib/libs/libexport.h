// Glue of the calculation libraries' thin sources. Each library's source
// names its built-in method code once and then lists its exports, one line
// each, starting at the beginning of the line; the build reads the same lines
// to make the library's version script, so a library exports exactly the
// functions listed in its source.
//
//   VESTRA_LIBRARY_CODE(mt_30)
//   VESTRA_EXPORT(CalcControlCalc30DLL, vestra::CalcControlCalc)
//       -> extern "C" void CalcControlCalc30DLL(TYPE_DATA_ALL_DLL* work)
//          that calls vestra::CalcControlCalc(work, TMethodType::mt_30).
//   VESTRA_EXPORT_ARGS(Name, (parameters), call)
//       -> an export with its own parameter list; `call` may use kLibraryCode.
//
// Every export is declared once in exports.h; a definition here that does
// not match its declaration there fails to compile.
#pragma once

#include "calclib/libs/exports.h"
#include "common/workrecord.h"

#define VESTRA_LIBRARY_CODE(code) \
  namespace { constexpr TMethodType kLibraryCode = TMethodType::code; }

#define VESTRA_EXPORT(name, coreFunction) \
  VESTRA_API void name(TYPE_DATA_ALL_DLL* work) { coreFunction(work, kLibraryCode); }

#define VESTRA_EXPORT_ARGS(name, params, call) \
  VESTRA_API void name params { call; }
