#ifndef KELDRA_PARAM_VARREADER_H
#define KELDRA_PARAM_VARREADER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "param/NewickNode.h"

class VarRead;

// The one process-wide parameter table: name -> value, ordered by byte-wise
// name comparison, owning every value. Reached only through VarRead::GetMap;
// destroyed (with every value still stored) at program exit.
class MapSsToVar : public std::map<std::string, std::unique_ptr<VarRead>> {
 public:
  MapSsToVar() = default;
  MapSsToVar(const MapSsToVar&) = delete;
  MapSsToVar& operator=(const MapSsToVar&) = delete;
  virtual ~MapSsToVar();

  // Destroys every value in name order, then removes the entries.
  void DestroyAll();
};

// One typed value of a parameter file: unset, a boolean, a number (always a
// double), a string, a list of values or a tree literal. A value owns its
// string, its list with every element in it, and its tree.
//
// A typed read succeeds only when the tag matches: a number reads as double,
// int or std::uint64_t (truncated toward zero), and nothing else converts.
// A failed read returns false and leaves its target untouched, so a caller
// may ignore the result and keep its default for an absent or ill-typed key.
class VarRead {
 public:
  enum { VR_NONE = 0, VR_BOOL = 1, VR_NUMBER = 2, VR_STRING = 3, VR_VECTOR = 4, VR_TREE = 5 };
  using List = std::vector<std::unique_ptr<VarRead>>;

  VarRead() = default;  // VR_NONE
  explicit VarRead(bool flag);
  explicit VarRead(double number);
  explicit VarRead(std::string text);
  explicit VarRead(List list);
  explicit VarRead(std::unique_ptr<NewickNode> tree);
  // A C string would otherwise silently become a boolean.
  explicit VarRead(const char*) = delete;
  VarRead(const VarRead&) = delete;
  VarRead& operator=(const VarRead&) = delete;
  // Lists nest without limit in depth; destruction does not recurse.
  virtual ~VarRead();

  // The table, created on first use.
  static MapSsToVar& GetMap();
  // The value stored under `name`, or null. The pointer is borrowed: it dies
  // when the name is stored again or the table is cleared.
  static VarRead* GetVar(const std::string& name);
  // Stores `value` under `name`, destroying any earlier value of that name.
  static void SetVar(const std::string& name, std::unique_ptr<VarRead> value);
  // Destroys every stored value and empties the table.
  static void ClearMap();

  int Type() const { return m_type; }
  // 0 when unset, the element count of a list (a nested list counts once),
  // 1 otherwise.
  unsigned Size() const;
  // Element i as the reading templates see it: element i of a list, the value
  // itself for anything else. Requires i < Size().
  const VarRead& Element(unsigned i) const;

  bool Get(double& out) const;
  // Out of range (or not a number) reads as -2147483648.
  bool Get(int& out) const;
  // Negative numbers wrap modulo 2^64 (-1 gives 18446744073709551615);
  // at or above 2^64 reads as 0, below -2^63 as 2^63.
  bool Get(std::uint64_t& out) const;
  bool Get(bool& out) const;
  bool Get(std::string& out) const;
  // The element list; the value keeps ownership.
  bool Get(const List*& out) const;
  // The root of the tree; the value keeps ownership.
  bool Get(NewickNode*& out) const;

  // Destroys the payload and makes the value unset.
  void Unset();
  // Each replaces the payload; lists and trees are taken over, numbers are
  // stored as double.
  void Set(std::unique_ptr<NewickNode> tree);
  void Set(List list);
  void Set(std::string text);
  void Set(bool flag);
  void Set(std::uint64_t number);
  void Set(int number);
  void Set(double number);
  void Set(const char*) = delete;

  // The typed read of the value stored under `name`; false when absent.
  template <class T>
  static bool Get(const std::string& name, T& out);
  // Empties `out`, then appends every element read as T; at the first element
  // of another type returns false, keeping the elements before it. A single
  // value reads as a list of one.
  template <class T>
  bool GetVector(std::vector<T>& out) const;
  // As above for the value under `name`; false with `out` untouched when absent.
  template <class T>
  static bool GetVector(const std::string& name, std::vector<T>& out);
  // Reads up to n elements of the value under `name` into a[0..]. Returns 0
  // when absent, the index of the first element of another type, or the count
  // read; with `fill`, a full read shorter than n copies a[0] into the rest of
  // the array and returns n.
  template <class T>
  static unsigned GetArray(const std::string& name, T* a, unsigned n, bool fill);

 private:
  int m_type = VR_NONE;
  bool m_flag = false;
  double m_number = 0.0;
  std::string m_text;
  List m_list;
  std::unique_ptr<NewickNode> m_tree;
};

template <class T>
bool VarRead::Get(const std::string& name, T& out) {
  const VarRead* v = GetVar(name);
  return v != nullptr && v->Get(out);
}

template <class T>
bool VarRead::GetVector(std::vector<T>& out) const {
  out.clear();
  const unsigned size = Size();
  for (unsigned i = 0; i < size; ++i) {
    T item{};
    if (!Element(i).Get(item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

template <class T>
bool VarRead::GetVector(const std::string& name, std::vector<T>& out) {
  const VarRead* v = GetVar(name);
  return v != nullptr && v->GetVector(out);
}

template <class T>
unsigned VarRead::GetArray(const std::string& name, T* a, unsigned n, bool fill) {
  const VarRead* v = GetVar(name);
  if (v == nullptr) return 0;
  const unsigned m = v->Size() < n ? v->Size() : n;
  for (unsigned i = 0; i < m; ++i)
    if (!v->Element(i).Get(a[i])) return i;
  if (!fill || m >= n) return m;
  for (unsigned i = m; i < n; ++i) a[i] = a[0];
  return n;
}

#endif
