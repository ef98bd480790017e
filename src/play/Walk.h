// A walk as a person makes it: the stick pushed toward the next corner of a path along the navigation
// mesh, the head turned to it, shut doors on the way opened with F (and waited for), an open door's leaf
// that holds the walker up gone round. All the walk's state is its own.
#pragma once

#include <memory>

#include "engine/Math.h"
#include "play/Member.h"

namespace sv::game {
class PlayerBehaviour;
}

namespace sv::play {

// Plans the walk from where the player stands to `to` and returns it under way; its outcome (Walked)
// is reported when it ends.
std::unique_ptr<Control> StartWalk(MemberPlayer& player, Member& m, game::PlayerBehaviour& p, int line,
                                   Vector3 to);

}  // namespace sv::play
