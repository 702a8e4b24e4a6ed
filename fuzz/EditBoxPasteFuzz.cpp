// Pasted bytes entering an edit box: whatever they are (malformed UTF-8, NUL, control characters, line
// breaks, any length) the box keeps a well-formed line within its capacity, the caret between two
// characters, and a second paste of the same bytes changes the text only by what still fits.
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Windows/UIEditBox.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

void CheckBox(const UIEditBox& box) {
    const std::string text = box.TextBytes();
    FUZZ_CHECK(int32(text.size()) <= box.Capacity());
    FUZZ_CHECK(Utf8Text::IsWellFormed(text.data(), text.size()));
    for (unsigned char c : text)
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    const int32 caret = box.Caret();
    FUZZ_CHECK(caret >= 0 && caret <= int32(text.size()));
    FUZZ_CHECK(caret == int32(text.size()) ||
               Utf8Text::SequenceLength(text.data(), int32(text.size()), caret) ==
                   Utf8Text::Next(text.data(), int32(text.size()), caret) - caret);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    UIEditBox box(CxRect(0, 0, 120, 20), "Lead \xE2\x99\xAA", UIEditBox::kWindowCapacity,
                  UIEditBox::kStyleSelectAll);
    box.InsertText(bytes, size);
    CheckBox(box);
    const std::string once = box.TextBytes();
    // The whole line fits a fresh box, so the pasted text is exactly the line form of the bytes.
    FUZZ_CHECK(once == Utf8Text::OneLine(bytes, size, UIEditBox::kWindowCapacity));
    box.InsertText(bytes, size);
    CheckBox(box);
    FUZZ_CHECK(box.TextBytes().compare(0, once.size(), once) == 0);
    // Pasted into the middle, then walked over with the keys.
    UIEditBox small(CxRect(0, 0, 60, 20), "ab", 16, 0);
    small.HandleKey(28, 0, "");
    small.InsertText(bytes, size);
    CheckBox(small);
    for (int32 i = 0; i < 20; ++i)
        small.HandleKey(i % 3 == 0 ? 8 : 28, i % 2, "");
    CheckBox(small);
    return 0;
}
