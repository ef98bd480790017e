// The kinds of things a player carries, as each names itself, so that whoever needs one kind's own
// fields (the bots read a reader's level, the objectives a freezing reading) asks the item rather than
// guessing its class.
#pragma once

#include <cstdint>

namespace sv::game {

enum class ToolKind : uint8_t {
  Other,  // the base item, or a test's own
  EMFReader,
  Thermometer,
  UVLamp,
  Radio,
  Note,
  PhotoCamera,
  Incense,
  Sedative,
  Loot,  // any weighted item, whatever its own class
};

// The item as its own class when it is of that kind (T names its kind as T::kKind), else null.
template <class T, class Item>
T* ItemAs(Item* item) {
  return item && item->kind() == T::kKind ? static_cast<T*>(item) : nullptr;
}

}  // namespace sv::game
