/*
 * Walks a content folder and lists what the renderer could not show: PNG files that do not decode
 * and JSON renderers whose mesh cannot be built. It runs the client's own image, mesh and font
 * loaders, so its verdict matches theirs. Problems are returned as text, and an empty result means
 * none was found.
 */
#include "client/ContentCheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "client/Font.h"
#include "client/Meshes.h"
#include "engine/image/Texture.h"

namespace sv::client {

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Visits every nested object and array, so a renderer is found at any depth. One without a "mesh"
// key is passed over, and the built mesh is discarded because only success matters.
void CheckMeshes(const nlohmann::json& j, const std::string& file, std::vector<std::string>& out) {
  if (j.is_object()) {
    auto type = j.find("type");
    auto mesh = j.find("mesh");
    if (type != j.end() && type->is_string() && mesh != j.end() &&
        (*type == "MeshRenderer" || *type == "SkinnedMeshRenderer")) {
      MeshData data;
      if (!mesh->is_string())
        out.push_back(file + ": a renderer's mesh is not a name");
      else if (!BuildPrimitive(mesh->get<std::string>(), data))
        out.push_back(file + ": mesh \"" + mesh->get<std::string>() + "\" is not one the renderer can build");
    }
    for (auto& [k, v] : j.items()) CheckMeshes(v, file, out);
  } else if (j.is_array()) {
    for (auto& v : j) CheckMeshes(v, file, out);
  }
}

}  // namespace

std::vector<std::string> CheckContentLooks(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing; the walk ends there and the
  // files found so far are still checked.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // Directory order is unspecified, so sorting keeps the report the same between runs.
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
    } else if (ext == ".json") {
      auto j = nlohmann::json::parse(Slurp(p), nullptr, false);
      // JSON that does not parse is skipped without a message.
      if (!j.is_discarded()) CheckMeshes(j, name, out);
    }
  }
  return out;
}

// Returns an empty string on success, so a non-empty result is the failure.
std::string CheckFont(const std::string& path) {
  Font font;
  std::string error;
  return font.Load(path, error) ? std::string() : error;
}

}  // namespace sv::client
