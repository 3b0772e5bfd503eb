/*
 * Collects one reload cause per controller and settles on a single final cause once the number of
 * entries equals the number of configured controllers. Changes to the list lead to
 * handleReloadCauseList, which picks the candidate and passes it to reloadCauseStringIs, and that
 * triggers publication. The decision is taken once: a final cause other than 0 stops later
 * evaluations. The origin therefore has to be set before the entry that completes the list. The
 * file also converts list keys and values to and from a text form, in which the writers and the
 * parser must agree on type names and quoting.
 */
#include "Railmarshal/ReloadCausePublisher.h"

#include <functional>
#include <sstream>

#include "Railmarshal/Lookup.h"
#include "Railmarshal/RailmarshalFace.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

using It = Kiv::String8::const_iterator;

// These names have to equal what ValueTextReader::fullName builds, or text written by valueToStrep
// could not be read back.
constexpr char kKeyType[] = "Hardware::Ucd9012::Railmarshal::ReloadCauseListKey";
constexpr char kValueType[] = "Hardware::Ucd9012::Railmarshal::ReloadTypeAndInfo";

// Puts a backslash before quotes and backslashes, which readQuoted undoes: it's becomes 'it\'s'.
std::string quoted(std::string const& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Reads "Value('<type>', ** {'attr': value, ...})", handing each attribute's
// name to `attr`, which reads the value at the iterator.
class ValueTextReader {
 public:
  // Holds the caller's iterator by reference, so after a successful read it stands just behind the
  // closing parenthesis. After an exception it stays where parsing stopped.
  ValueTextReader(It& it, It end, std::string type) : it_(it), end_(end), type_(std::move(type)) {}

  // The callback must consume exactly one value and return true, or return false for an unknown
  // name. Attributes may come in any order, a repeated one overwrites the earlier value, and a
  // missing one leaves the member as it was. An empty {} is accepted, but a comma must be followed
  // by another attribute.
  void read(std::function<bool(std::string const&)> const& attr) {
    expectWord("Value");
    expect('(');
    if (readQuoted() != fullName()) throw Kiv::RangeException("not a value of type " + type_);
    expect(',');
    expect('*');
    expect('*');
    expect('{');
    skipBlanks();
    if (peek() == '}') {
      finish();
      return;
    }
    for (;;) {
      std::string name = readQuoted();
      expect(':');
      skipBlanks();
      if (!attr(name)) throw Kiv::RangeException(type_ + " has no such attribute: " + name);
      skipBlanks();
      if (peek() == ',') {
        ++it_;
        continue;
      }
      finish();
      return;
    }
  }

  std::string readQuoted() {
    skipBlanks();
    if (peek() != '\'') premature();
    ++it_;
    std::string out;
    while (it_ != end_ && *it_ != '\'') {
      // A backslash is dropped and the character after it taken literally, so an escaped quote
      // does not end the string.
      if (*it_ == '\\' && std::next(it_) != end_) ++it_;
      out += *it_++;
    }
    if (it_ == end_) premature();
    ++it_;
    return out;
  }

  // A bare token up to the next separator (enumeration names).
  std::string readToken() {
    skipBlanks();
    std::string out;
    while (it_ != end_ && *it_ != ',' && *it_ != '}' && *it_ != ' ') out += *it_++;
    if (it_ == end_) premature();
    return out;
  }

  It& it() { return it_; }
  It end() const { return end_; }

 private:
  std::string fullName() const { return std::string("Hardware::Ucd9012::Railmarshal::") + type_; }
  [[noreturn]] void premature() { throw Kiv::RangeException("premature end of value type " + type_); }
  char peek() {
    if (it_ == end_) premature();
    return *it_;
  }
  void skipBlanks() {
    while (it_ != end_ && (*it_ == ' ' || *it_ == '\t')) ++it_;
  }
  void expect(char c) {
    skipBlanks();
    if (peek() != c) throw Kiv::RangeException(std::string("expected '") + c + "' in value type " + type_);
    ++it_;
  }
  void expectWord(char const* w) {
    // Blanks are skipped only before the word, so its letters must be adjacent.
    for (skipBlanks(); *w; ++w) {
      if (peek() != *w) throw Kiv::RangeException("expected Value in value type " + type_);
      ++it_;
    }
  }
  void finish() {
    expect('}');
    expect(')');
  }

  It& it_;
  It end_;
  std::string type_;
};

}  // namespace

ReloadCauseListKey::ReloadCauseListKey(It& it, It end) {
  ValueTextReader r(it, end, "ReloadCauseListKey");
  r.read([&](std::string const& attr) {
    if (attr == "sortKey")
      sortKey = Kiv::readUnsigned<Kiv::U32>(r.it(), r.end(), "sortKey");
    else if (attr == "name")
      name = r.readQuoted();
    else
      return false;
    return true;
  });
}

ReloadTypeAndInfo::ReloadTypeAndInfo(It& it, It end) {
  ValueTextReader r(it, end, "ReloadTypeAndInfo");
  r.read([&](std::string const& attr) {
    if (attr == "reloadType") {
      std::string token = r.readToken();
      if (!Kiv::fromText(token, reloadType))
        throw Kiv::RangeException("reloadType: no such ReloadCauses value: " + token);
    } else if (attr == "info") {
      info = r.readQuoted();
    } else {
      return false;
    }
    return true;
  });
}

Kiv::String8 valueToStrep(ReloadCauseListKey const& k) {
  return Kiv::String8(std::string("Value('") + kKeyType + "', ** {'sortKey': " + std::to_string(k.sortKey) +
                      ", 'name': " + quoted(k.name) + "})");
}

Kiv::String8 valueToStrep(ReloadTypeAndInfo const& v) {
  return Kiv::String8(std::string("Value('") + kValueType + "', ** {'reloadType': " + stringValue(v.reloadType) +
                      ", 'info': " + quoted(v.info) + "})");
}

std::ostream& operator<<(std::ostream& os, ReloadCauseListKey const& k) { return os << valueToStrep(k); }
std::ostream& operator<<(std::ostream& os, ReloadTypeAndInfo const& v) { return os << valueToStrep(v); }

Kiv::Ptr<ReloadCausePublisher> ReloadCausePublisher::ReloadCausePublisherIs(RailmarshalFace* sm) {
  auto p = Kiv::make<ReloadCausePublisher>(sm);
  p->hasNotificationActiveIs(true);
  return p;
}

ReloadCausePublisher::~ReloadCausePublisher() { kivDoZombieReactors(true); }

ReloadTypeAndInfo ReloadCausePublisher::reloadCauseList(ReloadCauseListKey const& k) const {
  return valueAt(reloadCauseList_, k);
}

// Storing an equal value again changes nothing and does not trigger another evaluation.
void ReloadCausePublisher::reloadCauseListIs(ReloadCauseListKey const& k, ReloadTypeAndInfo const& v) {
  auto it = reloadCauseList_.find(k);
  if (it != reloadCauseList_.end()) {
    if (it->second == v) return;
    it->second = v;
  } else {
    newReloadCauseList(k, v);
  }
  handleReloadCauseList();
}

ReloadCausePublisher::ReloadCauseList::iterator ReloadCausePublisher::newReloadCauseList(ReloadCauseListKey const& k,
                                                                                         ReloadTypeAndInfo const& v) {
  return reloadCauseList_.insert_or_assign(k, v).first;
}

ReloadTypeAndInfo ReloadCausePublisher::reloadCauseListDel(ReloadCauseListKey const& k) {
  return reloadCauseListDel(reloadCauseList_.find(k));
}

// The value is copied before the erase destroys it. The evaluation runs after the erase, so it
// sees the reduced size. An end iterator, as from a key that is not found, yields a default value
// and triggers nothing.
ReloadTypeAndInfo ReloadCausePublisher::reloadCauseListDel(ReloadCauseList::iterator it) {
  if (it == reloadCauseList_.end()) return {};
  ReloadTypeAndInfo old = it->second;
  reloadCauseList_.erase(it);
  handleReloadCauseList();
  return old;
}

void ReloadCausePublisher::reloadCauseListDelAll() {
  while (!reloadCauseList_.empty()) reloadCauseListDel(reloadCauseList_.begin());
}

// The member is stored before publishing because publishReloadCauseToKorvel reads it to choose its
// row.
void ReloadCausePublisher::reloadCauseStringIs(ReloadCauses value) {
  if (value == reloadCauseString_) return;
  reloadCauseString_ = value;
  publishReloadCauseToKorvel();
}

// With three controllers configured, the first two entries return at the size check and the third
// brings the decision. The entry named by the origin is preferred. If there is none, or its type
// is 1, the first entry with another type wins. If all have type 1, that is the result: it
// publishes nothing but still closes the decision.
void ReloadCausePublisher::handleReloadCauseList() {
  RM_TRACE(6, "handleReloadCauseList");
  if (reloadCauseString_ != ReloadCauses(0)) {
    RM_TRACE(5, "reloadCause already published.");
    return;
  }
  auto cfg = railmarshalStateMachine_ ? railmarshalStateMachine_->cfg() : Kiv::Ptr<Config>();
  auto configured = static_cast<Kiv::U8>(cfg ? cfg->controller().size() : 0);
  RM_TRACE(5, "Check if all the reload causes have been published here.");
  if (reloadCauseList_.size() != configured) return;
  RM_TRACE(5, "Trying to find the final reload cause");
  ReloadTypeAndInfo candidate(ReloadCauses(1), "");
  if (!reloadOrigin_.empty()) {
    // The origin can also be a cause's name instead of a location, as reportFirstEntry may set it.
    // If no key has that name, the search below decides.
    RM_TRACE(5, "reloadOrigin is " << reloadOrigin_);
    for (auto const& [k, v] : reloadCauseList_)
      if (k.name == reloadOrigin_) {
        candidate = v;
        break;
      }
  }
  if (candidate.reloadType == ReloadCauses(1)) {
    RM_TRACE(5, "Finding first reload cause");
    for (auto const& [k, v] : reloadCauseList_)
      if (v.reloadType != ReloadCauses(1)) {
        candidate = v;
        break;
      }
  }
  RM_TRACE(5, "Final Reload Type: " << stringValue(candidate.reloadType));
  RM_TRACE(5, "Final Reload Info: " << candidate.info);
  // The info must be in place first, because the next call publishes at once and may put it into
  // the description.
  reloadInfoIs(candidate.info);
  reloadCauseStringIs(candidate.reloadType);
}

}  // namespace Hardware::Ucd9012::Railmarshal
