/*
 * Keeps chords, scales and guitar shapes in plain vectors and serves them through the harmony
 * model's library interfaces. The Add methods build entries from interval or pitch lists, and the
 * lookups hand out pointers into the vectors or, for guitar shapes, copies.
 * StandardHarmonyLibraries ties the three together: its guards install them, then its constructor
 * fills the chord and scale sets.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <cstring>

// The pointer leads into the vector, so a later Add may move the chords and leave it dangling. An
// index outside the list gives null.
const Chord* MemoryChordLibrary::ChordAt(int32 index) const {
    if (index < 0 || index >= int32(chords_.size()))
        return nullptr;
    return &chords_[size_t(index)];
}

void MemoryChordLibrary::Add(const char* chordName, const char* shortname,
                             std::initializer_list<int16> intervals) {
    std::vector<int16> notes(intervals);
    Chord chord = Chord::ChordFromNotes(chordName, int32(notes.size()), notes.data(), Chord::kKeyboardChord,
                                        Chord::kNoBass, false);
    // At most size - 1 characters are copied and the last byte is not written here, so the end of
    // a full-length text relies on that byte already being zero.
    std::strncpy(chord.shortname, shortname, sizeof(chord.shortname) - 1);
    // Goes through the other overload so that each added chord also reports the change.
    Add(chord);
}

void MemoryChordLibrary::Add(const Chord& chord) {
    chords_.push_back(chord);
    NoteChange();
}

// Intervals are semitones above the root, and tones past the octave keep their full distance: the
// ninth is 14 (12 + 2) and the thirteenth 21 (12 + 9). The thirteenth chords leave out the
// eleventh, 17.
void MemoryChordLibrary::AddStandardChords() {
    Add("Major", ",M,Maj", {0, 4, 7});
    Add("Minor", "m,min", {0, 3, 7});
    Add("Diminished", "dim,o,\xC2\xB0", {0, 3, 6});
    Add("Augmented", "aug,+", {0, 4, 8});
    Add("Sus2", "sus2", {0, 2, 7});
    Add("Sus4", "sus4,sus", {0, 5, 7});
    Add("Power", "5", {0, 7});
    Add("6th", "6", {0, 4, 7, 9});
    Add("Minor 6th", "m6", {0, 3, 7, 9});
    Add("7th", "7", {0, 4, 7, 10});
    Add("Major 7th", "maj7,M7", {0, 4, 7, 11});
    Add("Minor 7th", "m7,min7", {0, 3, 7, 10});
    Add("Minor Major 7th", "mMaj7,minmaj7", {0, 3, 7, 11});
    // The literal is split before the 7 because a hex escape takes in every hex digit that
    // follows; written in one piece, the 7 would become part of the escape.
    Add("Diminished 7th",
        "dim7,o7,\xC2\xB0"
        "7",
        {0, 3, 6, 9});
    Add("Half-diminished",
        "m7b5,\xC3\xB8"
        "7,\xC3\xB8",
        {0, 3, 6, 10});
    Add("Augmented 7th", "7#5,aug7", {0, 4, 8, 10});
    Add("7sus4", "7sus4", {0, 5, 7, 10});
    Add("7b5", "7b5", {0, 4, 6, 10});
    Add("Add 9", "add9", {0, 4, 7, 14});
    Add("6/9", "69", {0, 4, 7, 9, 14});
    Add("9th", "9", {0, 4, 7, 10, 14});
    Add("Major 9th", "maj9", {0, 4, 7, 11, 14});
    Add("Minor 9th", "m9", {0, 3, 7, 10, 14});
    Add("7b9", "7b9", {0, 4, 7, 10, 13});
    Add("7#9", "7#9", {0, 4, 7, 10, 15});
    Add("11th", "11", {0, 4, 7, 10, 14, 17});
    Add("Minor 11th", "m11", {0, 3, 7, 10, 14, 17});
    Add("13th", "13", {0, 4, 7, 10, 14, 21});
    Add("Major 13th", "maj13", {0, 4, 7, 11, 14, 21});
    Add("Minor 13th", "m13", {0, 3, 7, 10, 14, 21});
    Add("Minor Add 9", "madd9", {0, 3, 7, 14});
}

const Scale* MemoryScaleLibrary::ScaleAt(int32 index) const {
    if (index < 0 || index >= int32(scales_.size()))
        return nullptr;
    return &scales_[size_t(index)];
}

void MemoryScaleLibrary::Add(const char* scaleName, std::initializer_list<int16> intervals) {
    std::vector<int16> list(intervals);
    scales_.emplace_back(scaleName, int32(list.size()), list.data());
}

// Major and Ionian hold the same intervals, as do Minor and Aeolian, so a search by intervals
// cannot tell them apart; only the name does.
void MemoryScaleLibrary::AddStandardScales() {
    Add("None", {});
    Add("Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    Add("Major", {0, 2, 4, 5, 7, 9, 11});
    Add("Minor", {0, 2, 3, 5, 7, 8, 10});
    Add("Harmonic Major", {0, 2, 4, 5, 7, 8, 11});
    Add("Harmonic Minor", {0, 2, 3, 5, 7, 8, 11});
    Add("Melodic Major", {0, 2, 4, 5, 7, 8, 10});
    Add("Melodic Minor", {0, 2, 3, 5, 7, 9, 11});
    Add("Ionian", {0, 2, 4, 5, 7, 9, 11});
    Add("Dorian", {0, 2, 3, 5, 7, 9, 10});
    Add("Phrygian", {0, 1, 3, 5, 7, 8, 10});
    Add("Lydian", {0, 2, 4, 6, 7, 9, 11});
    Add("Mixolydian", {0, 2, 4, 5, 7, 9, 10});
    Add("Aeolian", {0, 2, 3, 5, 7, 8, 10});
    Add("Locrian", {0, 1, 3, 5, 6, 8, 10});
    Add("Phrygian Dominant", {0, 1, 4, 5, 7, 8, 10});
    Add("Lydian Dominant", {0, 2, 4, 6, 7, 9, 10});
    Add("Altered", {0, 1, 3, 4, 6, 8, 10});
    Add("Major Pentatonic", {0, 2, 4, 7, 9});
    Add("Minor Pentatonic", {0, 3, 5, 7, 10});
    Add("Blues", {0, 3, 5, 6, 7, 10});
    Add("Whole Tone", {0, 2, 4, 6, 8, 10});
}

int32 MemoryGuitarChordLibrary::Lookup(const char* chordName, Chord& out) const {
    if (chordName == nullptr)
        return kCxError;
    // Names must match exactly. Of two shapes stored under one name the earlier wins, and without
    // a match `out` stays untouched.
    for (const auto& [shapeName, shape] : shapes_) {
        if (shapeName == chordName) {
            out = shape;
            // The caller gets the pitches without a voicing: both the text and the data are
            // emptied in the copy, while the stored shape keeps its own.
            out.voicing.SetTo("");
            out.voicingdata[0] = Chord::kSectionEnd;
            return kCxOk;
        }
    }
    return kCxError;
}

void MemoryGuitarChordLibrary::Add(const char* chordName, const char* typeName,
                                   std::initializer_list<int16> pitches) {
    std::vector<int16> list(pitches);
    Chord shape = Chord::ChordFromNotes(typeName, int32(list.size()), list.data(), Chord::kGuitarChord,
                                        Chord::kNoBass, false);
    shapes_.emplace_back(chordName, shape);
}

// The guards are declared after the libraries, so they are built once the libraries exist and
// destroyed before them; reordering the members would leave a destroyed library installed for a
// moment.
StandardHarmonyLibraries::StandardHarmonyLibraries()
    : chordGuard_(&chords), scaleGuard_(&scales), guitarGuard_(&guitar) {
    chords.AddStandardChords();
    scales.AddStandardScales();
}
