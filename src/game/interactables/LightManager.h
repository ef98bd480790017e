// The house's one light state. Holds the two baked set-ups (lights on, lights off) and, when the state
// changes, swaps the renderer's light maps and probe coefficients and the lamps' glow ("_EMISSION" on
// their shared material). Keeps every light switch's look in step and can block every switch at once,
// which a hunt does.
//
// Set-up: Init wires every switch of the scene to this manager and turns the lights on. The tutorial calls
// it after injecting the scene; every other location gets it from the manager's own Start (with
// `initializeOnStart`, the default), so a location needs no code of its own for working switches and for
// the hunt, which reads the light state and operates the first switch. Init runs once; a later call is
// ignored, so an explicit call and the automatic one never wire a switch twice.
#pragma once

#include "net/SharedState.h"

#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/core/Injector.h"
#include "game/interactables/CustomLightmapData.h"

namespace sv::game {

class LightSwitcher;

class LightManager : public Component, public Injectable, public net::SharedState {
  SV_COMPONENT(LightManager, Component)
  SV_INJECTABLE(LightManager, Injectable)

 public:
  static constexpr const char* kEmissionKeyword = "_EMISSION";

  static void InjectFields(InjectAttribute<LightManager>& a) {
    a.Field(&LightManager::injector, Access::Public);
  }

  Injector* injector = nullptr;  // injected; used to inject the switches
  bool isLightAvailable = true;  // false: the lights can never change
  bool initializeOnStart = true;
  std::vector<LightmapData> lightmapDataOn, lightmapDataOff;
  std::vector<SphericalHarmonicsL2> harmonicsOn, harmonicsOff;
  std::vector<Ref<LightSwitcher>> allLightSwitchers;
  Asset<Material> emissionMaterial;
  Asset<CustomLightmapData> customLightmapOn, customLightmapOff;

  bool currentLightStatus() const { return _currentLightStatus; }
  bool initialized() const { return initialized_; }

  void Init();
  void SetLighting(bool status);
  void SwitchAll();
  void SetBlockForAll(bool isLocked);

  // The lights on or off and each switch's block, in the order of allLightSwitchers.
  int32_t stateId() const override { return 0; }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void Start() override;

 private:
  bool _currentLightStatus = true;
  bool initialized_ = false;
};

}  // namespace sv::game
