#include "BaseClasses/Song/SongFragment.h"

int32 SongFragment::GetChordNotation() const {
    for (const SongFragment* node = this; node != nullptr; node = node->parent) {
        if (node->chordNotation >= 0)
            return node->chordNotation;
    }
    return kNotationInherit;
}
