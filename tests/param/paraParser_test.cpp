// The grammar: what each statement stores, and the exact error line.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ParseHelper.h"

namespace {

using paramtest::Alert;
using paramtest::Case;
using paramtest::DescribeStore;
using paramtest::kStart;
using paramtest::ParseText;
using paramtest::RunTable;

// Trees print in child-chain order, the reverse of the text (see Describe).
const Case kCases[] = {
    {"", "", ""},
    {"x = 1; y = \"s\"; z = false", "x=1;y=\"s\";z=false;", ""},
    {"x = 1\nx = 2", "x=2;", ""},
    {"x = 1\nx = \"one\"", "x=\"one\";", ""},
    {"x = (a,b)c:0.5;", "x=Tc:0.5[b a];", ""},
    {"x = (a:1,b:2.5)", "x=T(a,b)[b:2.5 a:1];", ""},
    {"x = (a,b)", "x=T(a,b)[b a];", ""},
    {"x = (b,a)", "x=T(a,b)[a b];", ""},
    {"x = ((b,a),c)", "x=T((a,b),c)[c (a,b)[a b]];", ""},
    // A label after a group names the group, unless a comma stands between.
    {"x = ((b,a)c)", "x=T(c)[c[a b]];", ""},
    {"x = ((b,a) , c)", "x=T((a,b),c)[c (a,b)[a b]];", ""},
    {"x = (((a)),b)", "x=T(((a)),b)[b ((a))[(a)[a]]];", ""},
    {"x = ((a), (b) (c))", "x=T((a),(b),(c))[(c)[c] (b)[b] (a)[a]];", ""},
    {"x = ((a),,)", "x=T((a))[(a)[a]];", ""},
    {"x = (a),b", "x=Tb[a];", ""},
    // Before a length a comma is a blank, also after a group.
    {"Tree = ((a:0.1),:0.2);", "Tree=T((a))[(a):0.2[a:0.1]];", ""},
    {"x = ((a),:1)", "x=T((a))[(a):1[a]];", ""},
    {"x = ((a) , ,\n[c] :1 , b)", "x=T((a),b)[b (a):1[a]];", ""},
    {"x = ((a),:1 (b))", "x=T((a),(b))[(b)[b] (a):1[a]];", ""},
    {"x = (a),:1", "x=T(a):1[a];", ""},
    {"x = ((a),\n:1:2)", "",
     Alert("parse error, unexpected LENGTH, expecting LABEL or '(' or ')'", 2, ":2")},
    {"x = ((a)\n, ;", "", Alert("parse error, unexpected $end, expecting LABEL or '(' or ')'", 2, "")},
    {"x = (B,a)", "x=T(B,a)[a B];", ""},
    {"x = ((a,b)q,c)", "x=T(c,q)[c q[b a]];", ""},
    {"x = (a,a)", "x=T(a,a)[a a];", ""},
    {"x = (a)\"\"", "x=T[a];", ""},
    {"x = (\"\")", "x=T()[];", ""},
    {"x = (a,)", "x=T(a)[a];", ""},
    {"x = (a b c)", "x=T(a,b,c)[c b a];", ""},
    {"x = ((a)b)c:2", "x=Tc:2[b[a]];", ""},
    {"x = (a)b:-1e1", "x=Tb:-10[a];", ""},
    {"x = {1 {2 3} true (a,b);}", "x={1 {2 3} true T(a,b)[b a]};", ""},
    {"T = { (a,b); (c,d); }", "T={T(a,b)[b a] T(c,d)[d c]};", ""},
    {"x = {\"a\" {{1}}, -2}", "x={\"a\" {{1}} -2};", ""},
    // Errors: the statements before stay stored.
    {"x = {}", "", Alert("parse error, unexpected '}'", 1, "}")},
    {"x = ()", "", Alert("parse error, unexpected ')', expecting LABEL or '('", 1, ")")},
    {"x = (:1)", "", Alert("parse error, unexpected LENGTH, expecting LABEL or '('", 1, ":1")},
    {"x = (a", "", Alert("parse error, unexpected $end, expecting LABEL or '(' or ')'", 1, "")},
    {"x = (a\n", "", Alert("parse error, unexpected $end, expecting LABEL or '(' or ')'", 2, "")},
    {"x = (a:1 :2)", "",
     Alert("parse error, unexpected LENGTH, expecting LABEL or '(' or ')'", 1, ":2")},
    {"x =", "", Alert("parse error, unexpected $end", 1, "")},
    {"x = 1\ny = {1 2\n", "x=1;", Alert("parse error, unexpected $end", 3, "")},
    {"x 1", "", Alert("parse error, unexpected NUM, expecting '='", 1, "1")},
    {"= 1", "", Alert(std::string("parse error, unexpected '='") + kStart, 1, "=")},
    {"x = TRUE", "", Alert("parse error, unexpected ID", 1, "TRUE")},
    {"x = = 1", "", Alert("parse error, unexpected '='", 1, "=")},
    {"x = 1 2", "x=1;", Alert(std::string("parse error, unexpected NUM") + kStart, 1, "2")},
    {"x = 1 ?", "x=1;", Alert(std::string("parse error, unexpected UNKNOWN") + kStart, 1, "?")},
    {"x = 1\n\n?", "x=1;", Alert(std::string("parse error, unexpected UNKNOWN") + kStart, 3, "?")},
    // Tree mode is still on after a tree without ";": y labels the root.
    {"x = (a,b) y = 2", "x=Ty[b a];",
     Alert(std::string("parse error, unexpected LABEL") + kStart, 1, "=")},
    {"x = (a)(b)", "x=T(a)[a];", Alert(std::string("parse error, unexpected '('") + kStart, 1, "(")},
    {"x = (a):1:2", "x=T(a):1[a];",
     Alert(std::string("parse error, unexpected LENGTH") + kStart, 1, ":2")},
    {"x = (a)q:1 :2", "x=Tq:1[a];", Alert(std::string("parse error, unexpected LENGTH") + kStart, 1, ":2")},
    // "}" is a label character in a tree, so a list of trees needs ";".
    {"T = { (a,b) }", "", Alert("parse error, unexpected $end", 1, "")},
    {"x = \"abc", "", Alert("parse error, unexpected UNKNOWN", 1, "\"")},
    {"x = 1 \"ab c\"", "x=1;",
     Alert(std::string("parse error, unexpected STRING") + kStart, 1, "\"ab c")},
};

TEST(ParaParser, StatementsTable) { RunTable(kCases, std::size(kCases)); }

// The quoted label keeps its comma, parentheses, colon and semicolon as plain text, and the
// trailing "" gives the root an empty name. Children hang in reverse text order, so root->child is
// f, the last label written, and its sibling is the quoted one.
TEST(ParaParser, QuotedLabelsHoldAnyTextButQuotesAndLineEnds) {
  ASSERT_TRUE(ParseText("x = (\"a b,(c):d;e\" f)\"\";").ok);
  NewickNode* root = nullptr;
  ASSERT_TRUE(VarRead::Get("x", root));
  EXPECT_EQ(root->name, "");
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(root->child->name, "f");
  EXPECT_EQ(root->child->sibling->name, "a b,(c):d;e");
}

// The list is stored as soon as its statement ends. Only then is "?" read and rejected, so the
// failed parse still leaves x readable as the vector {1, 2}.
TEST(ParaParser, StatementIsStoredBeforeTheNextTokenIsJudged) {
  // The "?" is reported only after x holds its value.
  const auto result = ParseText("x = {1 2}\n?");
  EXPECT_FALSE(result.ok);
  std::vector<double> values;
  EXPECT_TRUE(VarRead::GetVector("x", values));
  EXPECT_EQ(values, (std::vector<double>{1, 2}));
}

// Builds "x = " followed by depth opening parentheses, then "a", then depth closing ones. With
// braces the tree is wrapped as a one-element list. For example, Nested(2, false) is "x = ((a))"
// and Nested(1, true) is "x = {(a);}".
std::string Nested(int depth, bool braces) {
  std::string text = braces ? "x = {" : "x = ";
  text += std::string(static_cast<std::size_t>(depth), '(') + "a" +
          std::string(static_cast<std::size_t>(depth), ')');
  if (braces) text += ";}";
  return text;
}

// 9993 levels of parentheses parse. The next test shows that one more level overflows, so this
// pair pins the exact depth limit.
TEST(ParaParser, StackHolds9993NestedParentheses) {
  const auto result = ParseText(Nested(9993, false));
  EXPECT_TRUE(result.ok) << result.err;
  NewickNode* root = nullptr;
  ASSERT_TRUE(VarRead::Get("x", root));
  // The root's name is the text of the whole group: depth opening parentheses, depth closing ones
  // and the label. For depth 1 that is "(a)", 3 characters.
  EXPECT_EQ(root->name.size(), 2u * 9993 + 1);  // "((...(a)...))"
  // Empties the store so that the deep tree does not carry over into later tests.
  VarRead::ClearMap();
}

// At 9994 levels the parse stops at a ")" with the stack message, and x is not stored at all.
TEST(ParaParser, StackOverflowsAt9994NestedParentheses) {
  const auto result = ParseText(Nested(9994, false));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.err, Alert("parser stack overflow", 1, ")"));
  EXPECT_EQ(VarRead::GetVar("x"), nullptr);
}

// The braces of a list take one level of the same stack, so the limit drops by one. 9992
// parentheses inside braces fit and 9993 overflow.
TEST(ParaParser, BracesTakeOneLevelOfTheStack) {
  const auto fits = ParseText(Nested(9992, true));
  EXPECT_TRUE(fits.ok) << fits.err;
  // The list holds the single tree written inside it.
  EXPECT_EQ(VarRead::GetVar("x")->Size(), 1u);
  const auto overflows = ParseText(Nested(9993, true));
  EXPECT_EQ(overflows.err, Alert("parser stack overflow", 1, ")"));
  VarRead::ClearMap();
}

// An action that runs out of memory ends the parse with one message, frees
// what the parse held and leaves the statements before it stored.
TEST(ParaParser, OutOfMemoryInAnActionFailsTheParse) {
  // The allocation limit used below is kLabel + 1, one above the label's length. The label itself
  // fits under it, but the group name "(" label ")" needs kLabel + 2 characters and does not.
  const std::size_t kLabel = 100000;
  const std::string label(kLabel, 'L');
  std::string ones;
  // The second list is built from a thousand " 1" elements, so it holds 1000 numbers and outgrows
  // the 256 limit.
  for (int i = 0; i < 1000; ++i) ones += " 1";
  const struct {
    std::string text;
    std::size_t maxAllocation;
  } kCases[] = {
      // The label fits; the name of the group around it, "(" label ")", does not.
      {"x = 1\ny = ((" + label + ")) z = 2", kLabel + 1},
      {"x = 1\ny = {1 {2 (a,b)} ((" + label + "));} z = 2", kLabel + 1},
      // The list of a thousand elements outgrows the limit.
      {"x = 1\ny = {2 {" + ones + "}}", 256},
  };
  // In each case the memory error replaces any parse error, only x = 1 stays stored, and y and the
  // later z are never stored.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const auto result = ParseText(c.text, c.maxAllocation);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.err, "Error: Not enough memory for this run.\n");
    EXPECT_EQ(DescribeStore(), "x=1;");
  }
  // Nothing of it stays behind for the next parse.
  EXPECT_EQ(ParseText("y = ((a));\n?").err, Alert(std::string("parse error, unexpected UNKNOWN") + kStart, 2, "?"));
  // A fresh parse without the limit stores y normally. This shows that the failed parse leaves no
  // held state behind for the next parse.
  EXPECT_EQ(DescribeStore(), "y=T((a))[(a)[a]];");
  VarRead::ClearMap();
}

// 20000 statements, a 30001-element list, a tree of 300000 children and 100000 sibling groups all
// parse. None of them is bound by the nesting depth that limits parentheses.
TEST(ParaParser, StatementsListElementsAndChildrenAreNotLimitedByTheStack) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "list = {1";
  for (int i = 0; i < 30000; ++i) text += " 2";
  text += "}\ntree = (";
  for (int i = 0; i < 300000; ++i) text += "a ";
  text += ");\ngroups = (";
  for (int i = 0; i < 100000; ++i) text += "(a),";
  text += ")\n";
  const auto result = ParseText(text);
  ASSERT_TRUE(result.ok) << result.err;
  // The store holds the 20000 k statements plus list, tree and groups, 20003 in all.
  EXPECT_EQ(VarRead::GetMap().size(), 20003u);
  EXPECT_EQ(VarRead::GetVar("list")->Size(), 30001u);
  NewickNode* root = nullptr;
  ASSERT_TRUE(VarRead::Get("tree", root));
  // The name "(a,a,...,a)" has 300000 labels, 299999 commas and 2 parentheses, 600001 characters.
  EXPECT_EQ(root->name.size(), 2u * 300000 + 1);
  ASSERT_TRUE(VarRead::Get("groups", root));
  // The name is 100000 "(a)" groups of 3 characters each, plus 99999 commas and 2 outer
  // parentheses, 400001 characters.
  EXPECT_EQ(root->name.size(), 4u * 100000 + 1);
  VarRead::ClearMap();  // frees the 300000 siblings without deep recursion
  // After ClearMap the lookup returns nullptr, so the clear really removed the tree.
  EXPECT_EQ(VarRead::GetVar("tree"), nullptr);
}

}  // namespace
