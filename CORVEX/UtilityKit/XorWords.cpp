#include "CORVEX/UtilityKit/XorWords.h"

void XorWords(uint32* words, uint32 value, int32 count) {
    for (int32 i = 0; i < count; ++i)
        words[i] ^= value;
}
