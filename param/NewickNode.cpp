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

NewickNode::~NewickNode() {
  // Detach both chains and free them from an explicit stack: every node is
  // destroyed only after its own links were moved out, so no destructor
  // recurses.
  std::vector<std::unique_ptr<NewickNode>> pending;
  if (child) pending.push_back(std::move(child));
  if (sibling) pending.push_back(std::move(sibling));
  while (!pending.empty()) {
    std::unique_ptr<NewickNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->child) pending.push_back(std::move(node->child));
    if (node->sibling) pending.push_back(std::move(node->sibling));
  }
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
