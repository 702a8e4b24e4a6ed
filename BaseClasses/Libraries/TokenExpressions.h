#pragma once
// Token expressions: the small language in which library browsers say how records are grouped, sorted,
// labelled and filtered. "{token}" is replaced by a record's value, a parenthesised comparison by "1" or
// "0", and in condition mode the whole expression reduces to "1" or "0". Every buffer here holds
// kExpandBufferSize bytes; results are cut to one byte less and always terminated.

#include "CORVEX/UtilityKit/CxTypes.h"

class Database2;
struct Record2;

constexpr int32 kExpandBufferSize = 1024;
// A run at this repetition depth that still finds a "{" marks it with "!" instead of expanding again.
constexpr int32 kMaxExpandDepth = 11;

// Expands the expression for the record of the library into out (kExpandBufferSize bytes); callers pass
// depth 0.
void ExpandTokens(Database2* library, Record2* record, const char* expression, char* out, bool condition,
                  int32 depth);
// Evaluates the innermost parenthesised groups of the text into out, again while parentheses remain in
// condition mode. False when an unclosed "(" ended a pass (out then ends with the error text).
bool ResolveParentheses(const char* text, char* out, bool condition);
// True when the text was a comparison (or a chain of them) and out holds "1" or "0"; false with out holding
// the text unchanged (no operator) or the empty text (an operator that does not apply).
bool EvaluateComparison(const char* text, char* out, bool condition);
