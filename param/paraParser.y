/* Grammar of the parameter language: statements "name = value" stored in the
 * value store as soon as each value is complete; values are numbers,
 * booleans, strings, lists in braces and Newick trees. */

%code requires {
#include <memory>
#include <string>

#include "param/NewickNode.h"
#include "param/VarReader.h"
}

%code {
#include <cstring>

#include "param/lexerScan.h"

namespace {

// Values on the parser stack are raw pointers (the stack is a C union);
// actions and destructors take them back into owners at once.
template <class T>
std::unique_ptr<T> Adopt(T* p) {
  return std::unique_ptr<T>(p);
}

// A new node with the child chain, the label (null: named after the
// children) and the length.
NewickNode* NewNode(std::unique_ptr<NewickNode> children, std::unique_ptr<std::string> label,
                    double length) {
  return std::make_unique<NewickNode>(std::move(children), label ? label->c_str() : nullptr, length)
      .release();
}

// Bison words a full stack as "memory exhausted".
const char* MessageText(const char* text) {
  return std::strcmp(text, "memory exhausted") == 0 ? "parser stack overflow" : text;
}

}  // namespace

// The stack holds 200 entries at first, doubles when full, and stops at
// 10000; its exhaustion is reported as a stack overflow.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YY_(text) MessageText(text)

// An action that allocates. When memory runs out, the values that the
// action has taken over are freed on the way out, and YYNOMEM ends the parse;
// the parser's cleanup frees the rest of the stack, all but this rule's values.
#define ALLOCATING(...) \
  if (!WithinMemory([&] { __VA_ARGS__ })) YYNOMEM;
}

%define parse.error custom
%expect 0

%union {
  double num;
  bool flag;
  char ch;
  std::string* str;
  VarRead* var;
  VarRead::List* list;
  NewickNode* node;
}

/* Declared in the order in which an error message lists expected tokens. */
%token <num> NUM 258 LENGTH 259
%token <str> STRING 260 LABEL 261 ID 262
%token <flag> BOOL 263
%token '=' '{' '}' '(' ')'
%token EQ 264 LBRACE 265 RBRACE 266 LPARTH 267 RPARTH 268 TO 269
%token UNKNOWN 270 END 271 '<'
/* Only after a group closed inside a tree, where it is always acceptable. */
%token ','

/* "(a)b" inside a tree: b labels the group (shift), not a new sibling;
   in "(a),b" the scanner's comma token makes b a sibling. */
%precedence ')'
%precedence LABEL

%type <var> dvar
%type <list> vvector vseq
%type <node> tree node nodeseq

%destructor { Adopt($$); } <str> <var> <list> <node>

%%

input:
    %empty
  | input statement
  ;

statement:
    ID '=' dvar {
      const std::unique_ptr<std::string> name = Adopt($1);
      std::unique_ptr<VarRead> value = Adopt($3);
      ALLOCATING(VarRead::SetVar(*name, std::move(value));)
    }
  | END
  ;

dvar:
    vvector { ALLOCATING($$ = std::make_unique<VarRead>(std::move(*Adopt($1))).release();) }
  | NUM     { ALLOCATING($$ = std::make_unique<VarRead>($1).release();) }
  | BOOL    { ALLOCATING($$ = std::make_unique<VarRead>($1).release();) }
  | STRING  { ALLOCATING($$ = std::make_unique<VarRead>(std::move(*Adopt($1))).release();) }
  | tree    { ALLOCATING($$ = std::make_unique<VarRead>(Adopt($1)).release();) }
  ;

vvector:
    '{' vseq '}' { $$ = $2; }
  ;

vseq:
    dvar {
      std::unique_ptr<VarRead> value = Adopt($1);
      ALLOCATING(
        auto list = std::make_unique<VarRead::List>();
        list->push_back(std::move(value));
        $$ = list.release();
      )
    }
  | vseq dvar {
      std::unique_ptr<VarRead::List> list = Adopt($1);
      ALLOCATING(list->push_back(Adopt($2));)
      $$ = list.release();
    }
  ;

tree:
    node
  ;

node:
    '(' nodeseq ')' LABEL LENGTH { ALLOCATING($$ = NewNode(Adopt($2), Adopt($4), $5);) }
  | '(' nodeseq ')' LABEL        { ALLOCATING($$ = NewNode(Adopt($2), Adopt($4), 0.0);) }
  | '(' nodeseq ')' LENGTH       { ALLOCATING($$ = NewNode(Adopt($2), nullptr, $4);) }
  | '(' nodeseq ')'              { ALLOCATING($$ = NewNode(Adopt($2), nullptr, 0.0);) }
  | LABEL LENGTH                 { ALLOCATING($$ = NewNode(nullptr, Adopt($1), $2);) }
  | LABEL                        { ALLOCATING($$ = NewNode(nullptr, Adopt($1), 0.0);) }
  ;

nodeseq:
    nodeseq node {
      // The chain runs in the reverse of the text: the newest child leads.
      $2->sibling = Adopt($1);
      $$ = $2;
    }
  | node
  | nodeseq ','
  ;

%%

namespace {

const char* TokenName(yysymbol_kind_t kind) {
  switch (kind) {
    case YYSYMBOL_YYEOF:
      return "$end";
    case YYSYMBOL_YYUNDEF:
      return "$undefined";
    default:
      return yysymbol_name(kind);
  }
}

}  // namespace

// "parse error, unexpected X", and ", expecting A or B ..." when fewer than
// five tokens would have been accepted.
static int yyreport_syntax_error(const yypcontext_t* context) {
  std::string message;
  // Without memory for the message the parse fails all the same, and
  // yyerror stays silent.
  WithinMemory([&] {
    message = "parse error, unexpected ";
    message += TokenName(yypcontext_token(context));
    yysymbol_kind_t expected[YYNTOKENS];
    int count = yypcontext_expected_tokens(context, expected, YYNTOKENS);
    // The group-ending comma never stands where it is not accepted, so it is
    // no news to the user: leave it out of the list.
    int kept = 0;
    for (int i = 0; i < count; ++i)
      if (expected[i] != YYTRANSLATE(int{','})) expected[kept++] = expected[i];
    count = kept;
    if (count < 5) {
      for (int i = 0; i < count; ++i) {
        message += i == 0 ? ", expecting " : " or ";
        message += TokenName(expected[i]);
      }
    }
  });
  yyerror(message.c_str());
  return 0;
}
