/*
 * Puts the tutorial's component classes into the registry it is given; the base cinematic is added
 * before the two cinematics that derive from it.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/tutorial/Cinematic.h"
#include "game/tutorial/TutorialController.h"
#include "game/tutorial/TutorialRevive.h"
#include "game/tutorial/TutorialStarter.h"

namespace sv::game {

void RegisterTutorialComponents(ComponentRegistry& r) {
  r.Add<Cinematic>();
  r.Add<HidingCinematic>();
  r.Add<TakePictureCinematic>();
  r.Add<TutorialController>();
  r.Add<TutorialRevive>();
  r.Add<TutorialStarter>();
}

}  // namespace sv::game
