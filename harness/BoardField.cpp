#include "BoardField.h"

namespace RailmarshalTest::BoardReading {

namespace {

class ValueNames : public Kiv::AttrVisitor {
 public:
  void value(char const* attr, std::string const&, Kiv::TextKind) override { names.insert(attr); }
  void reference(char const*, Kiv::Entity const*) override {}
  void element(char const*, std::string const&, Kiv::Entity const*) override {}
  void elementValue(char const*, std::string const&, std::string const&, Kiv::TextKind) override {}
  std::set<std::string> names;
};

}  // namespace

std::set<std::string> valueAttributes(Kiv::Entity const& e) {
  ValueNames v;
  e.kivVisit(v);
  return v.names;
}

}  // namespace RailmarshalTest::BoardReading
