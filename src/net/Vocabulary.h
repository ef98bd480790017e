// What two builds must share to play in one team: the remote calls every registered component class
// receives (names, argument types and bounds, allowed senders) and the content they run on. A member
// brings the hash of both when it creates or joins a team; the service refuses a joiner whose hash
// differs from the team's, instead of letting its calls be dropped in the middle of a mission.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sv {
class ComponentRegistry;
}

namespace sv::net {

struct Vocabulary {
  uint64_t hash = 0;
  // One line per call, "Door.SyncAction(int) from a team member [id: int 1..99999]", then the content's
  // revision: what a log line shows when two builds disagree.
  std::string text;
};

// Builds one detached instance of each registered component class to read its declarations.
Vocabulary DescribeVocabulary(const ComponentRegistry& registry, const std::filesystem::path& contentRoot);

// The content's revision: a hash of every file's path under `root` and its bytes.
uint64_t ContentRevision(const std::filesystem::path& root);

}  // namespace sv::net
