/*
 * Stores a request's state and status and tells its notifiees; a state write also runs the
 * onStateWritten hook.
 */
#include "Kiv/Request.h"

namespace Kiv {

void Request::stateIs(U32 s) {
  state_ = s;
  // There is no equality test, so writing the same state again still reaches notifiees and the
  // hook.
  kivNotify<NotifieeConst>([](NotifieeConst& n) { n.onState(); });
  onStateWritten(s);
}

void Request::statusIs(U32 s) {
  // Unlike state, an unchanged status stays silent.
  if (status_ == s) return;
  status_ = s;
  kivNotify<NotifieeConst>([](NotifieeConst& n) { n.onStatus(); });
}

void Request::kivVisit(AttrVisitor& v) const {
  v.value("state", toText(state_), TextKind::Number);
  v.value("status", toText(status_), TextKind::Number);
}

char const* statusText(U32 status) {
  switch (status) {
    case Request::statusIdle:
      return "idle";
    case Request::statusInProgress:
      return "inProgress";
    case Request::statusFailed:
      return "failed";
    case Request::statusSuccess:
      return "success";
    case Request::statusCancelled:
      return "cancelled";
    default:
      return "unknown";
  }
}

}  // namespace Kiv
