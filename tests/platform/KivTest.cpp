/*
 * Exercises the Kiv base library: entities with generated attributes, the reactors that watch
 * them, counted pointers, the node pool, and the checked array and assertion helpers. In the
 * entity and reactor tests a setter on a Widget or Gadget calls back into a bound reactor, which
 * appends a word to Owner::calls; comparing that list checks which callbacks ran, how often and in
 * what order. The pointer tests use SelfSharing, which reports its own destruction through a flag.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Kiv/Collections.h"
#include "Kiv/Entity.h"
#include "Kiv/Pool.h"
#include "Kiv/Reactor.h"

namespace {

class Child : public Kiv::Entity {
#define CHILD_ATTRS(X) X(VALUE, Kiv::U8, level, Level, 0)
  KIV_ENTITY(Child, Kiv::Entity, "Test::Child", CHILD_ATTRS)
 public:
  explicit Child(Kiv::Name const& n) : Kiv::Entity(n) {}
};

class Widget : public Kiv::Entity {
// Each row gives the kind, the type, the reader's name, the stem of the setter and the default;
// (VALUE, bool, ready, Ready, false) yields ready() and readyIs(). For COLL and VCOLL the last
// column is the key type instead.
#define WIDGET_ATTRS(X)                   \
  X(VALUE, bool, ready, Ready, false)     \
  X(VALUE, double, limit, Limit, -1.5)    \
  X(PTR, Child, favourite, Favourite, 0)  \
  X(COLL, Child, child, Child, Kiv::Name) \
  X(VCOLL, Kiv::U16, code, Code, Kiv::U8)
  KIV_ENTITY(Widget, Kiv::Entity, "Test::Widget", WIDGET_ATTRS)
 public:
  explicit Widget(Kiv::Name const& n) : Kiv::Entity(n) {}
};
// Makes the type available to entityFactory under "Test::Widget", which ValuesReadAndWriteAsText
// relies on.
KIV_REGISTER_ENTITY(Widget);

struct Owner {
  std::vector<std::string> calls;
  void handleReady() { calls.push_back("ready"); }
};

// A reactor as the system writes them: callbacks forward to the owner.
class KivWidget : public Kiv::Reactor<Widget::NotifieeConst, Owner> {
 public:
  using Reactor::Reactor;
  void onReady() override {
    // live() is checked in each change callback, so a reactor marked as a zombie no longer reaches
    // its owner.
    if (live()) owner()->handleReady();
  }
  void onChild(Kiv::Name n) override {
    if (live()) owner()->calls.push_back("child " + n);
  }
  void onCode(Kiv::U8 k) override {
    if (live()) owner()->calls.push_back("code " + std::to_string(k));
  }

 protected:
  // There is no live() check here, so binding a reactor already marked as a zombie still records
  // "bound"; KeptReactorTakesOwnerZombieMark expects that.
  void onBind() override { owner()->calls.push_back("bound"); }
};

TEST(Entity, SettersNotifyOnlyOnChange) {
  auto w = Kiv::make<Widget>("w");
  Owner o;
  auto r = Kiv::makeReactor<KivWidget>(w, &o);
  w->readyIs(true);
  // The value is already true, so this set is silent and three sets give two callbacks.
  w->readyIs(true);
  w->readyIs(false);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"ready", "ready"}));
  EXPECT_EQ(w->limit(), -1.5);
}

TEST(Entity, CollectionsNotifyPerElementAndRefuseNull) {
  auto w = Kiv::make<Widget>("w");
  Owner o;
  auto r = Kiv::makeReactor<KivWidget>(w, &o);
  auto c = w->newChild("a");
  EXPECT_EQ(w->child("a"), c);
  EXPECT_EQ(w->child("b"), nullptr);
  w->childIs("a", c);  // unchanged: no callback
  EXPECT_THROW(w->childIs("b", Kiv::Ptr<Child>()), Kiv::RangeException);
  // childDel returns the removed child and notifies. The second call finds nothing, returns null
  // and stays silent, so with newChild there are two callbacks in all; the refused null adds none.
  EXPECT_EQ(w->childDel("a"), c);
  EXPECT_EQ(w->childDel("a"), nullptr);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"child a", "child a"}));
  w->codeIs(3, 7);
  EXPECT_TRUE(w->codeHas(3));
  EXPECT_EQ(w->code(3), 7);
}

// Emptying a collection names each removed key in its callback (the key must
// outlive the element it belonged to).
TEST(Entity, DelAllNotifiesEveryRemovedKey) {
  auto w = Kiv::make<Widget>("w");
  Owner o;
  auto r = Kiv::makeReactor<KivWidget>(w, &o);
  w->newChild("a");
  w->newChild("b");
  w->codeIs(1, 10);
  w->codeIs(2, 20);
  // Drops the four callbacks of the insertions so that the removals are compared alone.
  o.calls.clear();
  w->childDelAll();
  w->codeDelAll();
  EXPECT_EQ(o.calls, (std::vector<std::string>{"child a", "child b", "code 1", "code 2"}));
  EXPECT_EQ(w->childSize(), 0u);
  EXPECT_EQ(w->codeSize(), 0u);
}

TEST(Entity, ValuesReadAndWriteAsText) {
  auto w = Kiv::make<Widget>("w");
  EXPECT_TRUE(w->kivValueIs("limit", "2.25"));
  EXPECT_TRUE(w->kivValueIs("ready", "true"));
  // Text that does not parse and a name that does not exist both return false without throwing,
  // and limit keeps the 2.25 set before.
  EXPECT_FALSE(w->kivValueIs("limit", "x"));
  EXPECT_FALSE(w->kivValueIs("nosuch", "1"));
  EXPECT_EQ(w->limit(), 2.25);
  EXPECT_TRUE(w->ready());
  auto made = Kiv::entityFactory("Test::Widget")(Kiv::Name("m"));
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->kivTypeName(), "Test::Widget");
  // An unknown type name gives a null factory, so callers must test it before calling it.
  EXPECT_EQ(Kiv::entityFactory("Test::Nothing"), nullptr);
}

TEST(Reactor, ConstructionBindsWithoutHandlerRebindRunsItOnce) {
  auto a = Kiv::make<Widget>("a");
  auto b = Kiv::make<Widget>("b");
  Owner o;
  auto r = Kiv::makeReactor<KivWidget>(a, &o);
  EXPECT_TRUE(o.calls.empty());
  // Binding again to the entity already watched counts as no change and runs no handler.
  r->notifierIs(a);
  EXPECT_TRUE(o.calls.empty());
  r->notifierIs(b);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"bound"}));
  a->readyIs(true);  // no longer watched
  b->readyIs(true);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"bound", "ready"}));
  r->notifierIs(Kiv::Ptr<Widget>());  // unbinding runs nothing
  EXPECT_EQ(o.calls.size(), 2u);
}

// A reactor is made switched off: it hears nothing until its owner switches it on.
TEST(Reactor, NotificationsOffAndBackOn) {
  auto w = Kiv::make<Widget>("w");
  Owner o;
  // make leaves the reactor switched off, where makeReactor in the other tests hands back one that
  // already listens.
  auto r = Kiv::make<KivWidget>(w, &o);
  w->readyIs(true);
  EXPECT_TRUE(o.calls.empty());
  // Switching on does not replay what was missed: the change to true above never reaches the list.
  r->hasNotificationActiveIs(true);
  w->readyIs(false);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"ready"}));
  r->hasNotificationActiveIs(false);
  w->readyIs(true);
  EXPECT_EQ(o.calls.size(), 1u);
  r->hasNotificationActiveIs(true);
  w->readyIs(false);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"ready", "ready"}));
}

TEST(Reactor, ZombieCallsNoHandler) {
  auto w = Kiv::make<Widget>("w");
  Owner o;
  auto r = Kiv::makeReactor<KivWidget>(w, &o);
  // Notifications are on before the mark is set, so the silence that follows comes from the mark
  // alone.
  r->hasNotificationActiveIs(true);
  r->kivDoZombieReactors(true);
  EXPECT_TRUE(r->kivMarkedForDeletion());
  w->readyIs(true);
  EXPECT_TRUE(o.calls.empty());
  // The mark can be taken back, after which the reactor hears new changes but not the one made
  // meanwhile.
  r->kivDoZombieReactors(false);
  w->readyIs(false);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"ready"}));
}

class Gadget : public Widget {
#define GADGET_ATTRS(X) X(VALUE, Kiv::U8, speed, Speed, 0)
  KIV_ENTITY(Gadget, Widget, "Test::Gadget", GADGET_ATTRS)
 public:
  explicit Gadget(Kiv::Name const& n) : Widget(n) {}
};

// Written against Gadget's notifiee type, which also carries the callbacks of Widget, so one
// reactor hears both ready and speed.
class KivGadget : public Kiv::Reactor<Gadget::NotifieeConst, Owner> {
 public:
  using Reactor::Reactor;
  void onReady() override { owner()->calls.push_back("gadget ready"); }
  void onSpeed() override { owner()->calls.push_back("gadget speed"); }
};

// A notifier calls its own and its base type's notifiees turn about: each
// notifiee hears what its type declares, however the calls alternate.
TEST(Reactor, BaseAndDerivedNotifieesHearOnlyTheirTypesChanges) {
  auto g = Kiv::make<Gadget>("g");
  Owner o;
  auto base = Kiv::makeReactor<KivWidget>(g, &o);
  auto derived = Kiv::makeReactor<KivGadget>(g, &o);
  g->readyIs(true);
  g->speedIs(1);
  g->speedIs(2);
  g->readyIs(false);
  // base was bound first and is called first for each ready change. The two speed changes reach
  // derived alone, since Widget declares no speed.
  EXPECT_EQ(o.calls, (std::vector<std::string>{"ready", "gadget ready", "gadget speed", "gadget speed", "ready",
                                               "gadget ready"}));
}

TEST(Reactor, WatchedFollowsEveryRebinding) {
  auto g = Kiv::make<Gadget>("g");
  auto h = Kiv::make<Gadget>("h");
  auto w = Kiv::make<Widget>("w");
  Owner o;
  auto r = Kiv::makeReactor<KivWidget>(g, &o);
  EXPECT_EQ(r->watched().ptr(), g.ptr());
  r->notifierIs(h);  // another of the same type
  EXPECT_EQ(r->watched().ptr(), h.ptr());
  r->notifierIs(w);
  EXPECT_EQ(r->watched().ptr(), w.ptr());
  r->notifierIs(Kiv::Ptr<Widget>());
  EXPECT_EQ(r->watched().ptr(), nullptr);
  auto k = Kiv::makeReactor<KivGadget>(g, &o);
  EXPECT_EQ(k->watched().ptr(), g.ptr());
  // A notifier of the wrong type is not refused with an error: the reactor lets go of g and ends
  // up watching nothing.
  k->notifierIs(w);  // no gadget: not bound
  EXPECT_EQ(k->watched().ptr(), nullptr);
}

TEST(ReactorAttr, BindRebindDropAndDel) {
  auto a = Kiv::make<Widget>("a");
  auto b = Kiv::make<Widget>("b");
  Owner o;
  Kiv::ReactorAttr<KivWidget> attr;
  attr.is(&o, Kiv::Ptr<Widget>(), false);
  EXPECT_FALSE(attr.reactor());
  // Unlike a reactor built by makeReactor, one created through the attribute runs onBind for its
  // first notifier. The last argument of is() is the zombie mark to give it.
  attr.is(&o, a, false);  // new reactor: handler once
  // Holding this pointer keeps the reactor alive after the attribute drops it, so its state can
  // still be examined.
  auto first = attr.reactor();
  attr.is(&o, a, false);  // same: nothing
  attr.is(&o, b, false);  // same reactor re-bound: handler once
  EXPECT_EQ(attr.reactor(), first);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"bound", "bound"}));
  attr.is(&o, Kiv::Ptr<Widget>(), false);  // dropped, made a zombie
  EXPECT_FALSE(attr.reactor());
  EXPECT_TRUE(first->kivMarkedForDeletion());
  // The dropped reactor has lost its owner pointer as well, so a copy kept elsewhere cannot reach
  // an owner that may be gone.
  EXPECT_EQ(first->owner(), nullptr);
  b->readyIs(true);
  EXPECT_EQ(o.calls.size(), 2u);
  attr.is(&o, a, false);
  // del() returns the entity that was watched, or null when there was no reactor.
  EXPECT_EQ(attr.del(), a);
  EXPECT_EQ(attr.del(), nullptr);
}

TEST(ReactorAttr, KeptReactorTakesOwnerZombieMark) {
  auto a = Kiv::make<Widget>("a");
  Owner o;
  Kiv::ReactorAttr<KivWidget> attr;
  attr.is(&o, a, true);
  EXPECT_TRUE(attr.reactor()->kivMarkedForDeletion());
  a->readyIs(true);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"bound"}));
}

// A constructor that hands out a counted pointer to itself must survive it.
class SelfSharing : public Kiv::PtrInterface {
 public:
  explicit SelfSharing(std::vector<Kiv::Ptr<SelfSharing>>* out, bool* destroyed) : destroyed_(destroyed) {
    // When self goes out of scope it gives up one count. If make did not hold a count of its own
    // during construction, that would bring the count to zero and destroy the object inside its
    // own constructor.
    Kiv::Ptr<SelfSharing> self(this);
    if (out) out->push_back(self);
  }
  ~SelfSharing() override { *destroyed_ = true; }

 private:
  // Not owned; the flag must outlive the object, so the tests declare it before the pointers.
  bool* destroyed_;
};

TEST(Ptr, ConstructorMayHandOutThis) {
  bool destroyed = false;
  {
    auto p = Kiv::make<SelfSharing>(nullptr, &destroyed);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(p->kivRefCount(), 1);
  }
  EXPECT_TRUE(destroyed);
  destroyed = false;
  std::vector<Kiv::Ptr<SelfSharing>> kept;
  auto q = Kiv::make<SelfSharing>(&kept, &destroyed);
  // One count is held by q and one by the copy in kept, so clearing either alone leaves the object
  // alive.
  EXPECT_EQ(q->kivRefCount(), 2);
  q = nullptr;
  EXPECT_FALSE(destroyed);
  kept.clear();
  EXPECT_TRUE(destroyed);
}

TEST(Ptr, AssignmentTakesNewBeforeReleasingOld) {
  bool destroyed = false;
  auto p = Kiv::make<SelfSharing>(nullptr, &destroyed);
  auto const& same = p;  // a self-assignment the compiler does not see as one
  // p is the sole owner. Releasing the old object first would take the count from 1 to 0 and
  // destroy the one about to be assigned.
  p = same;
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(p->kivRefCount(), 1);
}

TEST(Ptr, LiveObjectsCountsEveryObjectUntilItGoes) {
  // The count covers the whole process, objects of other tests and singletons included, so it is
  // compared with this starting value and not with zero.
  long before = Kiv::PtrInterface::kivLiveObjects();
  bool destroyed = false;
  auto p = Kiv::make<SelfSharing>(nullptr, &destroyed);
  {
    auto q = Kiv::make<SelfSharing>(nullptr, &destroyed);
    EXPECT_EQ(Kiv::PtrInterface::kivLiveObjects(), before + 2);
  }
  EXPECT_EQ(Kiv::PtrInterface::kivLiveObjects(), before + 1);
  p = nullptr;
  EXPECT_EQ(Kiv::PtrInterface::kivLiveObjects(), before);
}

// Stands for an index type: DynArray's [] takes its value member, while at() is called with a
// plain number.
struct Index {
  Kiv::U8 value;
};

// The node pool gives a freed node out again, the last freed first, and cuts
// fresh nodes side by side from its slabs; a pool that never reused a node
// would grow with every insert of a long run.
struct PoolNode {
  double value;
  void* link;
};

TEST(PoolAllocator, FreedNodesAreHandedOutAgainLastFreedFirst) {
#ifdef KIV_POOL_BYPASS
  GTEST_SKIP() << "the sanitizer build gives every node a heap block of its own";
#endif
  Kiv::PoolAllocator<PoolNode> pool;
  PoolNode* a = pool.allocate(1);
  PoolNode* b = pool.allocate(1);
  EXPECT_EQ(b, a + 1);
  pool.deallocate(a, 1);
  EXPECT_EQ(pool.allocate(1), a);
  // b is freed before a, so a is the last freed and comes out first, then b.
  pool.deallocate(b, 1);
  pool.deallocate(a, 1);
  EXPECT_EQ(pool.allocate(1), a);
  EXPECT_EQ(pool.allocate(1), b);
  // Several slabs' worth: no node is handed out twice while in use.
  std::set<PoolNode*> live{a, b};
  // insert() reports false for an address already in the set, which would mean a node given out
  // twice.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(live.insert(pool.allocate(1)).second) << i;
  for (auto* p : live) pool.deallocate(p, 1);
}

TEST(DynArray, RefusesIndexBeyondCapacity) {
  Kiv::DynArray<Kiv::U8, 9> a;
  a[Index{8}] = 5;
  EXPECT_EQ(a.at(8), 5);
  // With a capacity of 9 the valid indices are 0 to 8, so 9 is the first one refused.
  EXPECT_THROW(a[Index{9}], Kiv::RangeException);
}

TEST(RangeException, BoundsText) {
  try {
    Kiv::throwBoundsError("FaultsArrayIndex", "value");
    FAIL();
  } catch (Kiv::RangeException const& e) {
    // The first argument appears three times in the text, with ::value, ::min and ::max; the
    // second names the member compared.
    EXPECT_STREQ(e.what(), "FaultsArrayIndex::value < FaultsArrayIndex::min or > FaultsArrayIndex::max not allowed");
  }
}

TEST(Assertion, NamesFileLineAndFunction) {
  // The last argument is a regular expression, hence the escaped plus signs. The line number is
  // matched as digits only, so this test may move, but renaming the source file breaks it.
  // TestBody is the function GoogleTest generates around the body.
  EXPECT_DEATH(KIV_ASSERT(1 + 1 == 3), "assertion failed: 1 \\+ 1 == 3 at .*KivTest.cpp:[0-9]+ in .*TestBody");
}

}  // namespace
