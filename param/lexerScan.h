#ifndef KELDRA_PARAM_LEXERSCAN_H
#define KELDRA_PARAM_LEXERSCAN_H

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

// Reads one parameter file into the value store (VarRead).
//
// `path` names the file; "-" reads standard input and closes it afterwards,
// null reads standard input and leaves it open. Once standard input has been
// closed, both read it as empty input. Each parse starts afresh: line 1,
// statement mode, nothing left over from an earlier parse.
//
// Returns true when the whole file was read without a syntax error; false when
// the file cannot be opened (no message: the caller reports it), after one
// "ALERT: " line on the error stream, or when the parse ran out of memory
// (reported as "Error: Not enough memory for this run."; everything the parse
// held is freed). Statements completed before an error stay stored. A failure
// to read the stream, or to get memory for the input buffer, ends the program
// with a message and exit status 2.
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
// error stream and clears g_bParseOkay. Called by the parser only. After
// ParseOutOfMemory it writes nothing.
void yyerror(const char* message);

// Marks the current parse as out of memory: it fails, and Parse reports the
// lack of memory once the parse has ended.
void ParseOutOfMemory();

// Runs `step` of the parse. When it runs out of memory (std::bad_alloc, or
// std::length_error from a string or list that cannot grow), everything it
// owned is freed on the way out, the parse is marked with ParseOutOfMemory,
// and the result is false; the caller then ends the parse.
template <class Step>
bool WithinMemory(Step&& step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  ParseOutOfMemory();
  return false;
}

// The scanner: the next token's code (0 at the end of the input); sets yylval
// and yytext. Called by the parser only.
int yylex();

extern FILE* yyin;
extern char* yytext;

#endif
