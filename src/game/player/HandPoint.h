// Marks the point inside a skin template where an avatar holds its tool: the inventory's hand hangs
// there on every copy but the local one.
#pragma once

#include "engine/Object.h"

namespace sv::game {

class HandPoint : public Component {
  SV_COMPONENT(HandPoint, Component)
};

}  // namespace sv::game
