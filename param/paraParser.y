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
      VarRead::SetVar(*name, Adopt($3));
    }
  | END
  ;

dvar:
    vvector { $$ = std::make_unique<VarRead>(std::move(*Adopt($1))).release(); }
  | NUM     { $$ = std::make_unique<VarRead>($1).release(); }
  | BOOL    { $$ = std::make_unique<VarRead>($1).release(); }
  | STRING  { $$ = std::make_unique<VarRead>(std::move(*Adopt($1))).release(); }
  | tree    { $$ = std::make_unique<VarRead>(Adopt($1)).release(); }
  ;

vvector:
    '{' vseq '}' { $$ = $2; }
  ;

vseq:
    dvar {
      auto list = std::make_unique<VarRead::List>();
      list->push_back(Adopt($1));
      $$ = list.release();
    }
  | vseq dvar { $$ = $1; $$->push_back(Adopt($2)); }
  ;

tree:
    node
  ;

node:
    '(' nodeseq ')' LABEL LENGTH { $$ = std::make_unique<NewickNode>(Adopt($2), Adopt($4)->c_str(), $5).release(); }
  | '(' nodeseq ')' LABEL        { $$ = std::make_unique<NewickNode>(Adopt($2), Adopt($4)->c_str(), 0.0).release(); }
  | '(' nodeseq ')' LENGTH       { $$ = std::make_unique<NewickNode>(Adopt($2), nullptr, $4).release(); }
  | '(' nodeseq ')'              { $$ = std::make_unique<NewickNode>(Adopt($2), nullptr, 0.0).release(); }
  | LABEL LENGTH                 { $$ = std::make_unique<NewickNode>(nullptr, Adopt($1)->c_str(), $2).release(); }
  | LABEL                        { $$ = std::make_unique<NewickNode>(nullptr, Adopt($1)->c_str(), 0.0).release(); }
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
  std::string message = "parse error, unexpected ";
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
  yyerror(message.c_str());
  return 0;
}
