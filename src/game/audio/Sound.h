// The game's named sound effects. A value's name is also its clip: "GameSounds/" + name. Values travel in
// remote calls: never renumber.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Reflect.h"

namespace sv::game {

// Numbers the sound effects and ties each number to the text its clip is loaded by. A new effect
// takes the next free value and needs an entry in the name table and a higher count as well.
enum class Sound : int32_t {
  CameraSound = 0,
  CloseDoor = 1,
  Drinking = 2,
  EMF_long = 3,
  EMF_short = 4,
  GhostCloseDoor = 5,
  LightSwitch = 6,
  OpenDoor = 7,
  RadioSound = 8,
  ToolSwitch = 9,
  WardrobeDoor = 10,
  Writing = 11,
  Ghost_scream = 12,
  Heartbeat = 13,
  Player_panick = 14,
  WheelTick = 15,
  GhostDeath = 16,
  Truck_door_panel = 17,
  Truck_Doors = 18,
  Truck_Engine = 19,
};
// One more than the highest value, 19, as the values run from 0 without gaps.
inline constexpr int kSoundCount = 20;

// AudioManager::PlaySound builds the clip's path from the text here, so a changed spelling makes
// that effect silent unless its clip is renamed too.
SV_ENUM_NAMES(Sound, {Sound::CameraSound, "CameraSound"}, {Sound::CloseDoor, "CloseDoor"},
              {Sound::Drinking, "Drinking"}, {Sound::EMF_long, "EMF_long"}, {Sound::EMF_short, "EMF_short"},
              {Sound::GhostCloseDoor, "GhostCloseDoor"}, {Sound::LightSwitch, "LightSwitch"},
              {Sound::OpenDoor, "OpenDoor"}, {Sound::RadioSound, "RadioSound"},
              {Sound::ToolSwitch, "ToolSwitch"}, {Sound::WardrobeDoor, "WardrobeDoor"},
              {Sound::Writing, "Writing"}, {Sound::Ghost_scream, "Ghost_scream"},
              {Sound::Heartbeat, "Heartbeat"}, {Sound::Player_panick, "Player_panick"},
              {Sound::WheelTick, "WheelTick"}, {Sound::GhostDeath, "GhostDeath"},
              {Sound::Truck_door_panel, "Truck_door_panel"}, {Sound::Truck_Doors, "Truck_Doors"},
              {Sound::Truck_Engine, "Truck_Engine"})

}  // namespace sv::game
