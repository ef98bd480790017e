/*
 * Turns resource paths, written without extension, into loaded objects. A path is first checked as
 * text, then FileFor picks a file from the main root or the extra roots, and either the loader
 * registered for the type or the data-asset reader fills the object. Load failures return null and
 * put a message in error when the caller passed one. Nothing is cached here, so each successful
 * load builds a new object.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/App.h"
#include "engine/Registry.h"

namespace fs = std::filesystem;

namespace sv {

namespace {

bool ReadFile(const fs::path& file, std::string& out) {
  // Binary mode keeps the bytes as they are on disk, with no newline translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Resource paths come from content and sometimes from peers (skin and kind names): they must stay
// inside the content folder.
bool SafeResourcePath(std::string_view path) {
  // A backslash is refused because Windows treats it as a separator, which the split on '/' below
  // would not see.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Whole parts are compared: "ui/../x" splits into "ui", ".." and "x" and is refused, while
    // "a..b" passes as an ordinary name.
    if (part == ".." || part == ".") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Operating system calls end a file name at a zero byte, so the file opened could differ from
  // the path checked.
  return path.find('\0') == std::string_view::npos;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// When the file cannot be opened, out keeps its old contents; why may be null.
bool Resources::ReadBytes(const fs::path& file, std::vector<uint8_t>& out, std::string* why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot be read";
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

Resources& ResourcesOf(App& app) {
  return app.resources();
}

Resources::Resources(App& app, fs::path root) : app_(app), root_(std::move(root)) {
  // The Template and TextAsset loaders are registered on construction. Another type needs its own
  // RegisterLoader call before LoadUncached can find it.
  RegisterLoader<Template>([](const fs::path& file, Template& out, std::string* error) {
    std::string text;
    if (!ReadFile(file, text)) {
      if (error) *error = file.string() + ": cannot be read";
      return false;
    }
    try {
      out.root = Json::parse(text);
    } catch (const Json::parse_error& e) {
      if (error) *error = file.string() + ": not valid JSON: " + e.what();
      return false;
    }
    // Valid JSON is not enough: an array or a bare number parses but cannot serve as an object
    // node.
    if (!out.root.is_object()) {
      if (error) *error = file.string() + ": a template is one object node";
      return false;
    }
    return true;
  });
  RegisterLoader<TextAsset>([](const fs::path& file, TextAsset& out, std::string* error) {
    if (!ReadFile(file, out.text)) {
      if (error) *error = file.string() + ": cannot be read";
      return false;
    }
    return true;
  });
}

void Resources::AddRoot(fs::path root) {
  // A root added twice is kept once, at its first position, which matters because FileFor searches
  // the roots in order.
  if (std::find(extraRoots_.begin(), extraRoots_.end(), root) == extraRoots_.end())
    extraRoots_.push_back(std::move(root));
}

fs::path Resources::FileFor(std::string_view path, std::string_view extension) const {
  // The extension is appended as text and must bring its own dot.
  std::string rel = std::string(path) + std::string(extension);
  fs::path file = root_ / rel;
  // With no extra roots the disk is not consulted, so the result may name a file that does not
  // exist; callers find that out themselves.
  if (extraRoots_.empty() || fs::is_regular_file(file)) return file;
  for (const fs::path& extra : extraRoots_)
    if (fs::path f = extra / rel; fs::is_regular_file(f)) return f;
  // Falling back to the main root makes "looked for" messages name the content folder's file.
  return file;
}

bool Resources::Exists(std::string_view path, std::string_view extension) const {
  // The text check comes first, so a refused path never reaches the disk.
  return SafeResourcePath(path) && fs::is_regular_file(FileFor(path, extension));
}

// Returns paths relative to their root and without extension, the form that Exists and the load
// methods take.
std::vector<std::string> Resources::List(std::string_view folder, std::string_view extension) const {
  struct Item {
    std::string name, path;
  };
  std::vector<Item> items;
  std::string f(folder);
  while (!f.empty() && f.back() == '/') f.pop_back();
  // An empty folder means the whole root. It needs this exception because SafeResourcePath refuses
  // empty text.
  if (!f.empty() && !SafeResourcePath(f)) return {};
  std::vector<const fs::path*> roots{&root_};
  for (const fs::path& extra : extraRoots_) roots.push_back(&extra);
  for (const fs::path* root : roots) {
    fs::path dir = f.empty() ? *root : *root / f;
    std::error_code ec;
    // A root without this folder is skipped, since a bundle need not contain every folder.
    if (!fs::is_directory(dir, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string fname = it->path().filename().string();
      if (!EndsWith(fname, extension)) continue;
      std::string rel = fs::relative(it->path(), *root).generic_string();
      // The file name was found to end with the extension, so cutting that many characters turns
      // "ui/a.json" into "ui/a" for ".json".
      rel.resize(rel.size() - extension.size());
      // The content folder's own file wins over a bundle's of the same path.
      bool known = root != &root_ &&
                   std::any_of(items.begin(), items.end(), [&](const Item& i) { return i.path == rel; });
      // Among extra roots the first one added wins, which matches the order FileFor searches. The
      // main root skips the duplicate scan because one walk meets each path once.
      if (!known) items.push_back({fname.substr(0, fname.size() - extension.size()), rel});
    }
  }
  // Ordinal comparison of the bytes: the same order on every machine and locale.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // The file name outranks the folder: "z/a" sorts before "ui/b". The path only decides between
    // equal names.
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  std::vector<std::string> out;
  out.reserve(items.size());
  for (auto& i : items) out.push_back(std::move(i.path));
  return out;
}

std::shared_ptr<const Resource> Resources::LoadUncached(std::type_index type, const char* extension,
                                                        std::string_view path, std::string* error) {
  if (!SafeResourcePath(path)) {
    if (error) *error = "resource path \"" + std::string(path) + "\" is not a path inside the content folder";
    return nullptr;
  }
  auto it = loaders_.find(type);
  if (it == loaders_.end()) {
    if (error) *error = "no loader for the type of resource \"" + std::string(path) + "\"";
    return nullptr;
  }
  fs::path file = FileFor(path, extension);
  if (!fs::is_regular_file(file)) {
    if (error) *error = "no resource \"" + std::string(path) + "\" (looked for " + file.string() + ")";
    return nullptr;
  }
  // The loader writes its own error text, so a null result is passed on without adding a message.
  auto r = it->second(file, error);
  if (!r) return nullptr;
  r->path_ = std::string(path);
  // For "ui/icons/star" the name is "star"; a path without a slash is its own name.
  size_t slash = r->path_.rfind('/');
  r->name_ = slash == std::string::npos ? r->path_ : r->path_.substr(slash + 1);
  return r;
}

std::shared_ptr<const Resource> Resources::LoadDataAsset(std::string_view path, std::string_view wantedType,
                                                         std::string* error) {
  auto fail = [&](std::string msg) -> std::shared_ptr<const Resource> {
    if (error) *error = std::move(msg);
    return nullptr;
  };
  if (!SafeResourcePath(path))
    return fail("resource path \"" + std::string(path) + "\" is not a path inside the content folder");
  fs::path file = FileFor(path, DataAsset::kExtension);
  std::string text;
  if (!ReadFile(file, text))
    return fail("no resource \"" + std::string(path) + "\" (looked for " + file.string() + ")");
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return fail(file.string() + ": not valid JSON: " + e.what());
  }
  if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string())
    return fail(file.string() + ": $: expected { \"type\": ..., \"fields\": { ... } }");
  std::string type = doc["type"].get<std::string>();
  // The match is exact and comes before anything is created, so the caller gets an asset of the
  // type it named or null.
  if (type != wantedType)
    return fail(file.string() + ": $.type: is \"" + type + "\", expected \"" + std::string(wantedType) +
                "\"");
  auto asset = app_.registry().CreateAsset(type);
  if (!asset) return fail(file.string() + ": $.type: unknown data asset type \"" + type + "\"");
  LoadContext ctx;
  ctx.app = &app_;
  ctx.file = file.string();
  // Pushed so that field errors read "$.fields.speed", as the path appears in the file.
  ctx.Push("fields");
  static const Json kEmpty = Json::object();
  // A missing "fields" reads as an empty object, leaving the asset's defaults in place.
  ReadReflected(doc.contains("fields") ? doc["fields"] : kEmpty, *asset, ctx);
  ctx.Pop();
  // Fix-ups hold references into the asset, so they must run while it is alive. resolveObject is
  // not set here, so any reference other than null ends as a "no object" error.
  ctx.RunFixups();
  if (!ctx.ok()) {
    std::string all;
    // All field errors are joined with "; ", so one load attempt reports every problem found.
    for (auto& e : ctx.errors) all += (all.empty() ? "" : "; ") + e;
    return fail(all);
  }
  asset->path_ = std::string(path);
  size_t slash = asset->path_.rfind('/');
  asset->name_ = slash == std::string::npos ? asset->path_ : asset->path_.substr(slash + 1);
  // Validate runs last, with the fields, path and name filled in; a non-empty answer is the reason
  // to reject the asset.
  if (std::string why = asset->Validate(); !why.empty()) return fail(file.string() + ": " + why);
  return std::shared_ptr<const Resource>(std::move(asset));
}

void Resources::LogError(const std::string& error) {
  app_.log().Error(error);
}

}  // namespace sv
