// Resources addressed by the game's own paths ("Windows/Dashboard", "GameSounds/EMF_short", folder
// "GhostProfiles"), loaded from the content folder and cached per App.
//
// A path names a file without its extension; the extension says what it holds:
//   .prefab.json  Template (a tree of objects)      .asset.json  DataAsset (see below)
//   .wav          AudioClip                          .png .jpg    Texture
//   .txt .json    TextAsset
// Loading a folder returns its items of the asked type, from the folder and its subfolders, sorted by
// name with an ordinal comparison (ties by path), the same on every machine.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/Reflect.h"

namespace sv {

class App;

// Base of everything loaded from content.
class Resource {
 public:
  virtual ~Resource() = default;
  const std::string& name() const { return name_; }  // file name without directory and extension
  const std::string& path() const { return path_; }  // resource path, e.g. "GameSounds/EMF_short"

 private:
  friend class Resources;
  std::string name_;
  std::string path_;
};

// A tree of objects to instantiate (a prefab). Holds the parsed JSON; every instance is built from it.
class Template : public Resource {
 public:
  static constexpr const char* kExtension = ".prefab.json";
  Json root;
};

class TextAsset : public Resource {
 public:
  static constexpr const char* kExtension = ".txt";
  std::string text;
};

// A designer-made record of fields (ghost kinds, light-map sets). Files hold
//   { "type": "GhostProfile", "fields": { ... } }
// and the type must be registered with ComponentRegistry::AddAsset.
class DataAsset : public Resource {
 public:
  static constexpr const char* kExtension = ".asset.json";
  virtual std::string_view TypeName() const = 0;
  virtual void Reflect(Reflector&) {}
  // Called once after the fields are read; returns an error text when the data breaks a rule.
  virtual std::string Validate() const { return {}; }
};
#define SV_DATA_ASSET(Class)                            \
 public:                                                \
  static constexpr std::string_view kTypeName = #Class; \
  std::string_view TypeName() const override {          \
    return kTypeName;                                   \
  }                                                     \
                                                        \
 private:

// A reference to a resource by path, as a designer field. Resolved (and checked) when content loads.
template <class T>
class Asset {
 public:
  Asset() = default;
  explicit Asset(std::shared_ptr<const T> p) : ptr_(std::move(p)) {}
  const T* get() const { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  const T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  const std::shared_ptr<const T>& shared() const { return ptr_; }

 private:
  std::shared_ptr<const T> ptr_;
};

class Resources {
 public:
  Resources(App& app, std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  // A further folder searched after the content folder (downloaded bundles): a path that the content
  // folder does not hold is looked for there, and folder listings include its files. The shared folders
  // (ghost kinds, skins, tools) must not gain items this way, or members with and without the bundle
  // would index them differently; bundles keep to folders of their own.
  void AddRoot(std::filesystem::path root);
  const std::vector<std::filesystem::path>& extraRoots() const { return extraRoots_; }

  // Null (and an error in the log, unless quiet) when missing or damaged.
  template <class T>
  std::shared_ptr<const T> Load(std::string_view path, bool quiet = false) {
    std::string error;
    auto r = Load<T>(path, &error);
    if (!r && !quiet) LogError(error);
    return r;
  }
  // Same, with the reason written to `error` instead of the log.
  template <class T>
  std::shared_ptr<const T> Load(std::string_view path, std::string* error);
  template <class T>
  std::vector<std::shared_ptr<const T>> LoadAll(std::string_view folder);
  // Resource paths (without extension) of the files with `extension` under `folder`, sorted by name.
  std::vector<std::string> List(std::string_view folder, std::string_view extension) const;
  bool Exists(std::string_view path, std::string_view extension) const;
  // Teaches the resources to read a further type from files with T::kExtension. `decode` fills the
  // object from the file or returns false with a reason.
  // The same for formats decoded from the file's bytes: `decode` fills the object or says why not, and
  // the reason reaches the caller prefixed with the file's path.
  template <class T>
  void RegisterByteLoader(
      std::function<bool(const std::vector<uint8_t>& bytes, T& out, std::string* why)> decode) {
    RegisterLoader<T>([decode](const std::filesystem::path& file, T& out, std::string* error) {
      std::vector<uint8_t> bytes;
      std::string why;
      if (!ReadBytes(file, bytes, &why) || !decode(bytes, out, &why)) {
        if (error) *error = file.string() + ": " + why;
        return false;
      }
      return true;
    });
  }
  static bool ReadBytes(const std::filesystem::path& file, std::vector<uint8_t>& out, std::string* why);
  template <class T>
  void RegisterLoader(
      std::function<bool(const std::filesystem::path& file, T& out, std::string* error)> decode) {
    loaders_[typeid(T)] = [decode](const std::filesystem::path& file,
                                   std::string* error) -> std::shared_ptr<Resource> {
      auto r = std::make_shared<T>();
      if (!decode(file, *r, error)) return nullptr;
      return r;
    };
  }
  std::filesystem::path FileFor(std::string_view path, std::string_view extension) const;
  void ClearCache() { cache_.clear(); }

 private:
  using Key = std::pair<std::type_index, std::string>;
  std::shared_ptr<const Resource> LoadUncached(std::type_index type, const char* extension,
                                               std::string_view path, std::string* error);
  std::shared_ptr<const Resource> LoadDataAsset(std::string_view path, std::string_view wantedType,
                                                std::string* error);
  void LogError(const std::string& error);

  App& app_;
  std::filesystem::path root_;
  std::vector<std::filesystem::path> extraRoots_;
  std::map<Key, std::shared_ptr<const Resource>> cache_;
  using Loader = std::function<std::shared_ptr<Resource>(const std::filesystem::path&, std::string*)>;
  std::map<std::type_index, Loader> loaders_;
};

// ---- implementation ----

template <class T>
std::shared_ptr<const T> Resources::Load(std::string_view path, std::string* error) {
  Key key{typeid(T), std::string(path)};
  auto it = cache_.find(key);
  if (it != cache_.end()) return std::static_pointer_cast<const T>(it->second);
  std::shared_ptr<const Resource> r;
  if constexpr (std::is_base_of_v<DataAsset, T> && !std::is_same_v<DataAsset, T>) {
    r = LoadDataAsset(path, T::kTypeName, error);
  } else {
    r = LoadUncached(typeid(T), T::kExtension, path, error);
  }
  if (!r) return nullptr;
  auto typed = std::dynamic_pointer_cast<const T>(r);
  if (!typed) {
    if (error) *error = "resource \"" + std::string(path) + "\" is not of the expected type";
    return nullptr;
  }
  cache_[key] = r;
  return typed;
}

template <class T>
std::vector<std::shared_ptr<const T>> Resources::LoadAll(std::string_view folder) {
  std::vector<std::shared_ptr<const T>> out;
  for (auto& p : List(folder, T::kExtension))
    if (auto r = Load<T>(p)) out.push_back(std::move(r));
  return out;
}

template <class T>
struct FieldIO<Asset<T>> {
  static void Read(const Json& j, Asset<T>& v, LoadContext& ctx);
};

// Defined in Resources.cpp's helpers so that this header needs no App.
Resources& ResourcesOf(App& app);

template <class T>
void FieldIO<Asset<T>>::Read(const Json& j, Asset<T>& v, LoadContext& ctx) {
  if (j.is_null()) {
    v = Asset<T>{};
    return;
  }
  if (!j.is_string()) {
    ctx.Fail("expected a resource path or null");
    return;
  }
  std::string error;
  auto r = ResourcesOf(*ctx.app).template Load<T>(j.get<std::string>(), &error);
  if (!r) ctx.Fail(error);
  v = Asset<T>(std::move(r));
}

}  // namespace sv
