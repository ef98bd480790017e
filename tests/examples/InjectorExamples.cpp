// What the injector example takes for granted: the class of the field it marks.
#include "engine/Object.h"
#include "game/core/Injector.h"

namespace sv::examples {

using game::Access;
using game::Injectable;
using game::InjectAttribute;

class WindowsManager {};

#include "game/core/Injector.1.inc"

}  // namespace sv::examples
