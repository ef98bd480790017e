// Values, limits, codes and view id ranges shared by the client library, the in-process hub and the
// relay server. Nothing here knows the engine: the relay links this folder alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace sv::net {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quat&) const = default;
};
using Bytes = std::vector<uint8_t>;

// A member property: the game keeps skin, difficulty, voice and in-game state here.
using PropertyValue = std::variant<bool, int32_t, float, std::string>;
using Properties = std::map<std::string, PropertyValue, std::less<>>;

// A remote-call argument. The index of each alternative is also its tag on the wire.
using RpcArg = std::variant<bool, int32_t, float, std::string, Vec3, Bytes>;
enum class ArgType : uint8_t { Bool, Int, Float, Text, Vector3, Bytes };
const char* ToString(ArgType t);
inline ArgType TypeOf(const RpcArg& a) {
  return static_cast<ArgType>(a.index());
}

// Receivers of a remote call. `All` runs on the sender at once, inside the sending call.
enum class RemoteTarget : uint8_t { All, Others, MasterClient };

// Answers to team requests. The two the game reacts to have fixed values; the others follow the same
// numbering so that logs read alike.
namespace ErrorCode {
inline constexpr int16_t InvalidOperation = -2;  // not allowed in the current state (e.g. already in a team)
inline constexpr int16_t InvalidRequest = -3;    // a name or option that breaks the rules below
inline constexpr int16_t OtherVersion = 32757;   // the joiner's build speaks another game vocabulary
// The shared team directory cannot be reached, and the team is not on this relay.
inline constexpr int16_t DirectoryUnavailable = -4;
// The relay, or the part of it the team lives on, did not take the connection it sent the client to.
inline constexpr int16_t TeamServerUnreachable = -5;
inline constexpr int16_t RelayFull = -6;  // no room on this relay for another team
inline constexpr int16_t TeamNotFound = 32758;
inline constexpr int16_t NoOpenTeam = 32760;  // a random join found no open, visible team with room
inline constexpr int16_t TeamClosed = 32764;
inline constexpr int16_t TeamFull = 32765;
inline constexpr int16_t TeamExists = 32766;  // a team of that name exists
// Rejoins after a dropped link: the team has ended meanwhile; the member's slot was given up (its window
// ran out) or the token was never this team's. A rejoin to a team whose freed slot was taken gets TeamFull;
// one that no relay knows of any more (its relay died or was restarted) gets TeamNotFound.
inline constexpr int16_t TeamEnded = -7;
inline constexpr int16_t StaleRejoinToken = -8;
}  // namespace ErrorCode

// What a member whose build differs from the team's is told.
inline constexpr const char* kOtherVersionMessage = "this team plays another version of the game";
// Why the relay ended a connection (ENet's disconnect data), for the clients' messages and logs.
namespace DisconnectCode {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t RedirectNotFollowed = 1;  // sent elsewhere for a team, and stayed here
inline constexpr uint32_t ShuttingDown = 2;
// From a client: it closes on purpose, so its member leaves rather than waiting for a rejoin.
inline constexpr uint32_t Leaving = 3;
}  // namespace DisconnectCode

// Which request a failure answers.
enum class TeamRequest : uint8_t { Create, Join, JoinRandom, Rejoin };

inline constexpr uint16_t kDefaultPort = 47500;
inline constexpr int kMaxMembers = 4;

// Size bound of one message. A photo travels as one bytes argument: an 800 x 600 JPEG at the engine's
// default quality (75) stays under 603 KB, the size measured for pure noise with full-resolution chroma
// (rendered scenes are far smaller). 1 MiB fits any such photo with room for the call around it, while
// capping what one message can make the relay buffer.
inline constexpr size_t kMaxMessageBytes = 1u << 20;
// The full-state block a master client sends a member back from a dropped link, inside one message: a
// type byte, an actor and the block's 32-bit length around it.
inline constexpr size_t kMaxSharedStateBytes = kMaxMessageBytes - 16;
inline constexpr size_t kMaxNameBytes = 64;  // team names, nicknames, property keys, call names
inline constexpr size_t kMaxPropertyTextBytes = 1024;
inline constexpr size_t kMaxHostBytes = 253;       // a DNS name or an address, in redirects
inline constexpr size_t kMaxPathBytes = 256;       // template paths of network spawns
inline constexpr size_t kMaxVoiceBytes = 400;      // one Opus frame of 20 ms (a 16 kHz voice needs ~60)
inline constexpr size_t kMaxProperties = 64;       // per member
inline constexpr size_t kMaxArgs = 32;             // per remote call
inline constexpr size_t kMaxSpawnsPerMember = 64;  // buffered network spawns a member may hold
inline constexpr int kMaxViewsPerSpawn = 64;       // network views inside one spawned template

// View ids. Every networked object is named by one integer on every member:
//   1 .. 99'999           ids that every member assigns alike without the service: the team hub (1),
//                         tools (15 + i, i < 8), loot (100 + i, a few hundred), and ids that content
//                         sets on scene objects (use 1'000 .. 99'999 there). The master client owns them.
//   actor * 100'000 + n   network spawns of member `actor`, n = 1 .. 99'999; the spawner owns them.
// So a spawned id never equals a fixed or scene id, and the owner of any id can be read from it.
inline constexpr int32_t kViewIdsPerActor = 100'000;
inline constexpr int32_t kMaxSceneViewId = kViewIdsPerActor - 1;
inline constexpr int32_t kMaxActorNumber = (INT32_MAX / kViewIdsPerActor) - 1;
inline constexpr bool IsSceneViewId(int32_t id) {
  return id >= 1 && id <= kMaxSceneViewId;
}
// The actor whose spawn range holds `id`, or 0 for scene ids and ids outside every range.
inline constexpr int32_t SpawnOwnerOf(int32_t id) {
  return id > kMaxSceneViewId ? id / kViewIdsPerActor : 0;
}

}  // namespace sv::net
