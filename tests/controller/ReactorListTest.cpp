// A Reactors list at set-up: a request its class declares but the list
// leaves out stops the set-up with an assertion that names the request,
// before any handler could reach the missing request.
#include <gtest/gtest.h>

#include "Railmarshal/ReactorParts.h"

namespace {

namespace Parts = Hardware::Ucd9012::Railmarshal::Parts;

class TwoRequests : public Kiv::PtrInterface {
 public:
  void handleA() {}
  void handleB() {}
  using KivA = Hardware::RequestReactor<TwoRequests, &TwoRequests::handleA>;
  using KivB = Hardware::RequestReactor<TwoRequests, &TwoRequests::handleB>;
  RM_REQUEST_ATTR(KivA, aRequest, ARequest)
  RM_REQUEST_ATTR(KivB, bRequest, BRequest)

  using Whole = Parts::List<Parts::Request<&TwoRequests::aRequest_>, Parts::Request<&TwoRequests::bRequest_>>;
  using WithoutB = Parts::List<Parts::Request<&TwoRequests::aRequest_>>;
};

TEST(ReactorListDeathTest, ARequestLeftOutOfItsListStopsTheSetUpNamingIt) {
  auto o = Kiv::make<TwoRequests>();
  TwoRequests::Whole::requireListed(*o);
  EXPECT_DEATH(TwoRequests::WithoutB::requireListed(*o), "request bRequest is declared but not in the Reactors list");
}

}  // namespace
