// The checker: resolves every name of a parsed Unit (variables, functions,
// constants, built-ins, labels), gives each expression its type and reports
// what does not fit. The code generator relies on a Unit that passed.
#pragma once

#include "tools/vkc/ast.h"

namespace vkc {

// Returns false when it added errors to unit->errors.
bool Check(Unit* unit);

}  // namespace vkc
