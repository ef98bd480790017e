/*
 * Shortens a type's name to its unqualified form and passes warnings to the current App's log,
 * dropping them when no App exists.
 */
#include "game/core/Injector.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/App.h"

namespace sv::game {

std::string Injector::SimpleName(std::type_index type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so std::free must release it.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop the namespaces, but not those inside template arguments.
  size_t depth = 0, cut = 0;
  // For "a::B<c::D>" the cut stays at 3, giving "B<c::D>": the second "::" is met at depth 1.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<')
      ++depth;
    else if (name[i] == '>')
      --depth;
    else if (depth == 0 && name[i] == ':' && name[i + 1] == ':')
      cut = i + 2;
  }
  return name.substr(cut);
}

void Injector::Warn(const std::string& text) const {
  if (App* app = App::CurrentOrNull()) app->log().Warning(text);
}

}  // namespace sv::game
