// Cross-sections.
#include "classes.hpp"

namespace struva {

const Group cross_sections_classes{};

}  // namespace struva
