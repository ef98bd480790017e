// Audio mixers: groups that sources play into, and exposed volume parameters in decibels.
//
// The asset (".asset.json", type "AudioMixer") describes the groups and the parameters with their
// starting values; the AudioMixer object holds one device's current values, so two Apps that load the
// same asset still mix independently.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Resources.h"

namespace sv {

class AudioMixerAsset : public DataAsset {
 public:
  static constexpr std::string_view kTypeName = "AudioMixer";
  std::string_view TypeName() const override { return kTypeName; }

  struct Group {
    std::string name;
    std::string parent;           // empty for the root group
    std::string volumeParameter;  // the exposed parameter that sets this group's volume; may be empty
    void Reflect(Reflector& r) {
      r.Field("name", name);
      r.Field("parent", parent);
      r.Field("volumeParameter", volumeParameter);
    }
  };
  struct Parameter {
    std::string name;
    float value = 0;  // dB
    void Reflect(Reflector& r) {
      r.Field("name", name);
      r.Field("value", value);
    }
  };

  std::vector<Group> groups;
  std::vector<Parameter> exposedParameters;

  void Reflect(Reflector& r) override {
    r.Field("groups", groups);
    r.Field("exposedParameters", exposedParameters);
  }
  std::string Validate() const override;
};

class AudioMixer {
 public:
  // Values below this are silence; setting lower clamps here.
  static constexpr float kMinDecibels = -80.0f;
  static constexpr float kMaxDecibels = 20.0f;

  explicit AudioMixer(std::shared_ptr<const AudioMixerAsset> asset);

  const AudioMixerAsset& asset() const { return *asset_; }
  // False when the mixer exposes no parameter of that name (nothing changes).
  bool SetFloat(std::string_view name, float decibels);
  bool GetFloat(std::string_view name, float& decibels) const;
  bool HasGroup(std::string_view group) const;
  // The linear gain of a group: the product of its own and its parents' volume parameters. 1 for a
  // group the mixer does not have.
  float GroupGain(std::string_view group) const;

  static float DecibelsToLinear(float decibels);

 private:
  std::shared_ptr<const AudioMixerAsset> asset_;
  std::vector<float> values_;  // parallel to asset_->exposedParameters
};

}  // namespace sv
