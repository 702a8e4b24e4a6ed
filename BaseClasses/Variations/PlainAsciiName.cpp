#include "BaseClasses/Variations/PlainAsciiName.h"

#include "CORVEX/UtilityKit/CxTypes.h"

namespace {

char PlainLetter(uint32 c) {
    if ((c >= 249 && c <= 252) || c == 181)
        return 'u';
    if (c >= 224 && c <= 230)
        return 'a';
    if (c >= 232 && c <= 235)
        return 'e';
    if (c >= 236 && c <= 239)
        return 'i';
    if (c >= 242 && c <= 246)
        return 'o';
    if (c >= 192 && c <= 198)
        return 'A';
    if (c >= 200 && c <= 203)
        return 'E';
    if (c >= 204 && c <= 207)
        return 'I';
    if (c >= 210 && c <= 214)
        return 'O';
    if (c >= 217 && c <= 220)
        return 'U';
    return '?';
}

bool IsContinuation(uint8 c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text (its code point in codePoint), or 0 when the bytes
// there are not one: such a byte is read as Latin-1.
int32 Utf8Sequence(const uint8* text, uint32& codePoint) {
    const uint8 lead = text[0];
    int32 length;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    for (int32 i = 1; i < length; ++i) {
        // The terminating zero is no continuation byte, so the walk never reads past it.
        if (!IsContinuation(text[i]))
            return 0;
        codePoint = (codePoint << 6) | (text[i] & 0x3F);
    }
    return length;
}

} // namespace

void MakePlainAsciiName(char* name) {
    if (name == nullptr)
        return;
    auto* text = reinterpret_cast<uint8*>(name);
    int32 read = 0;
    int32 write = 0;
    while (text[read] != 0) {
        if (text[read] == '\\') {
            text[write++] = text[read++];
            if (text[read] == 0)
                break;
        }
        const uint8 c = text[read];
        if (c == '"') {
            text[write++] = '\'';
            ++read;
        } else if (c < 32) {
            // A name is one value of a record line: a line break or tab from a file would start another.
            text[write++] = ' ';
            ++read;
        } else if (c <= 127) {
            text[write++] = c;
            ++read;
        } else {
            uint32 codePoint = 0;
            const int32 length = Utf8Sequence(text + read, codePoint);
            text[write++] = uint8(PlainLetter(length > 0 ? codePoint : c));
            read += length > 0 ? length : 1;
        }
    }
    text[write] = 0;
}
