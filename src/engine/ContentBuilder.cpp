/*
 * Turns parsed JSON into GameObject trees by recursion: BuildNode creates an object or
 * instantiates a template, then applies the node's plain keys, its components and its children, in
 * that order. One LoadContext runs through a whole build and carries the current file, the path
 * inside the JSON, the collected errors and the function that resolves references. A bad node
 * records an error and its siblings are still read, so one run can report several mistakes. The
 * static entry points own the outermost id scope and run the fixups once the objects exist.
 */
#include "engine/ContentBuilder.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/App.h"
#include "engine/Registry.h"
#include "engine/Resources.h"

namespace sv {

namespace {

// Counts templates inside templates, not children. A template that contains itself is loaded at
// depths 0 to 15 and refused at 16.
constexpr int kMaxTemplateDepth = 16;

// One scope belongs to one scene file or one template instance. The pointers do not own their
// objects.
struct IdScope {
  std::unordered_map<std::string, GameObject*> ids;
};

// Accepts ".", "./path", "#id" and "#id/path"; other forms and unknown ids give null. For
// "#door/Hinge/Pin" the slash is at index 4 of the text after "#", so the id is "door" and Find
// gets "Hinge/Pin" on that object's transform.
GameObject* ResolveIn(const IdScope& scope, std::string_view ref, GameObject* self) {
  std::string_view rest;
  GameObject* base = nullptr;
  if (ref == ".") return self;
  if (ref.starts_with("./")) {
    base = self;
    rest = ref.substr(2);
  } else if (ref.starts_with("#")) {
    std::string_view id = ref.substr(1);
    size_t slash = id.find('/');
    if (slash != std::string_view::npos) {
      rest = id.substr(slash + 1);
      id = id.substr(0, slash);
    }
    auto it = scope.ids.find(std::string(id));
    if (it == scope.ids.end()) return nullptr;
    base = it->second;
  } else {
    return nullptr;
  }
  if (!base) return nullptr;
  if (rest.empty()) return base;
  Transform* t = base->transform().Find(rest);
  return t ? &t->gameObject() : nullptr;
}

}  // namespace

class ContentBuilder::Builder {
 public:
  Builder(App& app, LoadContext& ctx) : app_(app), ctx_(ctx) {}

  std::unique_ptr<GameObject> BuildNode(const Json& node, IdScope& scope, int depth);

 private:
  void ApplyCommon(const Json& node, GameObject& obj, IdScope& scope);
  bool AddComponents(const Json& list, GameObject& obj, bool mergeIntoExisting);
  void AddChildren(const Json& list, GameObject& obj, IdScope& scope, int depth);

  App& app_;
  LoadContext& ctx_;
};

// Sets just what the node mentions, so on a template instance the template's values stay for
// absent keys.
void ContentBuilder::Builder::ApplyCommon(const Json& node, GameObject& obj, IdScope& scope) {
  static const char* kKeys[] = {"name",     "id",    "active",     "tag",      "layer",   "position",
                                "rotation", "scale", "components", "children", "template"};
  for (auto it = node.begin(); it != node.end(); ++it) {
    bool known = false;
    for (auto* k : kKeys) known |= it.key() == k;
    if (!known) {
      ctx_.Push(it.key());
      ctx_.Fail("unknown key \"" + it.key() +
                "\" (an object has name, id, active, tag, layer, position, rotation, scale, components, "
                "children or template)");
      ctx_.Pop();
    }
  }
  // Returns whether the key is present, not whether its value was readable. The key is pushed so
  // that an error raised while reading carries its path.
  auto read = [&](const char* key, auto& value) {
    auto it = node.find(key);
    if (it == node.end()) return false;
    ctx_.Push(key);
    FieldIO<std::remove_reference_t<decltype(value)>>::Read(*it, value, ctx_);
    ctx_.Pop();
    return true;
  };
  std::string name;
  if (read("name", name)) obj.SetName(name);
  bool active = true;
  if (read("active", active)) obj.activeSelf_ = active;
  std::string tag;
  if (read("tag", tag)) obj.SetTag(tag);
  int layer = 0;
  if (read("layer", layer)) obj.SetLayer(layer);
  Vector3 v;
  if (read("position", v)) obj.transform().SetLocalPosition(v);
  Quaternion q;
  if (read("rotation", q)) obj.transform().SetLocalRotation(q);
  Vector3 sc;
  if (read("scale", sc)) obj.transform().SetLocalScale(sc);
  std::string id;
  // On a template instance this registers the template's root under an id of the outer file, apart
  // from any id the root has in its own scope. A duplicate fails the build, but the later object
  // takes the id so that reading can go on.
  if (read("id", id)) {
    if (scope.ids.count(id)) {
      ctx_.Push("id");
      ctx_.Fail("the id \"" + id + "\" is used twice in this file");
      ctx_.Pop();
    }
    scope.ids[id] = &obj;
  }
}

bool ContentBuilder::Builder::AddComponents(const Json& list, GameObject& obj, bool mergeIntoExisting) {
  if (!list.is_array()) {
    ctx_.Fail("expected an array of components");
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& cn = list[i];
    ctx_.Push(i);
    auto typeIt = cn.is_object() ? cn.find("type") : cn.end();
    if (!cn.is_object() || typeIt == cn.end() || !typeIt->is_string()) {
      ctx_.Fail("expected a component object with a \"type\" name");
      ctx_.Pop();
      continue;
    }
    const std::string type = typeIt->get<std::string>();
    Component* target = nullptr;
    // The match may also be a component this same list has just added: on a template without a
    // "Light", two "Light" entries create one component and the second sets fields on it. Without
    // merging they create two.
    if (mergeIntoExisting)
      for (auto& c : obj.components_)
        if (c->TypeName() == type) {
          target = c.get();
          break;
        }
    if (!target) {
      auto c = app_.registry().Create(type);
      if (!c) {
        ctx_.Push("type");
        ctx_.Fail("unknown component type \"" + type + "\"");
        // One Pop for "type" and one for the index, as the continue skips the Pop at the end of
        // the loop.
        ctx_.Pop();
        ctx_.Pop();
        continue;
      }
      target = c.get();
      c->object_ = &obj;
      obj.components_.push_back(std::move(c));
    }
    GameObject* prev = ctx_.currentObject;
    ctx_.currentObject = &obj;
    ReadReflected(cn, *target, ctx_, {"type"});
    ctx_.currentObject = prev;
    ctx_.Pop();
  }
  return true;
}

void ContentBuilder::Builder::AddChildren(const Json& list, GameObject& obj, IdScope& scope, int depth) {
  if (!list.is_array()) {
    ctx_.Fail("expected an array of child objects");
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    ctx_.Push(i);
    // Children share the parent's scope and depth, so ids must be unique across the file and deep
    // child nesting does not use up the template limit.
    auto child = BuildNode(list[i], scope, depth);
    if (child) {
      child->parent_ = &obj;
      child->transform().Invalidate();
      obj.children_.push_back(std::move(child));
    }
    ctx_.Pop();
  }
}

std::unique_ptr<GameObject> ContentBuilder::Builder::BuildNode(const Json& node, IdScope& scope, int depth) {
  if (!node.is_object()) {
    ctx_.Fail("expected an object node");
    return nullptr;
  }
  std::unique_ptr<GameObject> obj;
  auto tIt = node.find("template");
  bool fromTemplate = tIt != node.end();
  if (fromTemplate) {
    ctx_.Push("template");
    if (!tIt->is_string()) {
      ctx_.Fail("expected a template path");
      ctx_.Pop();
      return nullptr;
    }
    if (depth >= kMaxTemplateDepth) {
      ctx_.Fail("templates nest more than " + std::to_string(kMaxTemplateDepth) +
                " deep (a template that contains itself?)");
      ctx_.Pop();
      return nullptr;
    }
    std::string error;
    auto tmpl = app_.resources().Load<Template>(tIt->get<std::string>(), &error);
    if (!tmpl) {
      ctx_.Fail(error);
      ctx_.Pop();
      return nullptr;
    }
    ctx_.Pop();
    // The template's own ids and references stay inside it.
    auto inner = std::make_shared<IdScope>();
    std::string outerFile = ctx_.file;
    auto outerResolve = ctx_.resolveObject;
    ctx_.file = tmpl->path() + Template::kExtension;
    ctx_.resolveObject = [inner](std::string_view ref, GameObject* self) {
      return ResolveIn(*inner, ref, self);
    };
    obj = BuildNode(tmpl->root, *inner, depth + 1);
    // Put back before the node's own keys are read, so that their errors name the outer file and
    // their references resolve against the outer ids.
    ctx_.file = outerFile;
    ctx_.resolveObject = outerResolve;
    if (!obj) return nullptr;
  } else {
    obj = std::make_unique<GameObject>(app_, "GameObject");
  }
  ApplyCommon(node, *obj, scope);
  if (auto c = node.find("components"); c != node.end()) {
    ctx_.Push("components");
    AddComponents(*c, *obj, fromTemplate);
    ctx_.Pop();
  }
  if (auto ch = node.find("children"); ch != node.end()) {
    ctx_.Push("children");
    AddChildren(*ch, *obj, scope, depth);
    ctx_.Pop();
  }
  return obj;
}

std::unique_ptr<GameObject> ContentBuilder::BuildTemplate(App& app, const Template& tmpl,
                                                          std::vector<std::string>& errors) {
  LoadContext ctx;
  ctx.app = &app;
  ctx.file = tmpl.path() + Template::kExtension;
  auto scope = std::make_shared<IdScope>();
  ctx.resolveObject = [scope](std::string_view ref, GameObject* self) {
    return ResolveIn(*scope, ref, self);
  };
  Builder b(app, ctx);
  auto root = b.BuildNode(tmpl.root, *scope, 0);
  // Waits for the whole tree, because ids are registered as nodes are built and a reference may
  // name an object that comes later.
  if (root) ctx.RunFixups();
  if (!ctx.ok() || !root) {
    errors.insert(errors.end(), ctx.errors.begin(), ctx.errors.end());
    if (errors.empty()) errors.push_back(ctx.file + ": the template could not be built");
    return nullptr;
  }
  return root;
}

bool ContentBuilder::BuildSceneFile(App& app, const std::filesystem::path& file,
                                    std::vector<std::unique_ptr<GameObject>>& roots,
                                    std::vector<std::string>& errors) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    errors.push_back(file.string() + ": no such scene file");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Json doc;
  try {
    doc = Json::parse(ss.str());
  } catch (const Json::parse_error& e) {
    errors.push_back(file.string() + ": not valid JSON: " + e.what());
    return false;
  }
  LoadContext ctx;
  ctx.app = &app;
  ctx.file = file.string();
  auto scope = std::make_shared<IdScope>();
  ctx.resolveObject = [scope](std::string_view ref, GameObject* self) {
    return ResolveIn(*scope, ref, self);
  };
  auto objs = doc.is_object() ? doc.find("objects") : doc.end();
  if (objs == doc.end() || !objs->is_array()) {
    errors.push_back(file.string() + ": expected { \"objects\": [ ... ] }");
    return false;
  }
  // A stray top-level key is noted without returning, so mistakes in the objects are reported in
  // the same run.
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "objects" && it.key() != "comment")
      errors.push_back(file.string() + ": unknown key \"" + it.key() + "\"");
  Builder b(app, ctx);
  ctx.Push("objects");
  // Collected locally, so roots keeps its old content on failure. On success it is replaced, not
  // appended to.
  std::vector<std::unique_ptr<GameObject>> built;
  for (size_t i = 0; i < objs->size(); ++i) {
    ctx.Push(i);
    if (auto o = b.BuildNode((*objs)[i], *scope, 0)) built.push_back(std::move(o));
    ctx.Pop();
  }
  ctx.Pop();
  ctx.RunFixups();
  // Also tests the caller's list, which must therefore be empty on entry: an older message in it
  // would fail this load.
  if (!ctx.ok() || !errors.empty()) {
    errors.insert(errors.end(), ctx.errors.begin(), ctx.errors.end());
    return false;
  }
  roots = std::move(built);
  return true;
}

}  // namespace sv
