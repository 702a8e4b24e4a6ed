/*
 * Converts chord voicings between their text, a name, '@' and sections split by '$', and the
 * packed bytes that VoicingCursor walks. On the way in, ParseEntries turns a section into Entry
 * records and PackEntries writes them; PackedText goes the other way. Functions that change a
 * section split the text with SplitVoicing, pick the section by note count and join the parts
 * again. That count is not stored but derived by VoicingSectionNoteCount from separators and
 * marks.
 */
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Harmony/VoicingCursor.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32 kFieldBytes = Chord::kVoicingBytes;
constexpr int32 kMaxOffsets = Chord::kOffsetCountMask;

struct BuiltIn {
    int32 code;
    const char* text;
};

// A section is picked by how many notes it lists: "1;0;0" serves three notes, "1;0;0;0" four. The
// fourth inversion starts at four notes, so a three-note chord finds no section in it.
constexpr BuiltIn kBuiltIns[] = {
    {kVoicingFirstInversion, "1ST INV@1;0;0$1;0;0;0$1;0;0;0;0$1;0;0;0;0;0$1;0;0;0;0;0;0"},
    {kVoicingSecondInversion, "2ND INV@1;1;0$1;1;0;0$1;1;0;0;0$1;1;0;0;0;0$1;1;0;0;0;0;0"},
    {kVoicingThirdUp, "3RD UP@0;1;0$0;1;0;0$0;1;0;0;0$0;1;0;0;0;0$0;1;0;0;0;0;0"},
    {kVoicingDropThird, "DROP 3RD@0;-1;0$0;-1;0;0$0;-1;0;0;0$0;-1;0;0;0;0$0;-1;0;0;0;0;0"},
    {kVoicingThirdInversion, "3RD INV@1;1;1$1;1;1;0$1;1;1;0;0$1;1;1;0;0;0$1;1;1;0;0;0;0"},
    {kVoicingFourthInversion, "4TH INV@1;1;1;1$1;1;1;1;0$1;1;1;1;0;0$1;1;1;1;0;0;0"},
};

struct Mark {
    const char* text;
    uint8 bits;
};

constexpr Mark kMarks[] = {
    {"+7:", Chord::kMark7th},
    {"+9:", Chord::kMark9th},
    {"+11:", Chord::kMark11th},
    {"+13:", Chord::kMark13th},
};

const char* MarkText(uint8 header) {
    for (const Mark& mark : kMarks) {
        if ((header & Chord::kExtensionMask) == mark.bits)
            return mark.text;
    }
    return "";
}

// One entry of a section as written in the text.
struct Entry {
    // An empty entry has no text before its ';' and packs to kNoteWithoutOffset, while a written 0
    // packs to a header and an offset.
    bool empty = true;
    uint8 mark = 0;
    std::vector<int8> offsets;
};

// A signed decimal number at p (leading blanks and a sign allowed); 0 and p unmoved when there is none.
int8 ReadOffset(const char*& p) {
    const char* q = p;
    while (*q == ' ' || *q == '\t')
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
    }
    if (*q < '0' || *q > '9')
        return 0;
    int32 value = 0;
    while (*q >= '0' && *q <= '9') {
        // Once the value reaches 100000, further digits are stepped over but not added, so it
        // stays at or below 999999 and cannot overflow before it is clamped.
        if (value < 100000)
            value = value * 10 + (*q - '0');
        ++q;
    }
    p = q;
    return PitchMath::ClampToInt8(negative ? -value : value);
}

// A ';' closes an entry, so "1;;0" gives three entries with an empty one in the middle, and "1;"
// gives one. An opening '[' is optional.
std::vector<Entry> ParseEntries(const char* text) {
    std::vector<Entry> entries;
    if (text == nullptr)
        return entries;
    const char* p = text;
    if (*p == '[')
        ++p;
    while (*p != '\0' && *p != ']') {
        Entry entry;
        if (*p == ';') {
            ++p;
            entries.push_back(entry);
            continue;
        }
        entry.empty = false;
        for (const Mark& mark : kMarks) {
            const size_t length = std::strlen(mark.text);
            if (std::strncmp(p, mark.text, length) == 0) {
                entry.mark = mark.bits;
                p += length;
                break;
            }
        }
        // A value is pushed before the comma test, so a non-empty entry has at least one offset (0
        // when no number is there). ChooseOffset and the packed header rely on that.
        for (;;) {
            const int8 value = ReadOffset(p);
            if (int32(entry.offsets.size()) < kMaxOffsets)
                entry.offsets.push_back(value);
            while (*p != '\0' && *p != ',' && *p != ';' && *p != ']')
                ++p;
            if (*p != ',')
                break;
            ++p;
            // Read as int8, bytes from 0x80 up are negative and are skipped together with blanks
            // and control characters.
            while (*p != '\0' && int8(*p) <= 32)
                ++p;
        }
        entries.push_back(entry);
        if (*p == ';' || *p == ']')
            ++p;
    }
    return entries;
}

// Picks the offset that stands for the whole entry: 0, else 1, else -1, else the one nearest to 0.
// So {2,-1} gives -1, {3,-2} gives -2, and for {2,-2} the strict comparison keeps the earlier 2.
// The list must not be empty, since front() is read.
int8 ChooseOffset(const std::vector<int8>& offsets) {
    for (const int8 preferred : {int8(0), int8(1), int8(-1)}) {
        for (const int8 value : offsets) {
            if (value == preferred)
                return value;
        }
    }
    int8 best = offsets.front();
    for (const int8 value : offsets) {
        if ((value < 0 ? -value : value) < (best < 0 ? -best : best))
            best = value;
    }
    return best;
}

// Packs the entries into dest; returns how many entries fitted before the end byte.
int32 PackEntries(const std::vector<Entry>& entries, bool allOffsets, uint8* dest) {
    std::memset(dest, 0, size_t(kFieldBytes));
    int32 position = 0;
    int32 packed = 0;
    for (const Entry& entry : entries) {
        if (entry.empty) {
            // The last byte is held back for the end byte. An entry that does not fit stops the
            // packing instead of being skipped, so the packed entries are the first ones of the
            // list and keep their indexes.
            if (position + 1 > kFieldBytes - 1)
                break;
            dest[position++] = Chord::kNoteWithoutOffset;
        } else {
            const int32 count = allOffsets ? int32(entry.offsets.size()) : 1;
            if (position + 1 + count > kFieldBytes - 1)
                break;
            // With a count of at least 1 the header cannot be mistaken for the zero end byte.
            // "+9:0,1" becomes kMark9th with 2 in the low bits, then 0 and 1.
            dest[position++] = uint8(entry.mark | count);
            if (allOffsets) {
                // An offset of -1 is stored as 0xFF, the same byte as kNoteWithoutOffset; a reader
                // tells them apart by counting offsets from the header.
                for (const int8 value : entry.offsets)
                    dest[position++] = uint8(value);
            } else {
                dest[position++] = uint8(ChooseOffset(entry.offsets));
            }
        }
        ++packed;
    }
    dest[position] = Chord::kSectionEnd;
    return packed;
}

std::string AfterAt(const char* voicing) {
    const char* at = std::strchr(voicing, '@');
    return at != nullptr ? std::string(at + 1) : std::string(voicing);
}

// Pieces between '$' separators, empty pieces included; an empty text has no pieces.
std::vector<std::string> SplitSections(const std::string& text) {
    std::vector<std::string> sections;
    if (text.empty())
        return sections;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find('$', begin);
        if (end == std::string::npos) {
            sections.push_back(text.substr(begin));
            return sections;
        }
        sections.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
}

// The head (up to and including the first '@'; empty without one) and the sections after it.
void SplitVoicing(const char* voicing, std::string& head, std::vector<std::string>& sections) {
    const char* at = std::strchr(voicing, '@');
    head = at != nullptr ? std::string(voicing, size_t(at - voicing + 1)) : std::string();
    sections = SplitSections(AfterAt(voicing));
}

// Each section follows a '$', except directly after the '@'.
std::string JoinVoicing(const std::string& head, const std::vector<std::string>& sections) {
    std::string text = head;
    for (const std::string& section : sections) {
        if (text.empty() || text.back() != '@')
            text += '$';
        text += section;
    }
    return text;
}

std::string PackedText(const uint8* section) {
    std::string text;
    VoicingCursor cursor(section);
    // The loop's step clears first after a continue too, so a note without offset still gets its
    // ';', as in "0;;1".
    for (bool first = true; cursor.Next(); first = false) {
        if (!first)
            text += ';';
        if (cursor.IsNoteWithoutOffset())
            continue;
        text += MarkText(cursor.Header());
        for (int32 k = 0; k < cursor.OffsetCount(); ++k) {
            if (k > 0)
                text += ',';
            text += std::to_string(cursor.Offset(k));
        }
    }
    return text;
}

// For a kind without a mark, VoicingHasExtensionMark answers false, while
// RemoveVoicingExtensionMark falls back to "+13:".
const char* ExtensionMark(int32 kind) {
    switch (kind) {
    case 7:
        return "+7:";
    case 9:
        return "+9:";
    case 11:
        return "+11:";
    case 13:
        return "+13:";
    default:
        return nullptr;
    }
}

} // namespace

const char* BuiltInVoicing(int32 code) {
    for (const BuiltIn& builtIn : kBuiltIns) {
        if (builtIn.code == code)
            return builtIn.text;
    }
    return nullptr;
}

// Counts chord notes without extensions: the separators give the number of entries, and the '+' of
// a mark takes its entry out again. "0;1;0;+9:0" has three ';' and one '+', so 1 + 3 - 1 = 3. Null
// and empty text both count 1.
int32 VoicingSectionNoteCount(const char* section) {
    if (section == nullptr)
        return 1;
    int32 count = 1;
    for (const char* p = section; *p != '\0'; ++p) {
        if (*p == ';')
            ++count;
        else if (*p == '+')
            --count;
    }
    return count;
}

CxString VoicingSectionForCount(const char* voicing, int32 noteCount) {
    if (voicing == nullptr)
        return CxString();
    for (const std::string& section : SplitSections(AfterAt(voicing))) {
        if (VoicingSectionNoteCount(section.c_str()) == noteCount)
            return CxString(section.c_str());
    }
    return CxString();
}

CxString VoicingSectionForCountOrFewer(const char* voicing, int32 noteCount) {
    // Goes down to 0 because a section that holds just an extension, such as "+9:0", counts 1 - 1
    // = 0. With the built-in first inversion, 8 notes end at its seven-note section and 2 notes
    // find nothing.
    for (int32 n = noteCount; n >= 0; --n) {
        CxString section = VoicingSectionForCount(voicing, n);
        if (section.Length() > 0)
            return section;
    }
    return CxString();
}

CxString VoicingName(const char* voicing) {
    if (voicing == nullptr)
        return CxString();
    const char* at = std::strchr(voicing, '@');
    if (at == nullptr)
        return CxString();
    CxString name;
    name.SetTo(voicing, int32(at - voicing));
    return name;
}

CxString SmallestVoicingSection(const char* voicing) {
    if (voicing == nullptr)
        return CxString();
    const std::vector<std::string> sections = SplitSections(AfterAt(voicing));
    const std::string* best = nullptr;
    int32 bestCount = 0;
    for (const std::string& section : sections) {
        const int32 count = VoicingSectionNoteCount(section.c_str());
        if (best == nullptr || count < bestCount) {
            best = &section;
            bestCount = count;
        }
    }
    return best != nullptr ? CxString(best->c_str()) : CxString();
}

// The new section's own note count decides which one it replaces; without a match it is added at
// the end. "X@1;0" given "0;1" becomes "X@0;1"; given "1;0;0" it becomes "X@1;0$1;0;0".
void SetVoicingSectionForCount(CxString& voicing, const CxString& section) {
    std::string head;
    std::vector<std::string> sections;
    SplitVoicing(voicing.Text(), head, sections);
    const int32 count = VoicingSectionNoteCount(section.Text());
    bool replaced = false;
    for (std::string& existing : sections) {
        if (VoicingSectionNoteCount(existing.c_str()) == count) {
            existing = section.Text();
            replaced = true;
            break;
        }
    }
    std::string text = JoinVoicing(head, sections);
    if (!replaced) {
        if (!text.empty() && text.back() != '@')
            text += '$';
        text += section.Text();
    }
    voicing.SetTo(text.c_str());
}

void ParseVoicingSection(const char* section, uint8* dest) {
    if (dest == nullptr)
        return;
    PackEntries(ParseEntries(section), true, dest);
}

void SelectVoicingOffsets(const char* section, uint8* dest) {
    if (dest == nullptr)
        return;
    PackEntries(ParseEntries(section), false, dest);
}

// Writes for an entry its index, the number of extra offsets and the offsets that ChooseOffset did
// not pick. "0,1;;2,-1" becomes 0,1,1, then 1,0 for the empty entry, then 2,1,2 because -1 is
// kept.
void BuildVoicingDoublings(const char* section, uint8* dest) {
    if (dest == nullptr)
        return;
    const std::vector<Entry> entries = ParseEntries(section);
    uint8 selected[kFieldBytes];
    uint8 full[kFieldBytes];
    // The full form can need more bytes and stop earlier, so the smaller count limits the walk to
    // entries that both packings hold.
    const int32 walked = std::min(PackEntries(entries, false, selected), PackEntries(entries, true, full));

    std::memset(dest, 0, size_t(kFieldBytes));
    int32 position = 0;
    for (int32 k = 0; k < walked; ++k) {
        const Entry& entry = entries[size_t(k)];
        std::vector<int8> extra;
        if (!entry.empty) {
            const int8 kept = ChooseOffset(entry.offsets);
            for (const int8 value : entry.offsets) {
                if (value != kept)
                    extra.push_back(value);
            }
        }
        if (position + 2 + int32(extra.size()) > kFieldBytes - 1)
            break;
        dest[position++] = uint8(k);
        dest[position++] = uint8(extra.size());
        for (const int8 value : extra)
            dest[position++] = uint8(value);
    }
    dest[position] = Chord::kDoublingsEnd;
}

void VoicingDataText(const uint8* section, char* out, int32 capacity) {
    if (out == nullptr || capacity <= 0)
        return;
    const std::string text = section != nullptr ? PackedText(section) : std::string();
    const size_t length = std::min(text.size(), size_t(capacity - 1));
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

void VoicingDataText(const uint8* section, CxString& out) {
    out.SetTo(section != nullptr ? PackedText(section).c_str() : "");
}

// Counts the end byte too, so an empty section gives 1. Unlike VoicingCursor::SectionLength, the
// result is not limited to kVoicingBytes: a last group that announces offsets beyond the section
// makes it larger.
int32 VoicingDataLength(const uint8* section) {
    if (section == nullptr)
        return 0;
    VoicingCursor cursor(section);
    while (cursor.Next()) {
    }
    return cursor.Position() + 1;
}

bool VoicingHasExtensionMark(const char* voicing, int32 kind) {
    const char* mark = ExtensionMark(kind);
    return voicing != nullptr && mark != nullptr && std::strstr(voicing, mark) != nullptr;
}

void RemoveVoicingExtensionMark(CxString& voicing, int32 kind, int32 noteCount) {
    std::string head;
    std::vector<std::string> sections;
    SplitVoicing(voicing.Text(), head, sections);
    std::string* target = nullptr;
    for (std::string& section : sections) {
        if (VoicingSectionNoteCount(section.c_str()) == noteCount) {
            target = &section;
            break;
        }
    }
    if (target == nullptr)
        return;
    const char* mark = ExtensionMark(kind);
    if (mark == nullptr)
        mark = "+13:";
    // Takes out the mark, its offsets and one ';', so a section with other entries keeps its note
    // count. From "0;1;0;+7:1;+9:0", kind 7 drops the ';' behind it and leaves "0;1;0;+9:0"; kind
    // 9 comes last, drops the ';' before it and leaves "0;1;0;+7:1".
    const size_t m = target->find(mark);
    if (m != std::string::npos) {
        const size_t separator = target->find(';', m);
        if (separator != std::string::npos)
            target->erase(m, separator - m + 1);
        else if (m > 0 && (*target)[m - 1] == ';')
            target->erase(m - 1);
        else
            target->erase(m);
    }
    voicing.SetTo(JoinVoicing(head, sections).c_str());
}

// Walks the odd degrees from 1, at most up to 13 because visited is clamped to 7. With noteCount
// 3, degrees above 5 are extensions. Keys of degree and offset (1,0), (3,1), (3,0), (9,-1) with
// visited 5 give "0;1,0;;+9:-1": degree 5 has no key and leaves an empty entry, degree 7 leaves
// nothing.
CxString WriteVoicingSection(const VoicingKey* keys, int32 count, int32 noteCount, int32 visited) {
    std::string section;
    visited = std::clamp(visited, 0, 7);
    char number[16];
    for (int32 i = 0; i < visited; ++i) {
        const int32 degree = 2 * i + 1;
        const bool extension = degree > 2 * noteCount - 1;
        if (!extension && i > 0)
            section += ';';
        bool first = true;
        for (int32 k = 0; keys != nullptr && k < count; ++k) {
            if (keys[k].degree != degree)
                continue;
            if (first && extension) {
                std::snprintf(number, sizeof number, ";+%d:", degree);
                section += number;
            } else if (!first) {
                section += ',';
            }
            std::snprintf(number, sizeof number, "%d", keys[k].offset);
            section += number;
            first = false;
        }
    }
    return CxString(section.c_str());
}

void RenameVoicing(CxString& voicing, const char* name) {
    const char* text = voicing.Text() != nullptr ? voicing.Text() : "";
    const char* at = std::strchr(text, '@');
    std::string renamed = name != nullptr ? name : "";
    if (at == nullptr) {
        renamed += '@';
        renamed += text;
    } else {
        renamed += at;
    }
    // text and at point into voicing, so the new text is built completely before SetTo replaces
    // the old one.
    voicing.SetTo(renamed.c_str());
}
