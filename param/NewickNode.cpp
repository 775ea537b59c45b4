#include "param/NewickNode.h"

#include <algorithm>
#include <utility>
#include <vector>

NewickNode::NewickNode(std::unique_ptr<NewickNode> children, const char* label,
                       double len)
    : length(len), child(std::move(children)) {
  if (label != nullptr)
    name = label;
  else
    MakeName();
}

namespace {

// Frees a node with its child chain and its following siblings. Seen as a
// binary tree (child left, sibling right), a node with a child is rotated
// right until the node in hand has none; then it is freed and its sibling
// taken. Every node is freed with both links empty, so nothing recurses, and
// nothing is allocated: a tree is freed also when memory has run out.
void FreeChains(std::unique_ptr<NewickNode> node) {
  while (node) {
    if (node->child) {
      std::unique_ptr<NewickNode> up = std::move(node->child);
      node->child = std::move(up->sibling);
      up->sibling = std::move(node);
      node = std::move(up);
    } else {
      node = std::move(node->sibling);
    }
  }
}

}  // namespace

NewickNode::~NewickNode() {
  FreeChains(std::move(child));
  FreeChains(std::move(sibling));
}

void NewickNode::MakeName() {
  std::vector<const std::string*> names;
  for (const NewickNode* n = child.get(); n != nullptr; n = n->sibling.get())
    names.push_back(&n->name);
  // std::string compares as unsigned bytes, a proper prefix first.
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  std::string made = "(";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) made += ',';
    made += *names[i];
  }
  made += ')';
  name = std::move(made);
}
