// Builds object trees from content JSON: scenes and templates.
//
// Object node:
//   { "name": "Door", "id": "frontDoor", "active": true, "tag": "", "layer": 0,
//     "position": [x, y, z], "rotation": [x, y, z] (Euler degrees) or [x, y, z, w], "scale": [x, y, z],
//     "components": [ { "type": "Door", ...designer fields... } ],
//     "children": [ ...object nodes... ] }
// A node may instead name a template, { "template": "Prefabs/Door", ... }: the template is built in its
// place (its ids are its own), then the node's name, flags and pose replace the template's, each of the
// node's components sets fields on the template root's first component of that type (or is added when
// there is none), and the node's children are added.
// Scene file: { "objects": [ ...object nodes... ] }. Template file: one object node.
//
// Building is all or nothing: on any error nothing is returned and no callback has run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace sv {

class App;
class Template;

class ContentBuilder {
 public:
  static bool BuildSceneFile(App& app, const std::filesystem::path& file,
                             std::vector<std::unique_ptr<GameObject>>& roots,
                             std::vector<std::string>& errors);
  static std::unique_ptr<GameObject> BuildTemplate(App& app, const Template& tmpl,
                                                   std::vector<std::string>& errors);

 private:
  class Builder;
};

}  // namespace sv
