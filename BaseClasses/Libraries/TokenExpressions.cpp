/*
 * Turns a token expression into text for one record, or into the outcome of a condition.
 * ExpandTokens drives the stages: ExpandStage1 fills a bounded buffer with the record's values,
 * ParenthesesPass evaluates the innermost groups through EvaluateComparison, and condition mode
 * then repeats the passes and evaluates what the groups left. A value may itself bring in a "{",
 * so the whole run repeats on its own output up to a fixed depth. Text beyond the buffer length is
 * cut without a report. The functions keep no state between calls.
 */
#include "BaseClasses/Libraries/TokenExpressions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

// One byte of each buffer is kept for the terminator, so at most 1023 characters of text survive.
constexpr size_t kMaxLength = size_t(kExpandBufferSize - 1);
constexpr const char* kNoClosingParenthesis = "<error: no closing parenthesis>";

// ASCII only, whatever the locale: the bytes of a multi-byte character cannot be part of a token's
// name.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsIdentifierChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}

// out needs room for kExpandBufferSize bytes and must not overlap text, because memcpy does the
// copy.
void CopyOut(std::string_view text, char* out) {
    const size_t length = text.size() < kMaxLength ? text.size() : kMaxLength;
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// The stage-1 output: bounded, and a backslash never directly follows another. It lives on the stack:
// a search runs it for every record.
class Output {
public:
    void Add(char c) {
        if (mLength >= kMaxLength)
            return;
        // The check looks at what is already stored, so it works across pieces: a value ending in
        // a backslash followed by a literal backslash in the expression leaves just one.
        if (c == '\\' && mLength > 0 && mText[mLength - 1] == '\\')
            return;
        mText[mLength++] = c;
    }
    void Add(const char* text) {
        for (; text != nullptr && *text != 0; ++text)
            Add(*text);
    }
    size_t Room() const { return kMaxLength - mLength; }
    std::string_view View() const { return std::string_view(mText, mLength); }
    char* Data() { return mText; }
    const char* Terminated() {
        // mLength stops at kMaxLength, so the terminator has room. It is not counted in the
        // length, and a later Add overwrites it.
        mText[mLength] = 0;
        return mText;
    }

private:
    char mText[kExpandBufferSize];
    size_t mLength = 0;
};

// The path must not be null. The result points into it, and is the empty text when the path ends
// in a separator.
const char* AfterLastSeparator(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return name;
}

// "{tags}" and "{alltags}": entries as "name=value; ", ending at the first that does not fit.
void AddTagList(Output& output, const TagSet* tags, bool userTags) {
    if (tags == nullptr)
        return;
    for (int32 i = 0; i < tags->CountEntries(); ++i) {
        const TagEntry* entry = tags->EntryAt(i);
        const char* name = entry->name.Text();
        if (userTags) {
            if (name[0] != '@')
                continue;
            // The user's list drops the marker, so "@live" gives "live; "; the other list keeps it
            // and gives "@live; ".
            ++name;
        } else if (name[0] == '_' || std::strcmp(name, "name") == 0 || std::strcmp(name, "group") == 0) {
            continue;
        }
        std::string item = name;
        if (entry->value.Length() > 0) {
            item += '=';
            item += entry->value.Text();
        }
        item += "; ";
        // Checked before anything is written, because Add would cut an entry in the middle.
        if (item.size() > output.Room())
            return;
        output.Add(item.c_str());
    }
}

// p must point at a '{'. True means the token is consumed, even when its value is empty; on false,
// length is left unset and nothing has been written.
bool FixedToken(Database2* library, Record2* record, const char* p, Output& output, size_t* length) {
    enum Token { kName, kGroup, kFlags, kPosition, kFullPath, kFileName, kFileNameNoExt, kTags, kAllTags };
    struct Form {
        const char* text;
        size_t length;
        Token token;
    };
    static const Form kTokens[] = {{"{name}", 6, kName},
                                   {"{group}", 7, kGroup},
                                   {"{flags}", 7, kFlags},
                                   {"{position}", 10, kPosition},
                                   {"{fullpath}", 10, kFullPath},
                                   {"{filename}", 10, kFileName},
                                   {"{filenamenoext}", 15, kFileNameNoExt},
                                   {"{tags}", 6, kTags},
                                   {"{alltags}", 9, kAllTags}};
    for (const Form& form : kTokens) {
        // The closing brace is part of the comparison, so "{names}" does not pass for "{name}" and
        // goes on to the column and tag lookup. Case counts here. Testing the second character
        // first rejects most forms without a call.
        if (p[1] != form.text[1] || std::strncmp(p, form.text, form.length) != 0)
            continue;
        *length = form.length;
        switch (form.token) {
        case kName:
            output.Add(record->name);
            break;
        case kGroup:
            output.Add(library != nullptr ? library->GroupOfRecord(record) : "");
            break;
        case kFlags:
            output.Add(std::to_string(record->flags).c_str());
            break;
        case kPosition: {
            char digits[16];
            // Zero padding makes text order agree with numeric order up to 9999: 7 gives "0007",
            // which sorts before "0012". A negative position gives "0000".
            std::snprintf(digits, sizeof(digits), "%04d",
                          record->file_position < 0 ? 0 : record->file_position);
            output.Add(digits);
            break;
        }
        case kFullPath:
            output.Add(library != nullptr ? library->FilePath(record->file_id) : "");
            break;
        case kFileName:
            output.Add(AfterLastSeparator(library != nullptr ? library->FilePath(record->file_id) : ""));
            break;
        case kFileNameNoExt: {
            std::string name =
                AfterLastSeparator(library != nullptr ? library->FilePath(record->file_id) : "");
            // Only the last dot counts, so "kick.v2.wav" gives "kick.v2". Dots in folder names are
            // already gone.
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name.resize(dot);
            output.Add(name.c_str());
            break;
        }
        case kTags:
        case kAllTags:
            AddTagList(output, record->taglist, form.token == kTags);
            break;
        }
        return true;
    }
    return false;
}

// Makes one pass, looking for a fixed token first, then a library column, then a tag, so a column
// hides a tag of the same name. record and expression must not be null; library may be.
void ExpandStage1(Database2* library, Record2* record, const char* expression, bool condition,
                  Output& output) {
    const char* p = expression;
    while (*p != 0) {
        if (*p != '{') {
            output.Add(*p++);
            continue;
        }
        size_t length = 0;
        if (FixedToken(library, record, p, output, &length)) {
            p += length;
            continue;
        }
        const char* q = p + 1;
        // The terminator is no identifier character, so an unclosed "{name" ends the loop as
        // invalid instead of running past the text. "{}" fails at its first character.
        bool valid = IsLetter(*q) || *q == '_';
        while (valid && *q != '}') {
            if (!IsIdentifierChar(*q))
                valid = false;
            else
                ++q;
        }
        if (!valid) {
            // Only the brace is consumed; what follows is copied as plain text. A condition gets a
            // blank, so this brace causes no further run. A label keeps it, and ExpandTokens
            // repeats until the depth limit marks it: "{1}" ends as "!1}".
            output.Add(condition ? ' ' : '{');
            ++p;
            continue;
        }
        const std::string identifier(p + 1, size_t(q - p - 1));
        char column[kExpandBufferSize];
        column[0] = 0;
        if (library != nullptr &&
            library->ColumnValue(record, identifier.c_str(), column, kExpandBufferSize)) {
            column[kExpandBufferSize - 1] = 0;
            output.Add(column);
        } else if (record->taglist != nullptr) {
            // A tag without a value gives its name as the expression spells it: "{live}" gives
            // "live" for the entry "@live". A missing tag gives a label nothing, but a condition
            // gets an empty quoted operand, so "{genre}=rock" becomes "\"\"=rock" and evaluates to
            // "0".
            const TagEntry* entry = record->taglist->Find(identifier.c_str());
            if (entry != nullptr)
                output.Add(entry->value.Length() > 0 ? entry->value.Text() : identifier.c_str());
            else if (condition)
                output.Add("\"\"");
        } else {
            output.Add('{');
            ++p;
            continue;
        }
        p = q + 1;
    }
}

// One pass of the parentheses stage. False when an unclosed "(" ended it.
bool ParenthesesPass(std::string_view input, std::string& result, bool condition) {
    // Without a "(" a label passes as it is.
    if (!condition && input.find('(') == std::string_view::npos) {
        result.assign(input.substr(0, kMaxLength));
        return true;
    }
    std::string wrapped;
    // Wrapping lets the part outside inner groups be evaluated too: "1=1&(2=2)" becomes
    // "(1=1&(2=2))", and this pass leaves "(1=1&1)" for the next. Text that already starts with
    // "(" is not wrapped, so "(1=1)&(2=2)" leaves "1&1", which ExpandTokens evaluates at the end.
    if (condition && (input.empty() || input[0] != '(')) {
        wrapped.reserve(input.size() + 2);
        wrapped += '(';
        wrapped.append(input);
        wrapped += ')';
    }
    const std::string_view copy = wrapped.empty() ? input : std::string_view(wrapped);
    // input must not be a view of result, which is emptied here before the text is read.
    result.clear();
    result.reserve(copy.size());
    size_t i = 0;
    while (i < copy.size()) {
        if (copy[i] != '(') {
            result += copy[i++];
            continue;
        }
        const size_t close = copy.find(')', i + 1);
        if (close == std::string_view::npos) {
            // The groups evaluated so far stay in front of the message; the rest of the text is
            // dropped.
            result += kNoClosingParenthesis;
            if (result.size() > kMaxLength)
                result.resize(kMaxLength);
            return false;
        }
        // Another "(" before the next ")" means this group is not innermost. Its parenthesis is
        // copied and the group waits for a later pass.
        const size_t inner = copy.find('(', i + 1);
        if (inner != std::string_view::npos && inner < close) {
            result += '(';
            ++i;
            continue;
        }
        const std::string group(copy.substr(i + 1, close - i - 1));
        char evaluated[kExpandBufferSize];
        const bool compared = EvaluateComparison(group.c_str(), evaluated, condition);
        // A label keeps the parentheses around plain text, so "Intro (live)" stays as it is while
        // "(2>1)" becomes "1". A condition always drops them, which is what lets its passes come
        // to an end.
        if (compared || condition) {
            result += evaluated;
        } else {
            result += '(';
            result += evaluated;
            result += ')';
        }
        i = close + 1;
    }
    if (result.size() > kMaxLength)
        result.resize(kMaxLength);
    return true;
}

// Empty text and a sign alone also count as numbers, with the value 0, so "=0" evaluates to "1".
bool IsNumber(const std::string& operand) {
    size_t i = 0;
    if (i < operand.size() && (operand[i] == '+' || operand[i] == '-'))
        ++i;
    for (; i < operand.size(); ++i) {
        if (!IsDigit(operand[i]))
            return false;
    }
    return true;
}

// Automatic base: a leading 0 makes the digits octal, reading stops at the first digit outside the base.
int64 NumberValue(const std::string& operand) {
    size_t i = 0;
    bool negative = false;
    if (i < operand.size() && (operand[i] == '+' || operand[i] == '-')) {
        negative = operand[i] == '-';
        ++i;
    }
    // "017" is read as 15, and "08" as 0 because 8 is no octal digit.
    const int base = i < operand.size() && operand[i] == '0' ? 8 : 10;
    int64 value = 0;
    for (; i < operand.size(); ++i) {
        const int digit = operand[i] - '0';
        if (digit < 0 || digit >= base)
            break;
        value = value * base + digit;
        // The cap keeps the next multiplication within 64 bits however many digits follow. Values
        // beyond it all compare as equal.
        if (value > (int64(1) << 40))
            value = int64(1) << 40;
    }
    return negative ? -value : value;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    if (part.empty())
        return true;
    // Adding to i, rather than subtracting the sizes, avoids unsigned wrap-around when part is
    // longer than text.
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (CompareNoCaseN(text.c_str() + i, part.c_str(), int32(part.size())) == 0)
            return true;
    }
    return false;
}

enum class Operator {
    kNone,
    kEqual,
    kNotEqual,
    kLessEqual,
    kLess,
    kGreaterEqual,
    kGreater,
    kAnd,
    kOr,
    kContains,
    kNotContains
};

// The two-character forms win over their first character alone; "!" is an operator only before "=" or
// "$".
Operator ReadOperator(const char*& p) {
    Operator op = Operator::kNone;
    size_t length = 1;
    switch (p[0]) {
    case '=':
        op = Operator::kEqual;
        length = p[1] == '=' ? 2 : 1;
        break;
    case '!':
        if (p[1] == '=')
            op = Operator::kNotEqual;
        else if (p[1] == '$')
            op = Operator::kNotContains;
        length = 2;
        break;
    case '<':
        op = p[1] == '>' ? Operator::kNotEqual : p[1] == '=' ? Operator::kLessEqual : Operator::kLess;
        length = p[1] == '>' || p[1] == '=' ? 2 : 1;
        break;
    case '>':
        op = p[1] == '=' ? Operator::kGreaterEqual : Operator::kGreater;
        length = p[1] == '=' ? 2 : 1;
        break;
    case '&':
        op = Operator::kAnd;
        length = p[1] == '&' ? 2 : 1;
        break;
    case '|':
        op = Operator::kOr;
        length = p[1] == '|' ? 2 : 1;
        break;
    case '$':
        op = Operator::kContains;
        break;
    default:
        break;
    }
    if (op != Operator::kNone)
        p += length;
    return op;
}

// Must accept every character that starts a case in ReadOperator: an unquoted left operand ends at
// the first of these, and one left out would be swallowed by the operand.
bool IsOperatorChar(char c) {
    switch (c) {
    case '<':
    case '=':
    case '!':
    case '$':
    case '&':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

void SkipSpaces(const char*& p) {
    while (*p == ' ')
        ++p;
}

} // namespace

// No operator binds tighter than another. "1=1&2=2" becomes "1&2=2", then "0=2", and ends as "0",
// whereas "(1=1)&(2=2)" arrives here as "1&1" and gives "1".
bool EvaluateComparison(const char* text, char* out, bool /*condition*/) {
    std::string current = text != nullptr ? text : "";
    if (current.size() > kMaxLength)
        current.resize(kMaxLength);
    // Most labels hold no operator at all: they come back as they are.
    if (std::find_if(current.begin(), current.end(), IsOperatorChar) == current.end()) {
        CopyOut(current, out);
        return false;
    }
    // A chain is evaluated left to right: each step's "1" or "0" becomes the next step's left operand.
    for (;;) {
        const char* p = current.c_str();
        SkipSpaces(p);
        std::string left;
        bool leftIsText = false;
        // Quotes let an operand hold operator characters and force a text comparison: 1=01 is true
        // as numbers, but "1"="01" is false. A missing closing quote takes the rest of the text.
        if (*p == '"') {
            const char* start = ++p;
            while (*p != 0 && *p != '"')
                ++p;
            left.assign(start, size_t(p - start));
            if (*p == '"')
                ++p;
            leftIsText = true;
            SkipSpaces(p);
        } else {
            const char* start = p;
            while (*p != 0 && !IsOperatorChar(*p))
                ++p;
            left.assign(start, size_t(p - start));
        }
        const Operator op = IsOperatorChar(*p) ? ReadOperator(p) : Operator::kNone;
        // Reached by text such as "Go!", whose only operator character forms no operator.
        if (op == Operator::kNone) {
            CopyOut(current, out);
            return false;
        }
        SkipSpaces(p);
        std::string right;
        bool rightIsText = false;
        if (*p == '"') {
            const char* start = ++p;
            while (*p != 0 && *p != '"')
                ++p;
            right.assign(start, size_t(p - start));
            if (*p == '"')
                ++p;
            rightIsText = true;
        } else {
            const char* start = p;
            // A sign belongs to the operand only when a digit follows. An unquoted right operand
            // ends at the first character that is no letter, digit or underscore, so one of
            // several words needs quotes; the left one may hold blanks, as in "Deep House$house".
            if ((*p == '+' || *p == '-') && IsDigit(p[1]))
                ++p;
            while (IsIdentifierChar(*p))
                ++p;
            right.assign(start, size_t(p - start));
        }
        // One operand that is quoted or not numeric makes both compare as text. Text has no order
        // and no and/or, and numbers have no "contains": 120$12 does not apply, while "120"$12
        // gives "1".
        const bool numbers = !leftIsText && !rightIsText && IsNumber(left) && IsNumber(right);
        bool result = false;
        bool applies = true;
        if (numbers) {
            const int64 a = NumberValue(left);
            const int64 b = NumberValue(right);
            switch (op) {
            case Operator::kEqual:
                result = a == b;
                break;
            case Operator::kNotEqual:
                result = a != b;
                break;
            case Operator::kLessEqual:
                result = a <= b;
                break;
            case Operator::kLess:
                result = a < b;
                break;
            case Operator::kGreaterEqual:
                result = a >= b;
                break;
            case Operator::kGreater:
                result = a > b;
                break;
            case Operator::kAnd:
                // A bit test, which suits flags: 6&2 gives "1", but 4&2 gives "0" although both
                // are nonzero.
                result = (a & b) != 0;
                break;
            case Operator::kOr:
                result = a != 0 || b != 0;
                break;
            default:
                applies = false;
                break;
            }
        } else {
            switch (op) {
            case Operator::kEqual:
                result = CompareNoCase(left.c_str(), right.c_str()) == 0;
                break;
            case Operator::kNotEqual:
                result = CompareNoCase(left.c_str(), right.c_str()) != 0;
                break;
            case Operator::kContains:
                result = ContainsNoCase(left, right);
                break;
            case Operator::kNotContains:
                result = !ContainsNoCase(left, right);
                break;
            default:
                applies = false;
                break;
            }
        }
        // An operator that does not fit its operands ends the whole chain, even when earlier steps
        // had a result.
        if (!applies) {
            out[0] = 0;
            return false;
        }
        SkipSpaces(p);
        if (*p == 0) {
            CopyOut(result ? "1" : "0", out);
            return true;
        }
        // p points into current, so the new text is built completely before the assignment
        // replaces it. Each round uses up one operator, which ends the loop.
        current = std::string(result ? "1" : "0") + p;
    }
}

bool ResolveParentheses(const char* text, char* out, bool condition) {
    std::string current = text != nullptr ? text : "";
    std::string next;
    // Each pass removes at least one pair, so the text's length bounds the passes.
    for (size_t pass = 0; pass <= kMaxLength; ++pass) {
        if (!ParenthesesPass(current, next, condition)) {
            CopyOut(next, out);
            return false;
        }
        current.swap(next);
        // A label gets a single pass, since the parentheses it keeps would be found again each
        // time. A condition such as "((1=1)&(2=3))" becomes "(1&0)" and then "0".
        if (!condition || current.find('(') == std::string::npos)
            break;
    }
    CopyOut(current, out);
    return true;
}

void ExpandTokens(Database2* library, Record2* record, const char* expression, char* out, bool condition,
                  int32 depth) {
    if (out == nullptr)
        return;
    // Cleared before the expression is read, so out and expression must be different buffers.
    out[0] = 0;
    if (record == nullptr || expression == nullptr)
        return;
    // Expanded on the stack: every record of a search comes through here.
    Output output;
    ExpandStage1(library, record, expression, condition, output);
    std::string_view text = output.View();
    char inner[kExpandBufferSize];
    if (const size_t brace = text.find('{'); brace != std::string_view::npos) {
        if (depth >= kMaxExpandDepth) {
            // text views this same buffer and so sees the mark. Only the first "{" is marked.
            output.Data()[brace] = '!';
        } else {
            // The nested run goes through all the stages, and the ones below then work on its
            // finished result. Each level keeps its own buffers on the stack, so raising the depth
            // limit costs stack space.
            ExpandTokens(library, record, output.Terminated(), inner, condition, depth + 1);
            text = inner;
        }
    }
    if (text.empty()) {
        CopyOut(text, out);
        return;
    }
    std::string resolved;
    if (!ParenthesesPass(text, resolved, condition)) {
        CopyOut(resolved, out);
        return;
    }
    if (condition) {
        // The pass above has evaluated one level of groups; deeper ones need the repeated passes.
        if (resolved.find('(') != std::string::npos) {
            char again[kExpandBufferSize];
            ResolveParentheses(resolved.c_str(), again, true);
            resolved = again;
        }
        char last[kExpandBufferSize];
        // Joins what the groups left, such as "1&0". Text without an operator comes through
        // unchanged.
        EvaluateComparison(resolved.c_str(), last, true);
        resolved = last;
    }
    CopyOut(resolved, out);
}
