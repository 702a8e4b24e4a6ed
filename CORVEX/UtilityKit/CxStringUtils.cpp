/*
 * Compares texts byte by byte with ASCII letters folded to capitals; the unbounded form runs the
 * counted loop with the largest int32 as its count.
 */
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <limits>

namespace {

int8 FoldToUpper(char c) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return static_cast<int8>(c);
}

} // namespace

int32 CompareNoCase(const char* a, const char* b) {
    // Texts end at their terminator long before this count.
    return CompareNoCaseN(a, b, std::numeric_limits<int32>::max());
}

int32 CompareNoCaseN(const char* a, const char* b, int32 count) {
    if (count <= 0) {
        return 0;
    }
    if (a == nullptr) {
        a = "";
    }
    if (b == nullptr) {
        b = "";
    }
    for (int32 compared = 0; compared < count; ++compared, ++a, ++b) {
        // Terminators are tested before folding: a byte of 0x80 or more folds to a negative value
        // and would otherwise sort below the end of a text.
        if (*a == 0) {
            return *b == 0 ? 0 : -1;
        }
        if (*b == 0) {
            return 1;
        }
        const int8 foldedA = FoldToUpper(*a);
        const int8 foldedB = FoldToUpper(*b);
        if (foldedA != foldedB) {
            return foldedA < foldedB ? -1 : 1;
        }
    }
    return 0;
}
