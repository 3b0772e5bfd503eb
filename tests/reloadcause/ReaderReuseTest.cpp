// The controller keeps the fault-record reader it holds only for the very
// arguments that reader was built from: its owner, its configuration and each
// of its requests in its own place. Any other argument builds a new reader,
// held in its place, watching the requests given, each in its place.
#include <array>
#include <functional>
#include <utility>

#include "BoardFixture.h"
#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/PsocReloadCauseSm.h"
#include "Railmarshal/Ucd9012ReloadCauseSm.h"

namespace RailmarshalTest {
namespace {

using KivUcdCfg = RM::RailmarshalStateMachine::KivUcdCfg;
using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;
using ConfigPtr = Kiv::Ptr<Hardware::Ucd9012::ControllerConfig>;

ControllerPlan plan(std::string const& name, ControllerKind kind, unsigned address) {
  ControllerPlan s;
  s.name = name;
  s.kind = kind;
  s.address = address;
  s.rails = {{1, 1.0}, {2, 3.3}};
  return s;
}

// One kind of reader, as the controller holds and builds it.
template <std::size_t N>
struct ReaderKind {
  using Requests = std::array<RequestPtr, N>;
  std::function<Kiv::Ptr<Kiv::PtrInterface>(KivUcdCfg&)> held;
  std::function<Kiv::Ptr<Kiv::PtrInterface>(KivUcdCfg&, KivUcdCfg*, ConfigPtr, Requests const&)> is;
  std::function<Requests(KivUcdCfg&)> watched;  // the held reader's requests, in the setter's order
};

ReaderKind<4> const ucdKind{
    [](KivUcdCfg& c) { return Kiv::Ptr<Kiv::PtrInterface>(c.ucd9012ReloadCauseSm()); },
    [](KivUcdCfg& c, KivUcdCfg* owner, ConfigPtr cfg, ReaderKind<4>::Requests const& r) {
      return Kiv::Ptr<Kiv::PtrInterface>(c.ucd9012ReloadCauseSmIs(owner, cfg, r[0], r[1], r[2], r[3]));
    },
    [](KivUcdCfg& c) {
      auto const& r = *c.ucd9012ReloadCauseSm();
      return ReaderKind<4>::Requests{r.readFaultsRequest(), r.readFaultLogIndexRequest(), r.readFaultLogEntryRequest(),
                                     r.clearReloadCauseRequest()};
    }};

ReaderKind<3> const psocKind{[](KivUcdCfg& c) { return Kiv::Ptr<Kiv::PtrInterface>(c.psocReloadCauseSm()); },
                             [](KivUcdCfg& c, KivUcdCfg* owner, ConfigPtr cfg, ReaderKind<3>::Requests const& r) {
                               return Kiv::Ptr<Kiv::PtrInterface>(c.psocReloadCauseSmIs(owner, cfg, r[0], r[1], r[2]));
                             },
                             [](KivUcdCfg& c) {
                               auto const& r = *c.psocReloadCauseSm();
                               return ReaderKind<3>::Requests{r.readPsocEepromFaultCountRequest(),
                                                              r.readPsocEepromRowRequest(), r.clearPsocFaultsRequest()};
                             }};

class ReaderReuse : public BoardFixture {
 protected:
  ReaderReuse() {
    h.addController(plan("ucd0", ControllerKind::ucd9012, 0x34));
    h.addController(plan("psoc0", ControllerKind::psoc, 0x20));
    h.start();
    SimHarness::runFor(15);
  }
  KivUcdCfg& controller(char const* name) const {
    return *Kiv::ptr_cast<RM::Root>(h.agent())->ucd9012Sm()->ucdCfg(name);
  }

  // Calls the setter with the held reader's own arguments, changed by `change`;
  // the setter keeps the reader exactly when nothing changed.
  template <std::size_t N, class Change>
  void expectSetter(ReaderKind<N> const& kind, KivUcdCfg& c, bool changes, Change change) {
    auto before = kind.held(c);
    ASSERT_TRUE(before);
    KivUcdCfg* owner = &c;
    ConfigPtr cfg = c.ucd9012Config();
    auto requests = kind.watched(c);
    change(owner, cfg, requests);
    auto got = kind.is(c, owner, cfg, requests);
    EXPECT_EQ(got, kind.held(c));
    EXPECT_EQ(got != before, changes);
    EXPECT_EQ(kind.watched(c), requests);
    // The new reader is kept for its own arguments.
    EXPECT_EQ(kind.is(c, owner, cfg, requests), got);
    // The next case starts from the controller's own owner and configuration.
    kind.is(c, &c, c.ucd9012Config(), requests);
  }

  template <std::size_t N>
  void expectReuseOnlyForTheSameArguments(ReaderKind<N> const& kind, KivUcdCfg& c) {
    auto bus = c.ucd9012Config()->busDesc()->ovra();
    {
      SCOPED_TRACE("the same arguments");
      expectSetter(kind, c, false, [](auto&, auto&, auto&) {});
    }
    for (std::size_t i = 0; i < N; ++i) {
      SCOPED_TRACE("another request in place " + std::to_string(i));
      expectSetter(kind, c, true, [&](auto&, auto&, auto& r) { r[i] = bus->newRequest(); });
    }
    {
      SCOPED_TRACE("two requests swapped");
      expectSetter(kind, c, true, [](auto&, auto&, auto& r) { std::swap(r[0], r[N - 1]); });
    }
    {
      SCOPED_TRACE("another configuration");
      expectSetter(kind, c, true, [](auto&, auto& cfg, auto&) { cfg = nullptr; });
    }
    {
      SCOPED_TRACE("another owner");
      expectSetter(kind, c, true, [](auto& owner, auto&, auto&) { owner = nullptr; });
    }
  }
};

TEST_F(ReaderReuse, UcdReaderIsKeptOnlyForTheSameArguments) {
  expectReuseOnlyForTheSameArguments(ucdKind, controller("ucd0"));
}

TEST_F(ReaderReuse, PsocReaderIsKeptOnlyForTheSameArguments) {
  expectReuseOnlyForTheSameArguments(psocKind, controller("psoc0"));
}

}  // namespace
}  // namespace RailmarshalTest
