// The tree-literal node: naming, ownership of the chains, destruction.

#include "param/NewickNode.h"

#include <gtest/gtest.h>

#include "AllocationLimit.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds a child chain from names given in text order: the chain runs in the
// reverse, so the last name leads.
std::unique_ptr<NewickNode> Chain(const std::vector<std::string>& textOrder) {
  std::unique_ptr<NewickNode> head;
  for (const std::string& name : textOrder) {
    auto node = std::make_unique<NewickNode>(nullptr, name.c_str(), 0.0);
    node->sibling = std::move(head);
    head = std::move(node);
  }
  return head;
}

TEST(NewickNode, LeafKeepsLabelAndLength) {
  const NewickNode leaf(nullptr, "a", 0.25);
  EXPECT_EQ(leaf.name, "a");
  EXPECT_EQ(leaf.length, 0.25);
  EXPECT_EQ(leaf.child, nullptr);
  EXPECT_EQ(leaf.sibling, nullptr);
}

TEST(NewickNode, EmptyLabelStaysEmpty) {
  const NewickNode node(Chain({"a", "b"}), "", 0.0);
  EXPECT_EQ(node.name, "");
}

TEST(NewickNode, LabelWinsOverMadeName) {
  const NewickNode node(Chain({"a", "b"}), "q", 1.0);
  EXPECT_EQ(node.name, "q");
  EXPECT_EQ(node.child->name, "b");
  EXPECT_EQ(node.child->sibling->name, "a");
}

TEST(NewickNode, MakeNameJoinsChildrenInByteOrder) {
  const struct {
    std::vector<std::string> children;  // text order
    const char* name;
  } kCases[] = {
      {{"a", "b"}, "(a,b)"},
      {{"b", "a"}, "(a,b)"},
      {{"B", "a"}, "(B,a)"},  // upper case sorts first
      {{"ab", "a"}, "(a,ab)"},  // a prefix sorts first
      {{"a", "a"}, "(a,a)"},  // equal names both appear
      {{"\xc3\xa9", "z"}, "(z,\xc3\xa9)"},  // bytes compare unsigned
      {{"c", "(a,b)", "B"}, "((a,b),B,c)"},
      {{"x"}, "(x)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const NewickNode node(Chain(c.children), nullptr, 0.0);
    EXPECT_EQ(node.name, c.name);
  }
}

TEST(NewickNode, NamesOfInnerNodesSpellTheSubtree) {
  // ((b,a),c): the inner node is built first, so its name is final.
  auto inner = std::make_unique<NewickNode>(Chain({"b", "a"}), nullptr, 0.0);
  auto c = std::make_unique<NewickNode>(nullptr, "c", 0.0);
  c->sibling = std::move(inner);
  const NewickNode root(std::move(c), nullptr, 0.0);
  EXPECT_EQ(root.name, "((a,b),c)");
}

TEST(NewickNode, WideTreeIsDestroyedWithoutRecursion) {
  std::vector<std::string> names(500000, "leaf");
  auto root = std::make_unique<NewickNode>(Chain(names), "root", 0.0);
  root.reset();
  SUCCEED();
}

TEST(NewickNode, DeepTreeIsDestroyedWithoutRecursion) {
  auto node = std::make_unique<NewickNode>(nullptr, "a", 0.0);
  for (int i = 0; i < 1000000; ++i) {
    auto parent = std::make_unique<NewickNode>(std::move(node), "p", 1.0);
    parent->sibling = std::make_unique<NewickNode>(nullptr, "s", 0.0);
    node = std::move(parent);
  }
  node.reset();
  SUCCEED();
}

TEST(NewickNode, DestructionNeedsNoMemory) {
  // A parse that runs out of memory still frees its trees.
  auto node = std::make_unique<NewickNode>(Chain({"a", "b", "c"}), nullptr, 0.0);
  for (int i = 0; i < 1000; ++i) {
    auto parent = std::make_unique<NewickNode>(std::move(node), "p", 1.0);
    parent->sibling = Chain({"s", "t"});
    node = std::move(parent);
  }
  const paramtest::AllocationLimit noMemory(0);
  node.reset();
  EXPECT_EQ(node, nullptr);
}

}  // namespace
