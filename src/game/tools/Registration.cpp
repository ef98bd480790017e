/*
 * Adds the base carried item and the tool classes to the component registry passed in; a new tool
 * class needs its own line here to join them.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/tools/Consumables.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/Radio.h"
#include "game/tools/Termometr.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

void RegisterToolsComponents(ComponentRegistry& r) {
  r.Add<ToolItem>();
  r.Add<EMFReader>();
  r.Add<Termometr>();
  r.Add<UVLamp>();
  r.Add<Radio>();
  r.Add<Note>();
  r.Add<PhotoCamera>();
  r.Add<Incense>();
  r.Add<Sedative>();
}

}  // namespace sv::game
