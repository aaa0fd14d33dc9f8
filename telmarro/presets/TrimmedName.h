// A preset name as it is saved and compared: without the spaces and tabs at its ends. Pure
// function; [any-thread].
#pragma once

#include <string>
#include <string_view>

namespace telmarro::presets
{

// `name` without leading and trailing spaces and tabs; empty when nothing else is left.
std::string trimmedName(std::string_view name);

} // namespace telmarro::presets
