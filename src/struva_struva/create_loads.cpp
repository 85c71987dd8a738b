// Creation of supports, plane hinges, load groups, load cases, combinations,
// result classes and loads.
#include "creation.hpp"

namespace struva_model {

// In declaration order: create_point_support ... create_hinge_on_plane, then
// create_load_group ... create_result_class, then the point, beam line,
// plane-edge, surface, thermal and free loads (create_point_load_node ...
// create_free_point_load).
Defs loads_creators() { return {}; }

}  // namespace struva_model
