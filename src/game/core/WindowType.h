// The kinds of window. The value of each is part of the game's data (templates live at
// "Windows/" + the kind's name).
#pragma once

#include <cstdint>

#include "engine/Reflect.h"

namespace sv::game {

enum class WindowType : int32_t {
  MultiplayerHub = 0,
  MultiplayerTeamsManager = 1,
  SettingsWindow = 2,
  LeaveWindow = 3,
  LoadingScreen = 4,
  Dashboard = 5,
  CreateCharacter = 6,
  CameraConfig = 7,
  Gallery = 8,
  MissionResults = 9,
  Welcome = 10,
  Hide = 11,
  TakeThePicture = 12,
  TutorialRevive = 13,
  ReconnectToTeam = 14,  // the desktop game's question after its link to the team dropped
};

SV_ENUM_NAMES(WindowType, {WindowType::MultiplayerHub, "MultiplayerHub"},
              {WindowType::MultiplayerTeamsManager, "MultiplayerTeamsManager"},
              {WindowType::SettingsWindow, "SettingsWindow"}, {WindowType::LeaveWindow, "LeaveWindow"},
              {WindowType::LoadingScreen, "LoadingScreen"}, {WindowType::Dashboard, "Dashboard"},
              {WindowType::CreateCharacter, "CreateCharacter"}, {WindowType::CameraConfig, "CameraConfig"},
              {WindowType::Gallery, "Gallery"}, {WindowType::MissionResults, "MissionResults"},
              {WindowType::Welcome, "Welcome"}, {WindowType::Hide, "Hide"},
              {WindowType::TakeThePicture, "TakeThePicture"}, {WindowType::TutorialRevive, "TutorialRevive"},
              {WindowType::ReconnectToTeam, "ReconnectToTeam"})

}  // namespace sv::game
