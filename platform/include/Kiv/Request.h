// An asynchronous request of the framework: the owner writes its state, the
// platform reports its status.
#pragma once

#include "Kiv/Entity.h"

namespace Kiv {

class Request : public Entity {
 public:
  // The status values; the system reads them as unsigned 32-bit numbers.
  enum Status : U32 {
    statusIdle = 0,
    statusInProgress = 1,
    statusFailed = 2,
    statusSuccess = 3,
    statusCancelled = 4,
  };
  // The state values written by the owner.
  enum State : U32 {
    stateReset = 0,
    stateStart = 1,
    stateCancel = 2,
  };

  class NotifieeConst : public Entity::NotifieeConst {
   public:
    using Notifier = Request;
    virtual void onState() {}
    virtual void onStatus() {}
  };
  using Notifiee = NotifieeConst;

  explicit Request(Name const& n) : Entity(n) {}
  static constexpr char const* kivStaticTypeName() { return "Kiv::Request"; }
  char const* kivTypeName() const override { return "Kiv::Request"; }
  void kivVisit(AttrVisitor& v) const override;

  U32 state() const { return state_; }
  virtual void stateIs(U32 s);
  U32 status() const { return status_; }

 protected:
  // What a state change asks of the platform.
  virtual void onStateWritten(U32 s) = 0;
  void statusIs(U32 s);

 private:
  U32 state_ = stateReset;
  U32 status_ = statusIdle;
};

// "success", "failed", ... as traces print a status.
char const* statusText(U32 status);

}  // namespace Kiv
