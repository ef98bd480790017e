// What the front end needs of content to draw it, checked ahead of play: every mesh a renderer names is
// one it can build or a model file that loads, every picture decodes, the UI font loads, and every tool
// and piece of loot is drawn at the size it collides as (so that what a player aims at is what is there).
// Each problem names its file, so a damaged asset is found before a player meets the plain cube that
// stands in for it at run time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sv::client {

// Problems found under a content folder (empty when all is well), each "FILE: what is wrong".
std::vector<std::string> CheckContentLooks(const std::filesystem::path& contentRoot);
// The UI font's problem, or empty when it loads.
std::string CheckFont(const std::string& path);

}  // namespace sv::client
