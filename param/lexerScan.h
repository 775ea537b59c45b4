#ifndef KELDRA_PARAM_LEXERSCAN_H
#define KELDRA_PARAM_LEXERSCAN_H

#include <cstdio>
#include <string>

// Reads one parameter file into the value store (VarRead).
//
// `path` names the file; "-" reads standard input and closes it afterwards,
// null reads standard input and leaves it open. Once standard input has been
// closed, both read it as empty input. Each parse starts afresh: line 1,
// statement mode, nothing left over from an earlier parse.
//
// Returns true when the whole file was read without a syntax error; false when
// the file cannot be opened (no message: the caller reports it) or after one
// "ALERT: " line on the error stream. Statements completed before an error
// stay stored. A failure to read the stream, or to get memory for the input
// buffer, ends the program with a message and exit status 2.
bool Parse(const char* path);

// The parse position, used only in error messages.
struct ParseState {
  int line = 1;      // current line, 1 at the start of each parse
  std::string file;  // the path, or "stdin"
};
extern ParseState g_state;

// Result of the current parse: set by Parse, cleared by yyerror.
extern bool g_bParseOkay;

// Writes "ALERT: <message> in <file> at line <n>: "<last token text>"." on the
// error stream and clears g_bParseOkay. Called by the parser only.
void yyerror(const char* message);

// The scanner: the next token's code (0 at the end of the input); sets yylval
// and yytext. Called by the parser only.
int yylex();

extern FILE* yyin;
extern char* yytext;

#endif
