// The small 3D room of the team hub: the avatar spots in order and the room's camera. Made from
// "Prefabs/PlayersRoom" when the hub opens and destroyed when the player leaves the team.
#pragma once

#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"

namespace sv::game {

// What the hub window is opened with. A value: the references are handles into the room.
struct PlayersRoomData {
  std::vector<Ref<GameObject>> positions;  // the avatar spots, in order
  Ref<GameObject> camera;                  // the room's camera
  std::string teamCode;                    // empty until AddTeamCode
  Ref<GameObject> playersRoom;             // the room itself
  PlayersRoomData& AddTeamCode(std::string code) {
    teamCode = std::move(code);
    return *this;
  }
};

class PlayersRoom : public Component {
  SV_COMPONENT(PlayersRoom, Component)
 public:
  static constexpr const char* templatePath = "Prefabs/PlayersRoom";

  std::vector<Ref<GameObject>> positions;
  Ref<GameObject> camera;

  void Reflect(Reflector& r) override {
    r.Field("positions", positions);
    r.Field("camera", camera);
  }
  PlayersRoomData GetData();
};

}  // namespace sv::game
