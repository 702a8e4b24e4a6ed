// Library record text read in place: every getter on every line and nested block stays inside the input,
// and what a getter delivers, written again by the matching setter, reads back the same.
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int32 kMaxLines = 64;
constexpr int32 kMaxKeys = 16;
constexpr int32 kMaxDepth = 4;
// Nested blocks multiply the walks; this many per input keeps each run short.
constexpr int32 kMaxWalks = 256;
int32 gWalks = 0;

bool IsPlainKey(const CxString& key) {
    if (key.Length() == 0 || key.FirstChar() == '_')
        return false;
    for (const char* p = key.Text(); *p != 0; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

void CheckRoundTrip(const char* key, PropertyList& line) {
    int32 number = 0;
    if (line.GetInt(key, &number, 0) == 0) {
        PropertyList again;
        again.SetInt(key, number);
        int32 back = 0;
        if (again.GetInt(key, &back, 0) != 0 || back != number)
            std::abort();
    }
    CxString text;
    if (line.GetString(key, text, 0) == 0) {
        const char* p = text.Text();
        if (std::strpbrk(p, ";\r\n") != nullptr)
            return;
        PropertyList again;
        again.SetString(key, p);
        CxString back;
        if (again.GetString(key, back, 0) != 0 || back != text) {
            std::fprintf(stderr, "%s: read \"%s\", written and read \"%s\"\n", key, p, back.Text());
            std::abort();
        }
        // The same value with a backslash at its end, where a bare element can hold it, comes back
        // unchanged too, and the pair behind it stays found.
        if (std::strcmp(key, "after") != 0 && text.Length() > 0 && text.FirstChar() != ' ' &&
            text.FirstChar() != '\t' && std::strpbrk(p, ",{}\"") == nullptr) {
            const CxString ending = text + "\\";
            PropertyList ended;
            ended.SetString(key, ending.Text());
            ended.SetInt("after", 7);
            CxString endedBack;
            int32 after = 0;
            if (ended.GetString(key, endedBack, 0) != 0 || endedBack != ending ||
                ended.GetInt("after", &after, 0) != 0 || after != 7) {
                std::fprintf(stderr, "%s: set \"%s\", read \"%s\"\n", key, ending.Text(), endedBack.Text());
                std::abort();
            }
        }
    }
}

void Walk(PropertyList& line, int32 depth) {
    if (++gWalks > kMaxWalks)
        return;
    // The keys of the line, as the record reader sees them.
    std::unique_ptr<TagSet> tags(TagSetParse(line.CurrentLine(), line.CurrentLineEnd()));
    for (int32 i = 0; i < tags->CountEntries() && i < kMaxKeys; ++i) {
        const CxString key = tags->EntryAt(i)->name;
        const char* name = key.Text();
        int32 number = 0;
        float real = 0.0f;
        char small[8];
        CxString text;
        const uint8* bytes = nullptr;
        int32 length = 0;
        for (int32 index = -1; index < 3; ++index) {
            line.GetInt(name, &number, index);
            line.GetFloat(name, &real, index);
            line.GetString(name, small, index);
            line.GetString(name, text, index);
            line.GetText(name, small, index);
            line.GetText(name, text, index);
            if (line.GetBinary(name, &bytes, &length, index) == 0 &&
                (length < 0 || length > line.TextLength()))
                std::abort();
        }
        line.FindKey(name, 1);
        if (IsPlainKey(key))
            CheckRoundTrip(name, line);
        if (depth < kMaxDepth) {
            PropertyList block;
            for (int32 index = 0; index < 2; ++index) {
                if (line.GetBlock(name, block, index) == 0)
                    Walk(block, depth + 1);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0 || size > (1u << 16))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    gWalks = 0;
    PropertyList file(text, text + size);
    PropertyList line(file, false);
    for (int32 n = 0; n < kMaxLines; ++n) {
        line.SetTo(file, false);
        if (line.CurrentLine() < text || line.CurrentLineEnd() > text + size)
            std::abort();
        Walk(line, 0);
        PropertyList copy(file, true);
        Walk(copy, 0);
        if (file.NextLine() != 0)
            break;
    }
    return 0;
}
