#include "link/event_pump.h"

#include <QCoreApplication>
#include <QTimer>

namespace nuvik::link {

void PumpQtEvents(int maxWaitMs) {
  if (QCoreApplication::instance() == nullptr) return;
  // The timer bounds the wait: it is an event of its own.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(maxWaitMs > 0 ? maxWaitMs : 0);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
}

}  // namespace nuvik::link
