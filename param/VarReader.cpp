/*
 * Stores parsed parameter values as tagged variants in a global name table. A VarRead holds a
 * bool, a number, a string, a list of owned VarReads or a tree, chosen by m_type. Each Get
 * overload succeeds only when the tag matches, and each Set first calls Unset, so only one payload
 * survives. The function-local static table in GetMap owns every value; SetVar replaces any
 * earlier value of a name, and ClearMap destroys them all.
 */
#include "param/VarReader.h"

#include <utility>

MapSsToVar::~MapSsToVar() { DestroyAll(); }

void MapSsToVar::DestroyAll() {
  for (auto& entry : *this) entry.second.reset();
  clear();
}

VarRead::VarRead(bool flag) : m_type(VR_BOOL), m_flag(flag) {}
VarRead::VarRead(double number) : m_type(VR_NUMBER), m_number(number) {}
VarRead::VarRead(std::string text) : m_type(VR_STRING), m_text(std::move(text)) {}
VarRead::VarRead(List list) : m_type(VR_VECTOR), m_list(std::move(list)) {}
VarRead::VarRead(std::unique_ptr<NewickNode> tree)
    : m_type(VR_TREE), m_tree(std::move(tree)) {}

VarRead::~VarRead() { Unset(); }

MapSsToVar& VarRead::GetMap() {
  static MapSsToVar table;
  return table;
}

VarRead* VarRead::GetVar(const std::string& name) {
  MapSsToVar& table = GetMap();
  const auto it = table.find(name);
  return it == table.end() ? nullptr : it->second.get();
}

void VarRead::SetVar(const std::string& name, std::unique_ptr<VarRead> value) {
  // operator[] either inserts a new entry or overwrites the old one, which frees the previous
  // value.
  GetMap()[name] = std::move(value);
}

void VarRead::ClearMap() { GetMap().DestroyAll(); }

unsigned VarRead::Size() const {
  switch (m_type) {
    case VR_NONE:
      return 0;
    case VR_VECTOR:
      return static_cast<unsigned>(m_list.size());
    default:
      return 1;
  }
}

const VarRead& VarRead::Element(unsigned i) const {
  // A value that is not a list counts as a one-element list, so Element(0) returns the value
  // itself; i must be below Size().
  return m_type == VR_VECTOR ? *m_list[i] : *this;
}

bool VarRead::Get(double& out) const {
  if (m_type != VR_NUMBER) return false;
  out = m_number;
  return true;
}

bool VarRead::Get(int& out) const {
  if (m_type != VR_NUMBER) return false;
  // Every double strictly between these bounds truncates into int's range.
  if (m_number > -2147483649.0 && m_number < 2147483648.0)
    out = static_cast<int>(m_number);
  else
    out = -2147483647 - 1;  // what the x86-64 conversion yields
  return true;
}

bool VarRead::Get(std::uint64_t& out) const {
  if (m_type != VR_NUMBER) return false;
  constexpr double kTwo63 = 9223372036854775808.0;
  constexpr double kTwo64 = 18446744073709551616.0;
  const double d = m_number;
  // For example, 2^63 + 2048 takes the direct branch, while -1.0 takes the signed branch and wraps
  // to 2^64 - 1.
  if (d >= kTwo64)
    out = 0;  // infinity included
  else if (d >= kTwo63)
    out = static_cast<std::uint64_t>(d);
  else if (d >= -kTwo63)
    // Truncate as a signed value, then wrap modulo 2^64 (well defined).
    out = static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
  else
    out = std::uint64_t{1} << 63;  // below -2^63, as on x86-64
  return true;
}

bool VarRead::Get(bool& out) const {
  if (m_type != VR_BOOL) return false;
  out = m_flag;
  return true;
}

bool VarRead::Get(std::string& out) const {
  if (m_type != VR_STRING) return false;
  out = m_text;
  return true;
}

bool VarRead::Get(const List*& out) const {
  if (m_type != VR_VECTOR) return false;
  out = &m_list;
  return true;
}

bool VarRead::Get(NewickNode*& out) const {
  if (m_type != VR_TREE) return false;
  out = m_tree.get();
  return true;
}

void VarRead::Unset() {
  // Nested lists are flattened into one work list before they die, so the
  // depth of nesting never reaches the call stack.
  List pending = std::move(m_list);
  // A moved-from vector is left in an unspecified state, so clear() makes it definitely empty.
  m_list.clear();
  while (!pending.empty()) {
    std::unique_ptr<VarRead> item = std::move(pending.back());
    pending.pop_back();
    // Only the inner elements are taken over. Each item then dies holding only null pointers, and
    // item itself may be null, so its own Unset finds nothing to descend into.
    if (item && item->m_type == VR_VECTOR)
      for (auto& inner : item->m_list) pending.push_back(std::move(inner));
  }
  m_tree.reset();
  m_text.clear();
  m_text.shrink_to_fit();
  m_flag = false;
  m_number = 0.0;
  m_type = VR_NONE;
}

void VarRead::Set(std::unique_ptr<NewickNode> tree) {
  Unset();
  m_tree = std::move(tree);
  m_type = VR_TREE;
}

void VarRead::Set(List list) {
  Unset();
  m_list = std::move(list);
  m_type = VR_VECTOR;
}

void VarRead::Set(std::string text) {
  Unset();
  m_text = std::move(text);
  m_type = VR_STRING;
}

void VarRead::Set(bool flag) {
  Unset();
  m_flag = flag;
  m_type = VR_BOOL;
}

// Numbers are stored as doubles, so a value above 2^53 rounds; for example, 2^53 + 1 becomes 2^53.
void VarRead::Set(std::uint64_t number) { Set(static_cast<double>(number)); }

void VarRead::Set(int number) { Set(static_cast<double>(number)); }

void VarRead::Set(double number) {
  Unset();
  m_number = number;
  m_type = VR_NUMBER;
}
