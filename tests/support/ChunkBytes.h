#pragma once
// Builders for hand-made chunk bytes in the chunk readers' tests: little-endian words, terminated texts and
// the committed fixtures under tests/data/phrases/.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

namespace chunkbytes {

inline std::vector<uint8_t> ReadFixture(const char* name) {
    std::ifstream stream(std::string(VELLATONE_TEST_DATA) + "/phrases/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

inline void PutWord(std::vector<uint8_t>& bytes, int32 value) {
    for (int32 i = 0; i < 4; ++i)
        bytes.push_back(uint8(uint32(value) >> (8 * i)));
}

inline void PutText(std::vector<uint8_t>& bytes, const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

} // namespace chunkbytes
