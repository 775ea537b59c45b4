#ifndef KELDRA_TESTS_PARAM_PARSEHELPER_H
#define KELDRA_TESTS_PARAM_PARSEHELPER_H

// Helpers for the parameter-language tests: parse a text from a temporary
// file, print the value store in a compact form, and run tables of cases.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "AllocationLimit.h"
#include "param/NewickNode.h"
#include "param/VarReader.h"
#include "param/lexerScan.h"

namespace paramtest {

// A temporary file name of this process (test processes may run side by side).
inline std::string TempPath(const std::string& stem) {
  return testing::TempDir() + stem + "_" + std::to_string(getpid()) + ".kld";
}

// The file every ParseText call writes; error messages name it.
inline std::string TextPath() { return TempPath("keldra_param"); }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ParseResult {
  bool ok;
  std::string err;  // everything written on the error stream
};

// Empties the store, parses `bytes` from a file and captures the error stream.
// During the parse, allocations of more than `maxAllocation` bytes fail.
inline ParseResult ParseText(const std::string& bytes, std::size_t maxAllocation = SIZE_MAX) {
  VarRead::ClearMap();
  WriteFile(TextPath(), bytes);
  testing::internal::CaptureStderr();
  bool ok;
  {
    const AllocationLimit limit(maxAllocation);
    ok = Parse(TextPath().c_str());
  }
  std::string err = testing::internal::GetCapturedStderr();
  std::remove(TextPath().c_str());
  return {ok, err};
}

// The error line of a syntax error in the file of ParseText.
inline std::string Alert(const std::string& message, int line, const std::string& token) {
  return "ALERT: " + message + " in " + TextPath() + " at line " + std::to_string(line) +
         ": \"" + token + "\".\n";
}

// The expected-token list at the start of a statement.
inline constexpr char kStart[] = ", expecting $end or ID or END";

// A tree as name, ":length" when not 0, and its child chain in brackets, in
// chain order (the reverse of the text): (a,b)c:0.5 prints as c:0.5[b a].
inline std::string Describe(const NewickNode& node) {
  std::ostringstream out;
  out << node.name;
  if (node.length != 0.0) out << ':' << node.length;
  if (node.child) {
    out << '[';
    for (const NewickNode* c = node.child.get(); c != nullptr; c = c->sibling.get())
      out << (c == node.child.get() ? "" : " ") << Describe(*c);
    out << ']';
  }
  return out.str();
}

// A value: numbers as %g, booleans as true/false, strings in double quotes,
// lists in braces, trees as above prefixed by T.
inline std::string Describe(const VarRead& v) {
  double number;
  bool flag;
  std::string text;
  const VarRead::List* list;
  NewickNode* tree;
  if (v.Get(number)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", number);
    return buf;
  }
  if (v.Get(flag)) return flag ? "true" : "false";
  if (v.Get(text)) return '"' + text + '"';
  if (v.Get(list)) {
    std::string out = "{";
    for (const auto& item : *list) out += (out.size() > 1 ? " " : "") + Describe(*item);
    return out + "}";
  }
  if (v.Get(tree)) return "T" + Describe(*tree);
  return "<none>";
}

// The whole store as name=value; entries in name order.
inline std::string DescribeStore() {
  std::string out;
  for (const auto& entry : VarRead::GetMap()) out += entry.first + "=" + Describe(*entry.second) + ";";
  return out;
}

// One parameter text, the store it leaves and the error stream (empty for a
// clean parse).
struct Case {
  std::string text;
  const char* store;  // DescribeStore() afterwards
  std::string err;
};

inline void RunTable(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::PrintToString(c.text));
    const auto result = ParseText(c.text);
    EXPECT_EQ(result.ok, c.err.empty());
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(DescribeStore(), c.store);
  }
}

}  // namespace paramtest

#endif
