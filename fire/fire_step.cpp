// The fire step.
#include "fire/fire_step.h"

namespace brandolis {

void fireStep(FireState& /*state*/, const uint8_t* /*frameData*/, const ColourSettings& /*colours*/) {}

size_t fireStepScratchCells(int32_t /*width*/) { return 0; }

}  // namespace brandolis
