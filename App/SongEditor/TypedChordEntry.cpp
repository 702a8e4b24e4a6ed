/*
 * Turns a line of typed chord names and parenthesised scales into the chords and scales of song
 * sections. Apply makes one pass over the text: a parenthesised item goes through ParseRoot and
 * the scale library into the current section's scale, and any other word goes through the chord
 * parser and is rendered with the scale the section reports at that moment. A scale must therefore
 * stand before the chord it is meant for. When advancing, NextSection moves the selection along
 * with the reading position. Unknown words are collected and do not stop the reading.
 */
#include "App/SongEditor/TypedChordEntry.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <strings.h>

namespace {

// The cast keeps bytes above 127 from turning negative where char is signed, so they do not count
// as blanks, while tabs and other control characters do.
bool IsBlank(char c) {
    return uint8(c) <= 32;
}

int32 LetterValue(char c) {
    switch (c) {
    case 'c':
    case 'C':
        return 0;
    case 'd':
    case 'D':
        return 2;
    case 'e':
    case 'E':
        return 4;
    case 'f':
    case 'F':
        return 5;
    case 'g':
    case 'G':
        return 7;
    case 'a':
    case 'A':
        return 9;
    case 'b':
    case 'B':
    case 'h':
    case 'H':
        return 11;
    default:
        return -1;
    }
}

// The section that starts where this one ends, selected in its place; null at the song's end.
SongFragment* NextSection(Song& song, SongFragment* section) {
    section->selected = 0;
    SongFragment* next = song.FragmentAt(section->position + section->length, -1);
    // Finding the same section again, as a section of length 0 could, counts as the end; otherwise
    // the walk would stay in place.
    if (next == nullptr || next == section)
        return nullptr;
    next->selected = 1;
    return next;
}

// The library's scale of the name in any letter case; a name the library does not know leaves no
// usable scale of the section's own.
void SetScaleByName(Scale& scale, const std::string& name, int32 root) {
    const ScaleLibrary* library = ScaleLibrary::Current();
    const Scale* found = nullptr;
    // The library is read until ScaleAt gives null, with no count asked for. Without a library
    // nothing is found, and the call ends as it does for an unknown name.
    for (int32 i = 0; library != nullptr && found == nullptr; ++i) {
        const Scale* each = library->ScaleAt(i);
        if (each == nullptr)
            break;
        if (strcasecmp(each->name, name.c_str()) == 0)
            found = each;
    }
    if (found == nullptr || scale.SetByName(found->name, int16(root)) != 0)
        scale = Scale();
}

void SetChord(SongFragment* section, const Chord& typed) {
    Chord chord = typed;
    const Scale* scale = section->GetScale();
    // Notation 0 stores the chord taken out of scale degrees, any other stores it as degrees.
    // Render comes after the copy because it works on the section's own chord.
    if (section->GetChordNotation() == 0)
        chord.FromScaleDegrees(scale, false);
    else
        (void)chord.ToScaleDegrees(scale, false);
    section->chord = chord;
    section->chord.Render(scale);
}

} // namespace

namespace TypedChordEntry {

// Reads no more than length characters and needs no closing null. "Bb minor" gives 10 with 2 used;
// "dorian" starts with a D but goes on with a letter, so it gives 0 with none used, and the whole
// word is left for the scale's name.
int32 ParseRoot(const char* text, size_t length, size_t* used) {
    size_t i = 0;
    int32 root = 0;
    if (length > 0 && LetterValue(text[0]) >= 0) {
        root = LetterValue(text[0]);
        i = 1;
        if (i < length && text[i] == 'b') {
            --root;
            ++i;
        } else if (i < length && text[i] == '#') {
            ++root;
            ++i;
        }
        // A letter only stands for the root before a blank: "(dorian)" names a scale alone.
        if (i < length && !IsBlank(text[i])) {
            root = 0;
            i = 0;
        }
    }
    if (used != nullptr)
        *used = i;
    return (root + 12) % 12;
}

Outcome Apply(Song& song, SongFragment* section, const std::string& whole, bool advance) {
    Outcome outcome;
    outcome.current = section;
    if (section == nullptr)
        return outcome;
    const std::string text = whole.substr(0, kMaxText);
    const size_t n = text.size();
    SongFragment* current = section;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i]))
            ++i;
    };
    while (current != nullptr) {
        skipBlanks();
        if (i >= n)
            break;
        if (text[i] == '(') {
            const size_t close = text.find(')', i + 1);
            if (close == std::string::npos)
                break;
            const char* inside = text.c_str() + i + 1;
            const size_t length = close - i - 1;
            size_t used = 0;
            const int32 root = ParseRoot(inside, length, &used);
            while (used < length && IsBlank(inside[used]))
                ++used;
            const std::string name(inside + used, length - used);
            SetScaleByName(current->scale, name, root);
            ++outcome.scalesSet;
            i = close + 1;
            if (advance) {
                skipBlanks();
                // With two scales in a row the first keeps its section, or the second would
                // overwrite it: "(c minor) (g minor) cm" sets only the scale of the first section,
                // then the scale and chord of the second.
                if (i < n && text[i] == '(') {
                    current = NextSection(song, current);
                    if (current != nullptr)
                        outcome.current = current;
                }
            }
            continue;
        }
        size_t end = i;
        while (end < n && !IsBlank(text[end]))
            ++end;
        const std::string item = text.substr(i, end - i);
        i = end;
        const Chord chord = Chord::ChordFromText(item.c_str());
        if (chord.notecount > 0 && chord.name[0] != '\0') {
            SetChord(current, chord);
            ++outcome.chordsSet;
        } else {
            if (!outcome.unrecognized.empty())
                outcome.unrecognized += ", ";
            outcome.unrecognized += item;
        }
        // An unrecognised word moves on too and so uses up its section: of three words with an
        // unknown one in the middle, the chords land in the first and third section. Without
        // advance each chord replaces the one before.
        if (advance && i < n) {
            SongFragment* next = NextSection(song, current);
            if (next == nullptr)
                break;
            current = next;
            outcome.current = current;
        }
    }
    return outcome;
}

} // namespace TypedChordEntry
