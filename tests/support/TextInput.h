#pragma once
// Typing into a headless window the way the X backend reports keys: each character a press and a
// release with its key symbol and UTF-8 text, named keys by their symbols.

#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <chrono>
#include <string>
#include <thread>

namespace textinput {

constexpr uint32_t kReturn = 0xFF0D;
constexpr uint32_t kEscape = 0xFF1B;
constexpr uint32_t kTab = 0xFF09;
constexpr uint32_t kBackSpace = 0xFF08;
constexpr uint32_t kLeft = 0xFF51;
constexpr uint32_t kHome = 0xFF50;
constexpr uint32_t kEnd = 0xFF57;

// The key symbol of an ASCII character as the keyboard gives it without Shift; Unicode symbols beyond.
inline uint32_t KeySymOf(const std::string& character) {
    const unsigned char c = static_cast<unsigned char>(character[0]);
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    if (c < 0x80)
        return c;
    return 0x1000000;
}

// In one call: a key that closes the window (Return in a panel) takes its release with it.
inline void Key(NativeWindowHeadless* native, uint32_t keySym, uint32_t modifiers = 0,
                const std::string& text = "") {
    native->InjectKeyStroke(keySym, modifiers, text, text);
}

inline void TypeText(NativeWindowHeadless* native, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        const std::string character = text.substr(i, length);
        Key(native, KeySymOf(character), 0, character);
        i += length;
    }
}

// Control and a letter: the text is the control character the keyboard gives.
inline void ControlKey(NativeWindowHeadless* native, char letter) {
    Key(native, uint32_t(letter - 'A' + 'a'), kNativeControl, std::string(1, char(letter - 'A' + 1)));
}

} // namespace textinput
