/*
 * Holds an ordered list of name and value entries and converts it from and to text of the form
 * "name=value; name; ". Parse does the reading for SetText and MergeText, and FormatEntries the
 * writing for the three Format methods. Lookups and edits go through Find or Matches, where a
 * leading '@' on a stored name is optional for the caller. Input may hold a name twice: Find sees
 * the first such entry, while Remove drops them all. TagValidate checks a single tag typed as
 * text, and TagSetParsePairs builds a set from chosen pairs of a property line.
 */
#include "BaseClasses/Libraries/TagSet.h"

#include <cstdio>
#include <cstring>

#include "BaseClasses/Libraries/PropertyList.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '@';
}

// What Format writes for a value: one line, with its double quotes as apostrophes (a quote would open a
// quoted part on reading), and quoted when it holds ';' or begins with a blank.
CxString FormattedValue(const CxString& value) {
    // For example, the value say "a;b" is written as "say 'a;b'", quoted because of the semicolon.
    // A value that needs no quoting keeps a final backslash.
    CxString clean;
    bool quote = false;
    for (const char* p = value.Text(); *p != 0; ++p) {
        char c = uint8(*p) < 0x20 ? ' ' : *p;
        if (c == '"')
            c = '\'';
        if (c == ';')
            quote = true;
        clean += c;
    }
    if (clean.Length() > 0 && IsBlank(clean.Text()[0]))
        quote = true;
    if (!quote)
        return clean;
    // A backslash before the closing quote would keep it from closing.
    if (clean.LastChar() == '\\')
        *clean.CharAt(clean.Length() - 1) = '/';
    return CxString("\"") + clean + "\"";
}

} // namespace

TagSet::TagSet() {
    entries.ownsItems = true;
}

void TagSet::Clear() {
    entries.MakeEmpty();
}

void TagSet::SetText(const char* text) {
    // Null leaves the entries as they are, while an empty string clears them.
    if (text == nullptr)
        return;
    Parse(text, nullptr, false);
}

void TagSet::SetText(const char* text, const char* end) {
    if (text == nullptr)
        return;
    Parse(text, end, false);
}

void TagSet::MergeText(const char* text) {
    if (text == nullptr)
        return;
    Parse(text, nullptr, true);
}

// Reads entries from left to right: a="x; y"; b=1; c gives a with x; y, b with 1 and c with an
// empty value. Without merge the old entries go first, and the text ends at its first line. With
// merge, line breaks separate entries like semicolons, and an entry already in the set is
// overwritten.
void TagSet::Parse(const char* text, const char* end, bool merge) {
    if (!merge)
        Clear();
    const char* p = text;
    // Reads as 0 from end on, so the loops below need no bounds check of their own. Without an end
    // the text must be zero-terminated.
    auto at = [&](const char* q) -> uint8 { return (end != nullptr && q >= end) ? 0 : uint8(*q); };
    auto isLineBreak = [&](uint8 c) { return merge && (c == '\r' || c == '\n'); };
    auto isStop = [&](uint8 c) { return c < 0x20 && !isLineBreak(c); };
    // Inside a value only the text's end or a line end stops: a control character that a record's own
    // reader keeps in a value (a name, a category) must not drop the tags behind it.
    auto inValue = [&](uint8 c) { return c != 0 && c != '\r' && c != '\n'; };
    auto isSeparator = [&](uint8 c) { return c == ';' || isLineBreak(c); };
    auto skipBlanks = [&]() {
        while (IsBlank(char(at(p))))
            ++p;
    };
    auto add = [&](const char* nameStart, const char* nameEnd, const CxString& value) {
        CxString name;
        name.SetTo(nameStart, int32(nameEnd - nameStart));
        // Without merge a repeated name is added again, so both entries survive. With merge,
        // mood=calm finds a stored @mood and replaces its name as well, which makes it mood.
        TagEntry* existing = merge ? Find(name.Text()) : nullptr;
        if (existing != nullptr) {
            if (existing->name != name || existing->value != value) {
                existing->name = name;
                existing->value = value;
            }
            return;
        }
        entries.AddItem(new TagEntry{name, value});
    };
    // Leading semicolons are skipped only in a merge; otherwise they yield an entry with an empty
    // name, which FormatEntries leaves out.
    while (isLineBreak(at(p)) || IsBlank(char(at(p))) || (merge && at(p) == ';'))
        ++p;
    if (isStop(at(p)))
        return;
    for (;;) {
        skipBlanks();
        const char* nameStart = p;
        while (IsNameChar(char(at(p))))
            ++p;
        const char* nameEnd = p;
        skipBlanks();
        if (isStop(at(p))) {
            add(nameStart, nameEnd, CxString());
            return;
        }
        if (at(p) == '=') {
            ++p;
            skipBlanks();
            if (isStop(at(p))) {
                add(nameStart, nameEnd, CxString());
                return;
            }
            CxString value;
            if (at(p) == '"') {
                // The outer quotes are not stored. A backslash keeps a quote from closing the
                // value and stays in it: "a\"b" is stored as a\"b. Without a closing quote the
                // value runs to the end of the line.
                const char* start = ++p;
                while (inValue(at(p)) && !(at(p) == '"' && p[-1] != '\\'))
                    ++p;
                value.SetTo(start, int32(p - start));
                if (at(p) == '"')
                    ++p;
            } else {
                // An unquoted value may contain quoted parts, whose semicolons do not end it: x=fn
                // "a;b" c; stores fn "a;b" c with the quotes. Blanks before the ending semicolon
                // stay in the value.
                const char* start = p;
                while (inValue(at(p)) && at(p) != ';') {
                    if (at(p) == '"') {
                        ++p;
                        while (inValue(at(p)) && !(at(p) == '"' && p[-1] != '\\'))
                            ++p;
                        // The quoted part was never closed; stepping on would pass the end of the
                        // text or jump over a line break.
                        if (!inValue(at(p)))
                            break;
                    }
                    ++p;
                }
                value.SetTo(start, int32(p - start));
            }
            add(nameStart, nameEnd, value);
        } else {
            add(nameStart, nameEnd, CxString());
        }
        skipBlanks();
        // Anything else behind an entry ends the parsing: a=1; b c; d=2 gives a and b, and d is
        // never reached.
        if (!isSeparator(at(p)))
            return;
        // Takes a whole run of separators at once, so a;; b makes no nameless entry between the
        // two.
        while (isSeparator(at(p)) || IsBlank(char(at(p))))
            ++p;
        if (isStop(at(p)))
            return;
    }
}

bool TagSet::Matches(const TagEntry& entry, const char* name) const {
    if (name == nullptr)
        return false;
    auto equal = [&](const char* a, const char* b) {
        return case_sensitive ? std::strcmp(a, b) == 0 : CompareNoCase(a, b) == 0;
    };
    const char* stored = entry.name.Text();
    if (equal(stored, name))
        return true;
    // A plain name also finds the user tag: "mood" matches a stored "@mood", but "@mood" does not
    // match a stored "mood".
    return name[0] != '@' && stored[0] == '@' && equal(stored + 1, name);
}

TagEntry* TagSet::Find(const char* name) const {
    for (int32 i = 0; i < entries.CountItems(); ++i) {
        TagEntry* entry = entries.ItemAt(i);
        if (Matches(*entry, name))
            return entry;
    }
    return nullptr;
}

void TagSet::Set(const char* name, const char* value) {
    if (name == nullptr)
        return;
    TagEntry* entry = Find(name);
    if (entry == nullptr) {
        entries.AddItem(new TagEntry{CxString(name), CxString(value)});
        return;
    }
    // The name is compared as well as the value, since Find may have matched in another case or
    // without the '@'; the caller's spelling replaces the stored one.
    if (entry->name != name || entry->value != value) {
        entry->name.SetTo(name);
        entry->value.SetTo(value);
    }
}

void TagSet::SetInt(const char* name, int32 value) {
    Set(name, CxString("%d", value).Text());
}

// Returns whether the set was changed. When the old name is absent, a non-empty value is still
// stored under the new name, and an empty or null one adds nothing.
bool TagSet::Rename(const char* oldName, const char* newName, const char* value) {
    if (newName == nullptr)
        return false;
    TagEntry* entry = Find(oldName);
    if (entry == nullptr) {
        if (value == nullptr || value[0] == 0)
            return false;
        Set(newName, value);
        return true;
    }
    if (entry->name == newName && entry->value == value)
        return false;
    entry->name.SetTo(newName);
    entry->value.SetTo(value);
    return true;
}

void TagSet::Remove(const char* name) {
    // A line may hold a key twice; every entry goes, or the writer that removes a key to write it itself
    // would write the second one again as a tag, and the line would change on every save.
    for (int32 i = entries.CountItems() - 1; i >= 0; --i) {
        if (Matches(*entries.ItemAt(i), name))
            delete static_cast<TagEntry*>(entries.RemoveItem(i));
    }
}

void TagSet::RemoveUserTags() {
    // Backwards, so that a removal does not shift the entries still to be visited.
    for (int32 i = entries.CountItems() - 1; i >= 0; --i) {
        TagEntry* entry = entries.ItemAt(i);
        // RemoveItem only takes the entry out of the list; freeing it is left to this code,
        // although the list owns its items.
        if (entry->name.FirstChar() == '@')
            delete static_cast<TagEntry*>(entries.RemoveItem(i));
    }
}

bool TagSet::HasValue(const char* name) const {
    const TagEntry* entry = Find(name);
    return entry != nullptr && entry->value.Length() > 0;
}

bool TagSet::GetValue(const char* name, char* out, int32 outSize) const {
    const TagEntry* entry = Find(name);
    if (entry == nullptr || out == nullptr || outSize <= 0)
        return false;
    // Cut to leave room for the terminator: "abcd" with an outSize of 4 gives "abc", and the
    // result is still true. On false, out is not touched.
    const int32 length = entry->value.Length() < outSize - 1 ? entry->value.Length() : outSize - 1;
    std::memcpy(out, entry->value.Text(), size_t(length));
    out[length] = 0;
    return true;
}

bool TagSet::GetValue(const char* name, CxString& out) const {
    const TagEntry* entry = Find(name);
    if (entry == nullptr)
        return false;
    out = entry->value;
    return true;
}

bool TagSet::ValueHasWord(const char* name, const char* word) const {
    const TagEntry* entry = Find(name);
    if (entry == nullptr || word == nullptr || word[0] == 0)
        return false;
    const char* value = entry->value.Text();
    const size_t wordLength = std::strlen(word);
    // Continues one byte past each rejected hit: in "jazzy, jazz" the first "jazz" fails because
    // of the 'y' behind it, and the second one matches. Case counts here, whatever case_sensitive
    // says.
    for (const char* hit = std::strstr(value, word); hit != nullptr; hit = std::strstr(hit + 1, word)) {
        const bool startOk = hit == value || hit[-1] == ' ' || hit[-1] == ',' || hit[-1] == '"';
        const char after = hit[wordLength];
        const bool endOk = after == 0 || after == ',' || after == '"' || after == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

bool TagSet::ValueEquals(const char* name, const char* text) const {
    const TagEntry* entry = Find(name);
    if (entry == nullptr)
        return false;
    CxString value = entry->value;
    if (value.FirstChar() == '"') {
        CxString inner;
        // Two characters go when a closing quote is present, one when it is not. A lone quote is
        // shorter than 2, so it loses one character and becomes empty instead of getting a
        // negative length.
        const int32 cut = value.LastChar() == '"' && value.Length() >= 2 ? 2 : 1;
        inner.SetTo(value.Text() + 1, value.Length() - cut);
        value = inner;
    }
    return CompareNoCase(value.Text(), text != nullptr ? text : "") == 0;
}

// An upper bound for all three Format methods, with the same 10 bytes an entry that FormatEntries
// asks for, so a buffer of this size holds every entry. For an empty set it is 0, and a size of 0
// makes Format leave the buffer unwritten, without even a terminator.
int32 TagSet::TextLength() const {
    int64 length = 0;
    for (int32 i = 0; i < entries.CountItems(); ++i) {
        const TagEntry* entry = entries.ItemAt(i);
        length += entry->name.Length() + 10;
        if (entry->value.Length() > 0)
            length += FormattedValue(entry->value).Length();
    }
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : int32(length);
}

void TagSet::FormatEntries(char* out, int32 size, FormatKind kind) const {
    if (out == nullptr || size <= 0)
        return;
    out[0] = 0;
    int32 used = 0;
    for (int32 i = 0; i < entries.CountItems(); ++i) {
        const TagEntry* entry = entries.ItemAt(i);
        const char* name = entry->name.Text();
        // An entry without a name cannot be looked up and would not read back.
        if (name[0] == 0)
            continue;
        // These names are matched exactly, so "Name" is still written as an attribute.
        if (kind == FormatKind::kAttributes &&
            (name[0] == '_' || std::strcmp(name, "name") == 0 || std::strcmp(name, "group") == 0))
            continue;
        if (kind == FormatKind::kUserTags) {
            if (name[0] != '@')
                continue;
            ++name;
        }
        const int32 nameLength = int32(std::strlen(name));
        const CxString value = entry->value.Length() > 0 ? FormattedValue(entry->value) : CxString();
        // The separators and terminator take at most 4 of the 10 bytes, so snprintf never
        // truncates and its result can be added to used. An entry key=ab needs 15 free bytes and
        // advances used by 8.
        const int64 needed = int64(used) + nameLength + value.Length() + 10;
        // Stops at the first entry that does not fit, even if a later one would; the output holds
        // whole entries only.
        if (int64(size) < needed)
            break;
        if (value.Length() == 0)
            used += std::snprintf(out + used, size_t(size - used), "%s; ", name);
        else
            used += std::snprintf(out + used, size_t(size - used), "%s=%s; ", name, value.Text());
    }
}

void TagSet::Format(char* out, int32 size) const {
    FormatEntries(out, size, FormatKind::kAll);
}
void TagSet::FormatAttributes(char* out, int32 size) const {
    FormatEntries(out, size, FormatKind::kAttributes);
}
void TagSet::FormatUserTags(char* out, int32 size) const {
    FormatEntries(out, size, FormatKind::kUserTags);
}

TagSet* TagSetParse(const char* text) {
    return TagSetParse(text, nullptr);
}

// The caller owns the set. Null text gives an empty set, not null.
TagSet* TagSetParse(const char* text, const char* end) {
    auto* set = new TagSet();
    set->SetText(text, end);
    return set;
}

// Null means that the tag is valid. A message naming a character lives in a buffer of the thread,
// so the next such message overwrites it.
const char* TagValidate(const void* /*unused*/, const char* text) {
    thread_local char message[96];
    if (text == nullptr)
        return nullptr;
    const char* equals = std::strchr(text, '=');
    const size_t nameLength = equals != nullptr ? size_t(equals - text) : std::strlen(text);
    auto nameHas = [&](char c) { return std::memchr(text, c, nameLength) != nullptr; };
    if (nameHas(' '))
        return "Invalid tag: space character not allowed.";
    for (const char* c = ";,:<>/*+-&|"; *c != 0; ++c) {
        if (nameHas(*c)) {
            std::snprintf(message, sizeof(message), "Invalid tag: character '%c' not allowed.", *c);
            return message;
        }
    }
    if (equals == nullptr)
        return nullptr;
    const char* value = equals + 1;
    if (value[0] == '"') {
        // The search starts behind the opening quote, so x=" counts as unclosed. Since only the
        // last quote must end the text, quotes and separators inside are accepted.
        const char* last = std::strrchr(value + 1, '"');
        if (last == nullptr)
            return "Invalid tag: missing closing '\"'.";
        if (last[1] != 0)
            return "Invalid tag: unexpected character after closing '\"'.";
        return nullptr;
    }
    // The name ends at the first '=', so a=b=c is refused here. Spaces are allowed in a value,
    // though not in a name.
    for (const char* c = "=;,:<>/*+-&|"; *c != 0; ++c) {
        if (std::strchr(value, *c) != nullptr) {
            std::snprintf(message, sizeof(message), "Invalid tag: character '%c' not allowed in value.", *c);
            return message;
        }
    }
    return nullptr;
}

// Copies the pairs whose key passes keep into one string and parses that: with keep refusing "b",
// the line a=1; b=2; c=3 gives a and c.
TagSet* TagSetParsePairs(PropertyList& line, const std::function<bool(const std::string& key)>& keep) {
    const char* p = line.CurrentLine();
    const char* end = line.CurrentLineEnd();
    std::string kept;
    while (p != nullptr && p < end) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p >= end || *p == '\r' || *p == '\n')
            break;
        const char* next = line.SkipPair(p);
        // A result that does not move forward within the line ends the loop, which could otherwise
        // run forever. The rest of the line is kept whole, without asking keep.
        if (next == nullptr || next <= p || next > end) {
            kept.append(p, size_t(end - p));
            break;
        }
        const char* keyEnd = p;
        while (keyEnd < next && *keyEnd != '=' && *keyEnd != ' ')
            ++keyEnd;
        if (keep(std::string(p, keyEnd))) {
            kept.append(p, size_t(next - p));
            kept += "; ";
        }
        // The semicolon is stepped over because the copy above has already added its own.
        p = next < end && *next == ';' ? next + 1 : next;
    }
    return TagSetParse(kept.c_str());
}
