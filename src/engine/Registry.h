// The component and data-asset classes that content files may name, per App. The engine registers its
// own classes when an App is made; each game module adds its classes with Add<T>() (see
// game/Registration.h), so a content file can only build what the program really has.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/Resources.h"

namespace sv {

class DataAsset;

class ComponentRegistry {
 public:
  using ComponentFactory = std::unique_ptr<Component> (*)();
  using AssetFactory = std::unique_ptr<DataAsset> (*)();

  template <class T>
  void Add() {
    components_[std::string(T::kTypeName)] = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  }
  template <class T>
  void AddAsset() {
    assets_[std::string(T::kTypeName)] = [] { return std::unique_ptr<DataAsset>(std::make_unique<T>()); };
  }
  // Null when the name is unknown.
  std::unique_ptr<Component> Create(std::string_view name) const {
    auto it = components_.find(name);
    return it == components_.end() ? nullptr : it->second();
  }
  std::unique_ptr<DataAsset> CreateAsset(std::string_view name) const {
    auto it = assets_.find(name);
    return it == assets_.end() ? nullptr : it->second();
  }
  bool Has(std::string_view name) const { return components_.find(name) != components_.end(); }
  // Calls `f(name, factory)` for every component class, by name.
  template <class F>
  void ForEachComponent(F&& f) const {
    for (auto& [name, make] : components_) f(std::string_view(name), make);
  }

 private:
  std::map<std::string, ComponentFactory, std::less<>> components_;
  std::map<std::string, AssetFactory, std::less<>> assets_;
};

// Registers the engine's own component classes (UI model, physics, navigation, cameras...).
void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace sv
