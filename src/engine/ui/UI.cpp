#include "engine/ui/UI.h"

#include "engine/Registry.h"

namespace sv {
void RegisterUIComponents(ComponentRegistry&) {}
}  // namespace sv
