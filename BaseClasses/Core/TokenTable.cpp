/*
 * Keeps a small table of names and values and fills "{name}" references in a text from it. Set and
 * Get cut the name asked for in the same way before comparing, so a name finds its entry however
 * long it was. Expand resolves each reference through Get. Lookup runs linearly from the first
 * entry.
 */
#include "BaseClasses/Core/TokenTable.h"

#include <cstring>

namespace {

// Fills all size bytes: the text cut to size - 1, then zeros. The last byte is therefore always 0,
// and nothing of a longer earlier value remains. A null source stores an empty text.
void CopyCut(char* target, const char* source, int32 size) {
    const size_t length = source != nullptr ? std::strlen(source) : 0;
    const size_t kept = length < size_t(size - 1) ? length : size_t(size - 1);
    if (kept > 0)
        std::memcpy(target, source, kept);
    std::memset(target + kept, 0, size_t(size) - kept);
}

// The count is a public field, so it is brought into 0..128 before it bounds a loop or picks a
// slot.
int32 Clamped(int32 count) {
    return count < 0 ? 0 : (count > TokenTable::kMaxTokens ? TokenTable::kMaxTokens : count);
}

} // namespace

bool TokenTable::Set(const char* name, const char* value) {
    if (name == nullptr)
        return false;
    // Stored names are cut, so a long name is looked up by its stored form.
    char key[kNameSize];
    CopyCut(key, name, kNameSize);
    const int32 used = Clamped(count);
    for (int32 i = 0; i < used; ++i) {
        if (std::strncmp(names[i], key, kNameSize) == 0) {
            CopyCut(values[i], value, kValueSize);
            return true;
        }
    }
    if (used >= kMaxTokens)
        return false;
    std::memcpy(names[used], key, kNameSize);
    CopyCut(values[used], value, kValueSize);
    count = used + 1;
    return true;
}

const char* TokenTable::Get(const char* name) const {
    if (name == nullptr)
        return nullptr;
    char key[kNameSize];
    CopyCut(key, name, kNameSize);
    const int32 used = Clamped(count);
    for (int32 i = 0; i < used; ++i) {
        if (std::strncmp(names[i], key, kNameSize) == 0)
            return values[i];
    }
    return nullptr;
}

CxString TokenTable::Expand(const char* text) const {
    CxString result;
    if (text == nullptr)
        return result;
    const char* p = text;
    while (*p != 0) {
        if (*p == '{') {
            // A failed reference copies only its "{" and scanning resumes one character later, so
            // "{{a}" still expands "{a}".
            const char* close = std::strchr(p + 1, '}');
            if (close != nullptr && close - p - 1 < kNameSize) {
                CxString name;
                name.SetTo(p + 1, int32(close - p - 1));
                const char* value = Get(name.Text());
                if (value != nullptr) {
                    // The value is not scanned again, so braces inside it stay text.
                    result += value;
                    p = close + 1;
                    continue;
                }
            }
        }
        result += *p++;
    }
    return result;
}
