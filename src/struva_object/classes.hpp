// Every class of the struva object module, one group per file, in creation order.
#pragma once
#include "common.hpp"

namespace struva {

// The classes a file declares, in creation order.
using Group = std::vector<const ClassDecl*>;

extern const Group base_classes;  // Root and basic objects (base.cpp)
extern const Group cross_sections_classes;  // Cross-sections (cross_sections.cpp)
extern const Group members_classes;  // Nodes, beams, cross links and arbitrary profiles (members.cpp)
extern const Group hinges_planes_classes;  // Hinges and planes (hinges_planes.cpp)
extern const Group line_supports_classes;  // Line and surface supports, open slabs and internal edges (line_supports.cpp)
extern const Group point_supports_classes;  // Point supports, rigid arms and sections on beams (point_supports.cpp)
extern const Group load_cases_classes;  // Load groups, load cases and load combinations (load_cases.cpp)
extern const Group settings_classes;  // Result classes, strips, sections on planes, settings and concrete updates (settings.cpp)
extern const Group free_loads_classes;  // Free loads (free_loads.cpp)
extern const Group line_loads_classes;  // Line loads on beams and plane edges (line_loads.cpp)
extern const Group point_surface_loads_classes;  // Point, surface and thermal loads (point_surface_loads.cpp)

}  // namespace struva
