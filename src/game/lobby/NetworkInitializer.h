// Connects to the networking service with a time-out, disconnects, and opens the offline team of single
// play. Lives on the start screen.
#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"

namespace sv::game {

class SaveManager;

class NetworkInitializer : public Component, public Injectable {
  SV_COMPONENT(NetworkInitializer, Component)
  SV_INJECTABLE(NetworkInitializer, Injectable)

 public:
  static void InjectFields(InjectAttribute<NetworkInitializer>& a) {
    a.Field(&NetworkInitializer::saveManager, Access::Public);
  }
  void Reflect(Reflector& r) override;

  // Seconds of game time after the connection request before the attempt counts as failed.
  static constexpr int timeOut = 20;
  // Seconds of game time before the request is made, so the loading window shows first.
  static constexpr double connectDelay = 2.0;

  // Raised when the connection is up (at once, inside Connect, when it already was).
  UIEvent<> OnConnectedToServer;
  // Raised when the attempt gives up: when the client does (it cannot reach the relay, or its own time-out
  // ran out), or at the latest when the time-out expires. What the player sees then is wired in the scene.
  UIEvent<> OnConnectingFailed;
  SaveManager* saveManager = nullptr;  // injected; not read

  void Connect();
  // Leaves any team, online or offline, and closes the connection.
  void Disconnect();
  // Offline mode and a one-member team with a random three-character name; whether the request was taken.
  bool Offline();

  void Awake() override;
  void OnDestroy() override;

 private:
  Routine IConnect();
  void Failed(const std::string& why);
  ListenerHandle connectedListener_, failedListener_;
  bool connecting_ = false;  // an attempt of this component's is under way
};

}  // namespace sv::game
