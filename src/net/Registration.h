// Registers the network components with an App's registry, so content files can name them.
#pragma once

namespace sv {
class ComponentRegistry;
}

namespace sv::net {

void RegisterNetComponents(ComponentRegistry& registry);

}  // namespace sv::net
