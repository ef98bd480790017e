/*
 * Packs the room's spots, camera and own object into one record.
 */
#include "game/lobby/PlayersRoom.h"

namespace sv::game {

PlayersRoomData PlayersRoom::GetData() {
  PlayersRoomData data;
  data.positions = positions;
  data.camera = camera;
  data.playersRoom = Ref<GameObject>(&gameObject());
  return data;
}

}  // namespace sv::game
