// Designer fields: how a class declares the fields that content files set, and how those fields are read
// from JSON. A class lists its fields once in `void Reflect(Reflector& r)`:
//
// clang-format off
//   void Reflect(Reflector& r) override {
//     Super::Reflect(r);
//     r.Field("speed", speed);    // numbers, bools, strings, enums, vectors, colours
//     r.Field("pivot", pivot);    // Ref<GameObject> / Ref<SomeComponent>: "#id", "#id/Child", "./Child"
//     r.Field("clip", clip);      // Asset<AudioClip>: a resource path, checked when loaded
//     r.Field("points", points);  // std::vector<T> of any of these; nested structs with a Reflect
//     r.Method("SinglePlay", &StartScreenIniter::SinglePlay);  // callable from data (UI listeners)
//   }
// clang-format on
//
// Reading reports every problem with the file, the JSON path and what was expected; the caller throws
// the whole build away when there is any, so nothing half-built is left behind.
#pragma once

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Ref.h"

namespace sv {

using Json = nlohmann::json;

// State of one content build: where we are in the file, what failed, and the reference fix-ups that run
// once every object of the tree exists.
class LoadContext {
 public:
  App* app = nullptr;
  std::string file;
  // Resolves "#id", "#id/A/B" and "./A" against the tree being built; `self` is the object whose
  // component is being read. Set by the loader.
  std::function<GameObject*(std::string_view ref, GameObject* self)> resolveObject;
  GameObject* currentObject = nullptr;
  std::vector<std::function<void()>> fixups;
  std::vector<std::string> errors;

  void Fail(std::string_view message) {
    errors.push_back(file + ": " + JsonPath() + ": " + std::string(message));
  }
  bool ok() const { return errors.empty(); }
  std::string JsonPath() const;
  void Push(std::string_view key) { path_.emplace_back(key); }
  void Push(size_t index) { path_.push_back("[" + std::to_string(index) + "]"); }
  void Pop() { path_.pop_back(); }
  void RunFixups();

 private:
  std::vector<std::string> path_;
};

template <class T, class Enable = void>
struct FieldIO;  // specialised below for every supported field type

class Reflector {
 public:
  enum class Mode { Read, FindMethod, ListFields };

  // Read mode: fills fields from `node`.
  Reflector(const Json& node, LoadContext& ctx) : mode_(Mode::Read), node_(&node), ctx_(&ctx) {}
  // FindMethod mode: looks for the data-callable method `name` of `self`.
  Reflector(Component* self, std::string_view method)
      : mode_(Mode::FindMethod), self_(self), wanted_(method) {}
  // ListFields mode: collects the field names only.
  explicit Reflector(std::vector<std::string>* names) : mode_(Mode::ListFields), names_(names) {}

  Mode mode() const { return mode_; }

  template <class T>
  void Field(const char* name, T& value) {
    if (mode_ == Mode::ListFields) {
      names_->emplace_back(name);
      return;
    }
    if (mode_ != Mode::Read) return;
    consumed_.push_back(name);
    auto it = node_->find(name);
    if (it == node_->end()) return;  // absent: the default stays
    ctx_->Push(name);
    FieldIO<T>::Read(*it, value, *ctx_);
    ctx_->Pop();
  }

  template <class C>
  void Method(const char* name, void (C::*method)()) {
    if (mode_ == Mode::FindMethod && wanted_ == name) {
      C* self = dynamic_cast<C*>(self_);
      if (!self) return;
      Ref<Component> guard(self_);
      found_ = [guard, self, method] {
        if (guard) (self->*method)();
      };
    }
  }

  // After a Read: the keys of the node that no Field consumed (besides `ignored`).
  std::vector<std::string> Unconsumed(std::initializer_list<std::string_view> ignored) const;
  std::function<void()> TakeMethod() { return std::move(found_); }

 private:
  Mode mode_;
  const Json* node_ = nullptr;
  LoadContext* ctx_ = nullptr;
  std::vector<std::string_view> consumed_;
  Component* self_ = nullptr;
  std::string_view wanted_;
  std::function<void()> found_;
  std::vector<std::string>* names_ = nullptr;
};

// Reads all fields of a reflectable struct (or component) from a JSON object, reporting unknown keys.
template <class T>
void ReadReflected(const Json& node, T& target, LoadContext& ctx,
                   std::initializer_list<std::string_view> ignored = {}) {
  if (!node.is_object()) {
    ctx.Fail("expected an object");
    return;
  }
  Reflector r(node, ctx);
  target.Reflect(r);
  for (auto& key : r.Unconsumed(ignored)) {
    ctx.Push(key);
    ctx.Fail("unknown field \"" + key + "\"");
    ctx.Pop();
  }
}

// ---- enums ----
// Optional names for an enum, so content can say "Sign" instead of 4. Put the macro in the enum's own
// namespace (it defines a function found by argument-dependent lookup):
//   SV_ENUM_NAMES(EvidenceType, {EvidenceType::None, "None"}, {EvidenceType::EMFReader, "EMFReader"}, ...)
#define SV_ENUM_NAMES(E, ...)                                            \
  inline std::span<const std::pair<E, const char*>> SvEnumNames(E*) {    \
    static constexpr std::pair<E, const char*> kNames[] = {__VA_ARGS__}; \
    return kNames;                                                       \
  }

template <class E>
std::span<const std::pair<E, const char*>> EnumNamesOf() {
  if constexpr (requires { SvEnumNames(static_cast<E*>(nullptr)); })
    return SvEnumNames(static_cast<E*>(nullptr));
  else
    return {};
}

template <class E>
const char* EnumName(E value) {
  for (auto& [v, n] : EnumNamesOf<E>())
    if (v == value) return n;
  return nullptr;
}
template <class E>
bool EnumFromName(std::string_view name, E& out) {
  for (auto& [v, n] : EnumNamesOf<E>())
    if (name == n) {
      out = v;
      return true;
    }
  return false;
}

// ---- field readers ----

template <>
struct FieldIO<bool> {
  static void Read(const Json& j, bool& v, LoadContext& ctx) {
    if (j.is_boolean())
      v = j.get<bool>();
    else if (j.is_number_integer() && (j.get<int64_t>() == 0 || j.get<int64_t>() == 1))
      v = j.get<int64_t>() == 1;
    else
      ctx.Fail("expected true or false");
  }
};

template <class T>
struct FieldIO<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Read(const Json& j, T& v, LoadContext& ctx) {
    if (j.is_number_integer()) {
      auto x = j.get<int64_t>();
      if (x < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          (x > 0 && static_cast<uint64_t>(x) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        ctx.Fail("integer out of range");
      else
        v = static_cast<T>(x);
    } else {
      ctx.Fail("expected an integer");
    }
  }
};

template <class T>
struct FieldIO<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Read(const Json& j, T& v, LoadContext& ctx) {
    if (j.is_number())
      v = j.get<T>();
    else
      ctx.Fail("expected a number");
  }
};

template <>
struct FieldIO<std::string> {
  static void Read(const Json& j, std::string& v, LoadContext& ctx) {
    if (j.is_string())
      v = j.get<std::string>();
    else
      ctx.Fail("expected a string");
  }
};

template <class E>
struct FieldIO<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Read(const Json& j, E& v, LoadContext& ctx) {
    if (j.is_number_integer()) {
      v = static_cast<E>(j.get<int64_t>());
    } else if (j.is_string()) {
      if (!EnumFromName(j.get<std::string>(), v)) ctx.Fail("unknown value \"" + j.get<std::string>() + "\"");
    } else {
      ctx.Fail("expected an enum name or number");
    }
  }
};

bool ReadFloats(const Json& j, float* out, size_t n);

template <>
struct FieldIO<Vector2> {
  static void Read(const Json& j, Vector2& v, LoadContext& ctx) {
    if (!ReadFloats(j, &v.x, 2)) ctx.Fail("expected an array of 2 numbers");
  }
};
template <>
struct FieldIO<Vector3> {
  static void Read(const Json& j, Vector3& v, LoadContext& ctx) {
    if (!ReadFloats(j, &v.x, 3)) ctx.Fail("expected an array of 3 numbers");
  }
};
// Three numbers are Euler angles in degrees; four are a quaternion (x, y, z, w).
template <>
struct FieldIO<Quaternion> {
  static void Read(const Json& j, Quaternion& v, LoadContext& ctx) {
    float f[4];
    if (j.is_array() && j.size() == 3 && ReadFloats(j, f, 3))
      v = Quaternion::Euler(f[0], f[1], f[2]);
    else if (j.is_array() && j.size() == 4 && ReadFloats(j, f, 4))
      v = Quaternion{f[0], f[1], f[2], f[3]}.Normalized();
    else
      ctx.Fail("expected Euler angles [x, y, z] or a quaternion [x, y, z, w]");
  }
};
// [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldIO<Color> {
  static void Read(const Json& j, Color& v, LoadContext& ctx);
};

template <class T>
struct FieldIO<std::vector<T>> {
  static void Read(const Json& j, std::vector<T>& v, LoadContext& ctx) {
    if (!j.is_array()) {
      ctx.Fail("expected an array");
      return;
    }
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      ctx.Push(i);
      FieldIO<T>::Read(j[i], v[i], ctx);
      ctx.Pop();
    }
  }
};

template <class T>
struct FieldIO<Ref<T>> {
  static void Read(const Json& j, Ref<T>& v, LoadContext& ctx) {
    if (j.is_null()) {
      v.Reset();
      return;
    }
    if (!j.is_string()) {
      ctx.Fail("expected a reference such as \"#id\" or null");
      return;
    }
    std::string ref = j.get<std::string>();
    std::string where = ctx.JsonPath();
    GameObject* self = ctx.currentObject;
    auto resolve = ctx.resolveObject;  // the id scope of the tree being read now (templates have their own)
    ctx.fixups.push_back([&v, ref, where, self, resolve, &ctx] {
      GameObject* o = resolve ? resolve(ref, self) : nullptr;
      if (!o) {
        ctx.errors.push_back(ctx.file + ": " + where + ": no object \"" + ref + "\" in this file");
        return;
      }
      if constexpr (std::is_same_v<T, GameObject>) {
        v.Reset(o);
      } else {
        T* c = o->GetComponent<T>();
        if (!c) {
          ctx.errors.push_back(ctx.file + ": " + where + ": object \"" + ref +
                               "\" has no component of the expected type");
          return;
        }
        v.Reset(c);
      }
    });
  }
};

// Structs with a Reflect member (designer records such as LevelsModifier) nest as JSON objects.
template <class T>
struct FieldIO<T,
               std::enable_if_t<
                   std::is_class_v<T> && !std::is_base_of_v<Component, T> &&
                   std::is_same_v<decltype(std::declval<T&>().Reflect(std::declval<Reflector&>())), void>>> {
  static void Read(const Json& j, T& v, LoadContext& ctx) { ReadReflected(j, v, ctx); }
};

}  // namespace sv
