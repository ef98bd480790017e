/*
 * Walks a content folder and tries each picture, font and JSON file the way the front end would
 * use it, gathering one line of text per problem. JSON is searched at every depth for renderers
 * and labels. A carried thing's template is also measured: its vertices are brought into the
 * root's frame and their bounds held against the box collider. One MeshCache serves the whole
 * walk, so templates naming the same mesh share one load.
 */
#include "client/ContentCheck.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "client/Font.h"
#include "client/Meshes.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"

namespace sv::client {

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Meshes by name, each built or read once: a primitive, or a model file under the content folder.
class MeshCache {
 public:
  explicit MeshCache(std::filesystem::path root) : root_(std::move(root)) {}
  // The mesh, or null with `error` saying why it cannot be drawn.
  const MeshData* Get(const std::string& name, std::string& error) {
    // One call both looks the name up and makes its entry; `fresh` is true only when it was made.
    // Failures are kept too: a missing model is looked for once, though every renderer naming it
    // gets the message.
    auto [it, fresh] = meshes_.try_emplace(name);
    Entry& e = it->second;
    if (fresh) {
      if (!BuildPrimitive(name, e.data)) {
        std::filesystem::path file;
        for (const char* ext : {".gltf", ".glb"})
          if (std::filesystem::path f = root_ / (name + ext);
              name.find("..") == std::string::npos && std::filesystem::is_regular_file(f)) {
            file = f;
            break;
          }
        if (file.empty())
          e.error = "mesh \"" + name + "\" is not one the renderer can build, and no model file " + name +
                    ".gltf exists";
        else if (std::string why; !LoadGltfMesh(file, e.data, why))
          e.error = "mesh \"" + name + "\" cannot be read: " + why;
      }
    }
    error = e.error;
    return e.error.empty() ? &e.data : nullptr;
  }

 private:
  struct Entry {
    MeshData data;
    std::string error;
  };
  std::filesystem::path root_;
  // Get hands out pointers into these entries. A std::map leaves its nodes in place as others are
  // added, so the pointers hold while the cache lives.
  std::map<std::string, Entry> meshes_;
};

// Recurses through every object and array, so a renderer is found however deep it is nested. A bad
// mesh is listed once for each renderer that uses it.
void CheckMeshes(const nlohmann::json& j, const std::string& file, MeshCache& meshes,
                 std::vector<std::string>& out) {
  if (j.is_object()) {
    auto type = j.find("type");
    auto mesh = j.find("mesh");
    if (type != j.end() && type->is_string() && mesh != j.end() &&
        (*type == "MeshRenderer" || *type == "SkinnedMeshRenderer")) {
      std::string error;
      if (!mesh->is_string())
        out.push_back(file + ": a renderer's mesh is not a name");
      else if (!meshes.Get(mesh->get<std::string>(), error))
        out.push_back(file + ": " + error);
    }
    for (auto& [k, v] : j.items()) CheckMeshes(v, file, meshes, out);
  } else if (j.is_array()) {
    for (auto& v : j) CheckMeshes(v, file, meshes, out);
  }
}

// A label's face names a font file under content; one that is not there would fall back to the UI's face
// without a word in the log but a warning, so the check names it.
void CheckFaces(const nlohmann::json& j, const std::string& file, const std::filesystem::path& root,
                std::vector<std::string>& out) {
  if (j.is_object()) {
    auto type = j.find("type");
    auto font = j.find("font");
    if (type != j.end() && *type == "Text" && font != j.end()) {
      // A face that is not a string becomes empty and is reported as such. Only the file's
      // presence is asked about here; its contents are tried when the walk reaches it.
      std::string face = font->is_string() ? font->get<std::string>() : "";
      if (face.empty() || (!std::filesystem::exists(root / (face + ".ttf")) &&
                           !std::filesystem::exists(root / (face + ".otf"))))
        out.push_back(file + ": a label's face " + font->dump() + " is no font file");
    }
    for (auto& [k, v] : j.items()) CheckFaces(v, file, root, out);
  } else if (j.is_array()) {
    for (auto& v : j) CheckFaces(v, file, root, out);
  }
}

// ---- what a player picks up is drawn at the size it collides as ----

bool ReadVector(const nlohmann::json& node, const char* key, Vector3& v) {
  // `v` is written only when all three entries are numbers, so callers set a default first and may
  // ignore the result.
  auto it = node.find(key);
  if (it == node.end() || !it->is_array() || it->size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if (!(*it)[i].is_number()) return false;
  v = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
  return true;
}

// Missing parts count as zero, identity and one. Three numbers in "rotation" are Euler angles and
// four a quaternion, normalized so that it only turns the mesh; any other count leaves the
// identity.
Matrix4x4 LocalMatrix(const nlohmann::json& node) {
  Vector3 position = Vector3::Zero(), scale{1, 1, 1};
  ReadVector(node, "position", position);
  ReadVector(node, "scale", scale);
  Quaternion rotation = Quaternion::Identity();
  if (auto it = node.find("rotation"); it != node.end() && it->is_array()) {
    std::vector<float> f;
    for (auto& v : *it)
      if (v.is_number()) f.push_back(v.get<float>());
    if (f.size() == 3) rotation = Quaternion::Euler(f[0], f[1], f[2]);
    if (f.size() == 4) rotation = Quaternion{f[0], f[1], f[2], f[3]}.Normalized();
  }
  return Matrix4x4::TRS(position, rotation, scale);
}

// Starts inside out so that the first point sets both corners: adding x = 2 makes min.x = min(1e9,
// 2) = 2 and max.x = max(-1e9, 2) = 2. Until then min.x > max.x, which empty() tests.
struct Box {
  Vector3 min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
  bool empty() const { return min.x > max.x; }
  void Add(Vector3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
};

std::string Describe(const Box& b) {
  char text[160];
  std::snprintf(text, sizeof text, "%.3f x %.3f x %.3f m about (%.3f, %.3f, %.3f)",
                static_cast<double>(b.max.x - b.min.x), static_cast<double>(b.max.y - b.min.y),
                static_cast<double>(b.max.z - b.min.z), static_cast<double>(b.min.x + b.max.x) / 2,
                static_cast<double>(b.min.y + b.max.y) / 2, static_cast<double>(b.min.z + b.max.z) / 2);
  return text;
}

// Every renderer's vertices in the template root's frame: `shown` gathers those drawn as the template
// loads (no switched-off object on the way), `all` every one (the lit parts a tool switches on too).
void GatherDrawn(const nlohmann::json& node, const Matrix4x4& parent, bool shown, bool root,
                 MeshCache& meshes, Box& shownBox, Box& all) {
  // The root's own placement and scale are left out because the collider's size and centre are
  // read in that same frame; including them would move the drawn box alone.
  Matrix4x4 m = root ? parent : parent * LocalMatrix(node);
  // `shown` is this call's copy: switching it off reaches everything below this object but not its
  // siblings, and an active child cannot switch it on again.
  if (auto a = node.find("active"); a != node.end() && a->is_boolean() && !a->get<bool>()) shown = false;
  // A world-space canvas's labels are no solid part of the thing.
  if (auto comps = node.find("components"); comps != node.end() && comps->is_array())
    for (auto& c : *comps) {
      auto type = c.find("type");
      auto mesh = c.find("mesh");
      if (type == c.end() || !type->is_string() || mesh == c.end() || !mesh->is_string()) continue;
      if (*type != "MeshRenderer" && *type != "SkinnedMeshRenderer") continue;
      std::string error;
      const MeshData* data = meshes.Get(mesh->get<std::string>(), error);
      if (!data) continue;  // named by the mesh check
      // A vertex is eight floats with the position first, hence the step of 8.
      for (size_t i = 0; i + 2 < data->vertices.size(); i += 8) {
        Vector3 p = m.MultiplyPoint3x4({data->vertices[i], data->vertices[i + 1], data->vertices[i + 2]});
        all.Add(p);
        if (shown) shownBox.Add(p);
      }
    }
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (auto& child : *children)
      if (child.is_object()) GatherDrawn(child, m, shown, false, meshes, shownBox, all);
}

void CheckPickUpSize(const nlohmann::json& j, const std::string& file, MeshCache& meshes,
                     std::vector<std::string>& out) {
  constexpr float kTolerance = 0.005f;  // metres: half a centimetre is as near as a player can tell
  Vector3 size, center = Vector3::Zero();
  bool found = false;
  // The first solid box with a readable size decides; triggers are passed over, and a box without
  // a centre keeps zero.
  if (auto comps = j.find("components"); comps != j.end() && comps->is_array())
    for (auto& c : *comps)
      if (c.value("type", "") == "BoxCollider" && !c.value("isTrigger", false) &&
          ReadVector(c, "size", size)) {
        ReadVector(c, "center", center);
        found = true;
        break;
      }
  if (!found) {
    out.push_back(file + ": a thing a player picks up has no box collider on its root");
    return;
  }
  Box collider;
  // Opposite corners: size (0.2, 0.1, 0.4) about (0, 0.05, 0) gives (-0.1, 0, -0.2) and (0.1, 0.1,
  // 0.2).
  collider.Add(center - size * 0.5f);
  collider.Add(center + size * 0.5f);
  Box shown, all;
  GatherDrawn(j, Matrix4x4::Identity(), true, true, meshes, shown, all);
  // An untouched box still holds its 1e9 corners, which must not reach the comparisons or
  // Describe.
  if (shown.empty()) {
    out.push_back(file + ": nothing is drawn of a thing a player picks up");
    return;
  }
  // Compares corners by distance. The factor is just above the square root of 3, so a corner off
  // by 0.005 on all three axes, 0.00866 away, still passes the limit of 0.00875.
  auto near = [&](const Box& a, const Box& b) {
    return (a.min - b.min).Magnitude() <= kTolerance * 1.75f &&
           (a.max - b.max).Magnitude() <= kTolerance * 1.75f;
  };
  auto inside = [&](const Box& a, const Box& b) {
    return a.min.x >= b.min.x - kTolerance && a.min.y >= b.min.y - kTolerance &&
           a.min.z >= b.min.z - kTolerance && a.max.x <= b.max.x + kTolerance &&
           a.max.y <= b.max.y + kTolerance && a.max.z <= b.max.z + kTolerance;
  };
  // What shows at load must match the collider both ways; parts that start switched off need only
  // stay within it, however small. A template gets at most one of these two messages.
  if (!near(shown, collider))
    out.push_back(file + ": drawn " + Describe(shown) + " but collides as " + Describe(collider));
  else if (!inside(all, collider))
    out.push_back(file + ": a part switched on in play reaches outside the collider, to " + Describe(all));
}

// The folders whose templates are things a player carries: the tools and the loot.
bool IsPickUp(const std::string& name) {
  // rfind at position 0 matches only the start, so `name` must be relative to the content root and
  // use forward slashes, as generic_string gives it.
  return name.rfind("ToolItemsSkins/", 0) == 0 || name.rfind("Prefabs/Loot/", 0) == 0;
}

}  // namespace

std::vector<std::string> CheckContentLooks(const std::filesystem::path& root) {
  std::vector<std::string> out;
  MeshCache meshes(root);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // Directory order is unspecified; sorting keeps the report's order the same from run to run.
  std::sort(files.begin(), files.end());
  for (auto& p : files) {
    std::string name = std::filesystem::relative(p, root).generic_string();
    std::string ext = p.extension().string();
    if (ext == ".png") {
      std::string bytes = Slurp(p);
      Texture t;
      std::string error;
      if (!t.LoadImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &error))
        out.push_back(name + ": " + error);
    } else if (ext == ".ttf" || ext == ".otf") {
      std::string error = CheckFont(p.string());
      if (!error.empty()) out.push_back(name + ": " + error);
    } else if (ext == ".json") {
      // The last argument turns exceptions off: text that is no JSON gives a discarded value,
      // which is skipped with nothing added to the list.
      auto j = nlohmann::json::parse(Slurp(p), nullptr, false);
      if (j.is_discarded()) continue;
      CheckMeshes(j, name, meshes, out);
      CheckFaces(j, name, root, out);
      if (IsPickUp(name) && name.ends_with(".prefab.json")) CheckPickUpSize(j, name, meshes, out);
    }
  }
  return out;
}

// Runs the full Load, glyph baking included, on a throwaway Font, so it meets the same failures as
// a load for drawing.
std::string CheckFont(const std::string& path) {
  Font font;
  std::string error;
  return font.Load(path, error) ? std::string() : error;
}

}  // namespace sv::client
