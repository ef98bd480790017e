/*
 * Turns named decibel parameters into the linear gain of a mixer group. Validate checks an asset's
 * names, parents and parameters; an AudioMixer then copies the starting values into values_, which
 * SetFloat changes and GetFloat and GroupGain read by the same index as the asset's parameter
 * list. The asset itself stays unchanged, so it can be shared.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace sv {

std::string AudioMixerAsset::Validate() const {
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (g.name.empty()) return "group " + std::to_string(i) + " has no name";
    for (size_t k = 0; k < i; ++k)
      if (groups[k].name == g.name) return "group \"" + g.name + "\" is listed twice";
    if (!g.parent.empty() &&
        std::none_of(groups.begin(), groups.end(), [&](const Group& p) { return p.name == g.parent; }))
      return "group \"" + g.name + "\" names the unknown parent \"" + g.parent + "\"";
    if (!g.volumeParameter.empty() &&
        std::none_of(exposedParameters.begin(), exposedParameters.end(),
                     [&](const Parameter& p) { return p.name == g.volumeParameter; }))
      return "group \"" + g.name + "\" uses the parameter \"" + g.volumeParameter +
             "\", which is not exposed";
  }
  // A parent chain that loops would make every gain lookup endless.
  for (const Group& g : groups) {
    // The loop above has proved that each parent exists, so the find below always succeeds. A
    // chain without a loop ends within groups.size() steps; with two groups that name each other,
    // steps reaches 3 and the loop is reported.
    std::string at = g.parent;
    for (size_t steps = 0; !at.empty(); ++steps) {
      if (steps > groups.size()) return "the parents of group \"" + g.name + "\" form a loop";
      auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& p) { return p.name == at; });
      at = it->parent;
    }
  }
  return {};
}

AudioMixer::AudioMixer(std::shared_ptr<const AudioMixerAsset> asset) : asset_(std::move(asset)) {
  // Reads asset_, because the constructor's argument has already been moved from.
  for (auto& p : asset_->exposedParameters)
    values_.push_back(std::clamp(p.value, kMinDecibels, kMaxDecibels));
}

bool AudioMixer::SetFloat(std::string_view name, float decibels) {
  auto& params = asset_->exposedParameters;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].name == name) {
      // std::clamp would let NaN through and spoil each gain built on it, so NaN becomes silence.
      // A request for 35 dB is stored as 20.
      values_[i] = std::isnan(decibels) ? kMinDecibels : std::clamp(decibels, kMinDecibels, kMaxDecibels);
      return true;
    }
  return false;
}

bool AudioMixer::GetFloat(std::string_view name, float& decibels) const {
  auto& params = asset_->exposedParameters;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].name == name) {
      decibels = values_[i];
      return true;
    }
  return false;
}

bool AudioMixer::HasGroup(std::string_view group) const {
  return std::any_of(asset_->groups.begin(), asset_->groups.end(), [&](auto& g) { return g.name == group; });
}

float AudioMixer::GroupGain(std::string_view group) const {
  float gain = 1;
  // Walks from the group up to its root, multiplying gains: -6 dB under a parent at -20 dB gives
  // about 0.5 * 0.1 = 0.05. A group without a volume parameter counts as 1.
  std::string_view at = group;
  // Validate() rules out loops; the bound only guards against a mixer built in code.
  for (size_t steps = 0; !at.empty() && steps <= asset_->groups.size(); ++steps) {
    auto it =
        std::find_if(asset_->groups.begin(), asset_->groups.end(), [&](auto& g) { return g.name == at; });
    if (it == asset_->groups.end()) break;
    float db = 0;
    if (!it->volumeParameter.empty() && GetFloat(it->volumeParameter, db)) gain *= DecibelsToLinear(db);
    at = it->parent;
  }
  return gain;
}

float AudioMixer::DecibelsToLinear(float decibels) {
  // The bottom of the range is exact silence; the formula would still give 0.0001 at -80 dB.
  if (decibels <= kMinDecibels) return 0;
  return std::pow(10.0f, decibels / 20.0f);
}

}  // namespace sv
