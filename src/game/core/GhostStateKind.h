// The kinds of the ghost's behaviour states, as a state names itself: the take-over message carries them
// and listeners tell the states apart by them.
#pragma once

#include <cstdint>

namespace sv::game {

// The values travel in the ghost's state update: new kinds go at the end.
enum class GhostStateKind : uint8_t { None, Idle, Paranormal, PreHunt, Hunt };

// "Idle", "ParanormalActivity", "PreHunt", "Hunt"; "None" for no state.
const char* ToString(GhostStateKind kind);

}  // namespace sv::game
