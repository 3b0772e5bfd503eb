// What the UCD and PSoC reload-cause readers share: their owner and
// configuration, the face the model helpers drive them by, the start of every
// completion handler, the end of a pass, and the way to the publisher.
#pragma once

#include <algorithm>

#include "Railmarshal/ControllerFace.h"
#include "Railmarshal/ReloadCausePublisher.h"

namespace Hardware::Ucd9012::Railmarshal {

// A reader of one controller's fault record, built for its owner and the
// owner's configuration.
class ReloadCauseReader : public Kiv::PtrInterface {
 public:
  ReloadCauseReader(ControllerFace* chipSm, Kiv::Ptr<ControllerConfig> const& ucd9012Config)
      : chipSm_(chipSm), ucd9012Config_(ucd9012Config) {}

  // Starts a pass: the record is read, reported and cleared.
  virtual void doReadPass() = 0;
  // Cancels the outstanding requests; the reader stays.
  virtual void doCleanup() = 0;

  ControllerFace* chipSm() const { return chipSm_; }
  Kiv::Ptr<ControllerConfig> const& ucd9012Config() const { return ucd9012Config_; }
  // The configuration's name, which begins every trace line of the reader.
  Kiv::Name name() const { return ucd9012Config_ ? ucd9012Config_->name() : Kiv::Name(); }
  // The agent's publisher, reached through the controller; null when a link is missing.
  Kiv::Ptr<ReloadCausePublisher> reloadCausePublisher() const;

 protected:
  // The controller's completion path behind the reader's name: status 0 or 4
  // false without a trace; any other is traced with the handler's name; a
  // failure goes to the controller's failure path. True only for a success,
  // which sets the error count back unless `count` leaves that to the caller.
  bool succeeded(Kiv::Ptr<Hardware::OvraRequest> const& request, char const* handler,
                 ControllerFace::SuccessCount count = ControllerFace::SuccessCount::reset);
  // Moves the controller on: a polling pass to the running-time write, any
  // other pass to waitForControllerConfigState.
  void endPass();

  ControllerFace* chipSm_;
  Kiv::Ptr<ControllerConfig> ucd9012Config_;
};

// A new reader of the controller whose listed requests watch `requests`, in
// list order (a null one leaves its part unbound), notifications on.
template <class Reader, class... R>
Kiv::Ptr<Reader> newReloadCauseReader(ControllerFace* chipSm, Kiv::Ptr<ControllerConfig> const& ucd9012Config,
                                      R const&... requests) {
  auto reader = Kiv::make<Reader>(chipSm, ucd9012Config);
  Reader::Reactors::adopt(*reader, requests...);
  reader->hasNotificationActiveIs(true);
  return reader;
}

// A transfer buffer is cleared before each read, so that an answer shorter
// than asked leaves no bytes of an earlier read behind.
template <std::size_t Size>
void zeroBuffer(Kiv::DynArray<Kiv::U8, Size>& b) {
  std::fill(b.data(), b.data() + Size, Kiv::U8(0));
}

// A block read answers its byte count first; the bytes past it (or past the
// expected length, or past the buffer) are no data and are cleared.
template <std::size_t Size>
void dropBeyondBlock(Kiv::DynArray<Kiv::U8, Size>& b, Kiv::U8 expected) {
  std::size_t valid = std::min<std::size_t>({b.at(0), expected, Size - 1});
  std::fill(b.data() + valid + 1, b.data() + Size, Kiv::U8(0));
}

}  // namespace Hardware::Ucd9012::Railmarshal

// A trace line of a reader: the controller's name first.
