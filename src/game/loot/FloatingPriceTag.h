// The price floating over a piece of loot: shown within reach of this machine's player, turned toward
// them, coloured from green (intact) to red (worthless), and hidden while this machine's player holds it.
#pragma once

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/ui/UI.h"

namespace sv::game {

class PlayerBehaviour;
class WeightedItem;

class FloatingPriceTag : public Component {
  SV_COMPONENT(FloatingPriceTag, Component)

 public:
  static constexpr double kFindPlayerAfter = 3;  // game seconds after creation

  // ---- designer fields ----
  Ref<Canvas> worldSpaceCanvas;
  Ref<Text> priceText;
  float displayDistance = 3;  // world units from the item to the player

  // ---- state ----
  Ref<WeightedItem> item;
  Ref<PlayerBehaviour> player;  // this machine's, once found

  bool shown() const;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;

 private:
  Routine IFindPlayer();
  void WritePrice();
  void SetShown(bool shown);

  // What the label shows, so that it is formatted again only when the price moved.
  Ref<Text> writtenLabel_;
  float writtenPrice_ = 0;
  float writtenInitialPrice_ = 0;
};

}  // namespace sv::game
