#include "engine/Registry.h"

#include "engine/ui/UI.h"

namespace sv {

void RegisterEngineComponents(ComponentRegistry& r) {
  RegisterUIComponents(r);
}

}  // namespace sv
