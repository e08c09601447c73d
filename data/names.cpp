#include "data/data.h"

namespace nuvik {}  // namespace nuvik
