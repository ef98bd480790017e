// The thermometer and the UV lamp, the two simple evidence tools. The thermometer's reading is drawn on
// the master client once a second (colder near the ghost, below zero near a kind with the temperature
// evidence) and sent to everyone, so every member shows the same number, switched on or not.
#pragma once

#include <limits>
#include <string>

#include "engine/Routine.h"
#include "engine/ui/UI.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

// A range of readings, low (x) to high (y), both included.
struct TempRange {
  int32_t x = 0;
  int32_t y = 0;
  void Reflect(Reflector& r) {
    r.Field("x", x);
    r.Field("y", y);
  }
};

class Termometr : public ToolItem {
  SV_COMPONENT(Termometr, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::Thermometer;
  ToolKind kind() const override { return kKind; }
  static constexpr double kReadingPeriod = 1;  // game seconds

  TempRange usualTemp{15, 22};
  TempRange ghostTemp{3, 9};
  TempRange clueTemp{-8, -1};
  float checkRadius = 4;
  Ref<Text> text;
  Ref<GameObject> panel;

  std::string objectName() const override { return ToolItem::isLocked() ? "Termometr locked" : "Termometr"; }
  void Use() override;
  // The base's state, then the panel shown as it now stands.
  void ReadState(net::Reader& r) override;
  // The last reading the master sent, to a tenth ("none" before the first), whether shown or not.
  void DigestState(std::string& line) const override;
  // The range the ghost's place gives now: near is a straight line of at most checkRadius.
  const TempRange& CurrentRange() const;
  // "0.0": one decimal, and never a negative zero.
  static std::string FormatReading(float value);
  // The last reading shown (NaN before the first).
  float reading() const { return reading_; }

  void SyncSetTempValue(float value);

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 private:
  // Raises ThermometerShown when what the panel shows differs from the last it told.
  void ShowChanged();
  std::string shown_;  // empty while switched off
  Routine IUpdate();
  float reading_ = std::numeric_limits<float>::quiet_NaN();
};

class UVLamp : public ToolItem {
  SV_COMPONENT(UVLamp, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::UVLamp;
  ToolKind kind() const override { return kKind; }
  Ref<GameObject> light;

  std::string objectName() const override {
    return ToolItem::isLocked() ? "UV flashlight locked" : "UV flashlight";
  }
  void Use() override;
  void Reflect(Reflector& r) override;
  void Awake() override;
};

}  // namespace sv::game
