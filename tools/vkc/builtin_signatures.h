// Argument counts of the built-ins whose count is fixed or bounded, and the
// result type a built-in's name implies.
#pragma once

#include "tools/vkc/ast.h"

namespace vkc {

struct ArgCount {
  int min = 0;
  int max = -1;  // -1: any number
};

// The count range of the built-in called `name`; {0, -1} when the compiler
// does not know it (the call is not checked).
ArgCount BuiltinArgCount(const char* name);

// The result by the name's type mark: '$' string, '%' and '!' float, '#'
// integer array, '!#' float array, '$#' string array, otherwise integer.
Type BuiltinResult(const char* name);

}  // namespace vkc
