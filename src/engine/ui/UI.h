// The UI model: canvases, rectangles, buttons, labels, images and transparency groups as components.
#pragma once

namespace sv {
class ComponentRegistry;
void RegisterUIComponents(ComponentRegistry& registry);
}  // namespace sv
