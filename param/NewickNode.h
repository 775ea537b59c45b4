#ifndef KELDRA_PARAM_NEWICKNODE_H
#define KELDRA_PARAM_NEWICKNODE_H

#include <memory>
#include <string>

// One node of a tree literal of the parameter language.
//
// The children of a node form a chain through `sibling`, starting at `child`,
// in the REVERSE of their order in the text: `child` is the last child
// written. A node owns its child chain and the siblings after it; destruction
// neither recurses nor allocates, so chains of any length and nesting of any
// depth are freed, also when memory has run out.
class NewickNode {
 public:
  // Takes over the child chain `children` (null for a leaf). A null `label`
  // names the node after its children (MakeName); an empty label stays empty.
  NewickNode(std::unique_ptr<NewickNode> children, const char* label, double len);
  ~NewickNode();

  NewickNode(const NewickNode&) = delete;
  NewickNode& operator=(const NewickNode&) = delete;

  // Sets `name` to "(", the children's names in byte order joined by ",", ")".
  void MakeName();

  std::string name;
  double length = 0.0;  // branch length to the parent; 0.0 when none is given
  std::unique_ptr<NewickNode> sibling;
  std::unique_ptr<NewickNode> child;
};

#endif
