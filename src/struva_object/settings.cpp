// Result classes, strips, sections on planes, settings and concrete updates.
#include "classes.hpp"

namespace struva {

const Group settings_classes{};

}  // namespace struva
