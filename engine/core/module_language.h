#pragma once

// The engine's own grammar of conditions and text tokens, offered to the
// module validator of the data layer. Pass it wherever a module is loaded:
//
//   ModuleLoadResult result = source.loader(engineModuleLanguage()).load();

#include "data/module_language.h"

namespace quillmoor {

// Conditions parsed by Expr, tokens found as fillText finds them. Stateless
// and shared by every load of the run.
const ModuleLanguage& engineModuleLanguage();

}  // namespace quillmoor
