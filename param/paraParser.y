%{
int yylex();
void yyerror(const char*);
%}
%%
input: %empty ;
%%
void yyerror(const char*) {}
