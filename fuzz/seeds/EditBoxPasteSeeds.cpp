/*
 * Copies text out of an edit box on the headless clipboard, then varies it with a zero byte,
 * broken UTF-8, line breaks and sheer length.
 */
#include "Duolith/Windows/UIEditBox.h"
#include "Platform/ClipboardHeadless.h"
#include "fuzz/FuzzSeeds.h"

#include <cstdlib>
#include <string>

namespace {

// What an edit box puts on the clipboard when its text is copied: the bytes another program pastes.
std::string Copied(const char* text) {
    // The 0 keeps a platform that is already set in the environment.
    setenv("VELLATONE_PLATFORM", "headless", 0);
    UIEditBox box(CxRect(0, 0, 120, 20), text, UIEditBox::kWindowCapacity, UIEditBox::kStyleSelectAll);
    box.HandleKey('C', 0x2, "\x03");
    ClipboardHeadless* clipboard = ClipboardHeadless::Instance();
    return clipboard != nullptr ? clipboard->Text(Clipboard::Selection::kClipboard) : std::string(text);
}

} // namespace

VELLATONE_FUZZ_SEEDS(EditBoxPaste) {
    const std::string name = Copied("Caf\xC3\xA9 \xE2\x99\xAA Chorus");
    seeds.Add("copied", name);
    std::string withNul = name;
    // Position 4 falls between the two bytes of the accented letter.
    withNul.insert(4, 1, '\0');
    seeds.Add("nul", withNul);
    std::string malformed = name;
    malformed.insert(2, "\xC3\x28\xFF\xED\xA0\x80");
    seeds.Add("malformed-utf8", malformed);
    seeds.Add("lines", name + "\r\nsecond line\tand a tab");
    std::string large;
    // An unchanged copy is 16 bytes long, so 6400 rounds give exactly 102400 bytes.
    while (large.size() < 100 * 1024)
        large += name;
    seeds.Add("100k", large);
}
