// The Qt event loop as the host's event pump, so that waits inside the
// shared modules (EnsureRunning) keep the window responsive.
#pragma once

namespace nuvik::link {

// Handles the waiting events; when none is waiting, waits up to `maxWaitMs`
// for one (and handles it).
void PumpQtEvents(int maxWaitMs);

}  // namespace nuvik::link
