#include "CORVEX/UtilityKit/Utf8Text.h"

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at p (0 when none starts there); overlong forms, surrogates and
// values beyond U+10FFFF are not well formed.
int32 WellFormedLength(const unsigned char* p, size_t available) {
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    int32 need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < size_t(need))
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (int32 i = 2; i < need; ++i) {
        if (!IsContinuation(p[i]))
            return 0;
    }
    return need;
}

} // namespace

int32 Utf8Text::SequenceLength(const char* text, int32 length, int32 position) {
    if (text == nullptr || position < 0 || position >= length)
        return 0;
    const int32 found =
        WellFormedLength(reinterpret_cast<const unsigned char*>(text) + position, size_t(length - position));
    return found > 0 ? found : 1;
}

int32 Utf8Text::Next(const char* text, int32 length, int32 position) {
    if (position >= length)
        return length;
    if (position < 0)
        return 0;
    return position + SequenceLength(text, length, position);
}

int32 Utf8Text::Previous(const char* text, int32 length, int32 position) {
    if (position <= 0 || text == nullptr)
        return 0;
    if (position > length)
        return length;
    // A well-formed character is at most four bytes and its lead byte is never inside another one.
    for (int32 back = 2; back <= 4 && position - back >= 0; ++back) {
        const int32 start = position - back;
        if (WellFormedLength(reinterpret_cast<const unsigned char*>(text) + start, size_t(length - start)) ==
            back)
            return start;
    }
    return position - 1;
}

int32 Utf8Text::CutLength(const char* text, int32 length, int32 limit) {
    if (text == nullptr || limit <= 0 || length <= 0)
        return 0;
    if (length <= limit)
        return length;
    int32 position = 0;
    while (position < length) {
        const int32 next = position + SequenceLength(text, length, position);
        if (next > limit)
            break;
        position = next;
    }
    return position;
}

std::string Utf8Text::OneLine(const char* data, size_t size, int32 limit) {
    std::string out;
    if (data == nullptr || limit <= 0)
        return out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t position = 0;
    while (position < size) {
        const unsigned char byte = bytes[position];
        if (byte == '\n' || byte == '\r')
            break;
        const int32 sequence = WellFormedLength(bytes + position, size - position);
        if (sequence == 0 || (sequence == 1 && (byte < 0x20 || byte == 0x7F) && byte != '\t')) {
            ++position;
            continue;
        }
        if (int32(out.size()) + sequence > limit)
            break;
        if (byte == '\t')
            out.push_back(' ');
        else
            out.append(data + position, size_t(sequence));
        position += size_t(sequence);
    }
    return out;
}

bool Utf8Text::IsWellFormed(const char* text, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t position = 0;
    while (position < size) {
        const int32 sequence = WellFormedLength(bytes + position, size - position);
        if (sequence == 0)
            return false;
        position += size_t(sequence);
    }
    return true;
}

int32 Utf8Text::CountCharacters(const char* text, int32 length) {
    int32 count = 0;
    for (int32 position = 0; position < length; position = Next(text, length, position))
        ++count;
    return count;
}
