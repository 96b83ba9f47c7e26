// The control-procedure exports that the control driver calls; their one
// declaration lives with the libraries.
#pragma once

#include "calclib/libs/exports.h"
