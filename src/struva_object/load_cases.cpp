// Load groups, load cases and load combinations.
#include "classes.hpp"

namespace struva {

const Group load_cases_classes{};

}  // namespace struva
