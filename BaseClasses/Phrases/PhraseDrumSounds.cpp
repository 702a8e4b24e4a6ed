// Drum sound matching: a phrase moved to another drum map keeps its sounds, not its pitches. Before the
// move it records the names of the sounds it plays; afterwards each name is matched by words against the
// new map's names and the notes go to the best match's pitch.

#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A sound is moved only to a name scoring at least this.
constexpr int32 kMatchThreshold = 4;

// Compared after normalisation, so "electric" counts here as "elec". A keyword says how a sound is
// played or which variant it is, so it weighs less than an ordinary word such as "snare": 3
// against 10 when found.
constexpr const char* kKeywords[] = {"open", "close", "closed", "mute",  "low",  "mid",
                                     "high", "short", "long",   "pedal", "room", "floor",
                                     "elec", "808",   "1",      "2",     "3",    "4"};
constexpr const char* kWeakWord = "drum";

// A rule applies to a whole word only: the replacement takes the word's place and the extra word
// goes to the end of the list.
struct Normalisation {
    const char* word;
    const char* replacement;
    const char* extra; // null: none
};
constexpr Normalisation kNormalisations[] = {
    {"hi", "high", nullptr},   {"lo", "low", nullptr},    {"sd", "snare", nullptr},
    {"hh", "hi-hat", nullptr}, {"bd", "bass", nullptr},   {"electric", "elec", nullptr},
    {"bd1", "bass", "1"},      {"bd2", "bass", "2"},      {"lo-mid", "low", "mid"},
    {"low-mid", "low", "mid"}, {"hi-mid", "high", "mid"}, {"chh", "closed", "hi-hat"},
    {"ohh", "open", "hi-hat"},
};

bool IsKeyword(const std::string& word) {
    for (const char* keyword : kKeywords) {
        if (word == keyword)
            return true;
    }
    return false;
}

// The lower-cased, normalised words of a name; the extra words a normalisation adds are normalised too.
std::vector<std::string> WordsOf(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text;; ++c) {
        // Only spaces separate words, so "hi-hat" stays one word. Runs of spaces add no empty
        // words, and the terminator closes the last word before the loop ends.
        if (*c == ' ' || *c == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*c == '\0')
                break;
            continue;
        }
        word.push_back(*c >= 'A' && *c <= 'Z' ? char(*c - 'A' + 'a') : *c);
    }
    // Walked by index with the size read each time, because an added extra word can reallocate the
    // vector and must itself be visited. "CHH" becomes "closed", "hi-hat".
    for (size_t i = 0; i < words.size(); ++i) {
        for (const Normalisation& rule : kNormalisations) {
            if (words[i] == rule.word) {
                words[i] = rule.replacement;
                if (rule.extra != nullptr)
                    words.emplace_back(rule.extra);
                break;
            }
        }
    }
    return words;
}

// Scores one direction only: a word of the first list missing from the second costs points, but
// not the reverse. The caller therefore adds both directions. "Snare" against "Snare 2" gives 10
// one way and 10 - 2 = 8 the other, 18 in all.
int32 ScoreWords(const std::vector<std::string>& words, const std::vector<std::string>& others) {
    int32 score = 0;
    for (const std::string& word : words) {
        bool found = false;
        for (const std::string& other : others)
            found = found || other == word;
        if (IsKeyword(word))
            score += found ? 3 : -2;
        else if (word == kWeakWord)
            score += found ? 1 : -1;
        else
            score += found ? 10 : -5;
    }
    return score;
}

struct DrumSoundEntry {
    std::string name;
    int32 sourcePitch = 0;
    // Stays -1 when no name matches well enough; notes on that sound then keep their pitch.
    int32 targetPitch = -1;
};

std::vector<DrumSoundEntry> ParseDrumSounds(const char* text) {
    std::vector<DrumSoundEntry> entries;
    std::string part;
    for (const char* c = text;; ++c) {
        if (*c != ';' && *c != '\0') {
            part.push_back(*c);
            continue;
        }
        const size_t equals = part.find('=');
        // A part needs exactly one '='. This also drops the empty part after the final ';', so
        // "Kick=36;Snare=38;" yields two entries.
        if (equals != std::string::npos && part.find('=', equals + 1) == std::string::npos) {
            DrumSoundEntry entry;
            entry.name = part.substr(0, equals);
            entry.sourcePitch = CxString(part.substr(equals + 1).c_str()).AsInt32();
            entries.push_back(entry);
        }
        part.clear();
        if (*c == '\0')
            break;
    }
    return entries;
}

// The map's first note on the pitch, or null.
const DrumNote* FirstNoteOn(const DrumMap& map, int32 pitch) {
    const int32 index = map.IndexOfPitch(pitch);
    return index >= 0 ? map.notes.NoteAt(index) : nullptr;
}

const DrumSoundEntry* EntryForPitch(const std::vector<DrumSoundEntry>& entries, int32 pitch) {
    for (const DrumSoundEntry& entry : entries) {
        if (entry.sourcePitch == pitch)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Reads the processed pitches, so it must run while they still belong to the old map. The list is
// cleared first: with a null map nothing stale is left for RemapDrumSounds.
void Phrase::RecordDrumSounds(const DrumMap* map) {
    drumsounds.SetTo("");
    if (map == nullptr)
        return;
    // Marking pitches first gives one entry per pitch however many notes play it, in rising order.
    bool used[128] = {};
    for (const PhraseNote& note : processed.notes) {
        if (!note.IsDeleted() && note.pitch >= 0 && note.pitch <= 127)
            used[note.pitch] = true;
    }
    for (int32 pitch = 0; pitch < 128; ++pitch) {
        const DrumNote* drumNote = used[pitch] ? FirstNoteOn(*map, pitch) : nullptr;
        if (drumNote == nullptr)
            continue;
        // The list's own separators cannot be part of a recorded name.
        std::string name(drumNote->name, strnlen(drumNote->name, sizeof(drumNote->name)));
        // A space also separates words in the matching, so "Tom=Hi" is still compared as two
        // words.
        for (char& c : name) {
            if (c == ';' || c == '=')
                c = ' ';
        }
        drumsounds += CxString("%s=%d;", name.c_str(), pitch);
    }
}

// All matches are found before any note moves, and each note is looked up once. With 36 going to
// 38 and 38 to 40, a note on 36 ends on 38.
void Phrase::RemapDrumSounds(const DrumMap& map) {
    if (drumsounds.Length() == 0)
        return;
    std::vector<DrumSoundEntry> entries = ParseDrumSounds(drumsounds.Text());
    for (DrumSoundEntry& entry : entries) {
        const std::vector<std::string> entryWords = WordsOf(entry.name.c_str());
        int32 bestScore = 0;
        const DrumNote* best = nullptr;
        for (int32 i = 0; i < map.notes.CountItems(); ++i) {
            const DrumNote* drumNote = map.notes.NoteAt(i);
            if (drumNote == nullptr)
                continue;
            // The length is bounded by the array, since a name that fills it may have no
            // terminator.
            const std::string noteName(drumNote->name, strnlen(drumNote->name, sizeof(drumNote->name)));
            const std::vector<std::string> noteWords = WordsOf(noteName.c_str());
            const int32 score = ScoreWords(noteWords, entryWords) + ScoreWords(entryWords, noteWords);
            // Strictly greater, so the first of several equally good names wins.
            if (score > bestScore) {
                bestScore = score;
                best = drumNote;
            }
        }
        if (best != nullptr && bestScore >= kMatchThreshold)
            entry.targetPitch = best->note;
    }

    if ((definition.flags & PhraseDefinition::kGenerated) == 0) {
        for (PhraseNote& note : definition.notes) {
            if (note.IsDeleted() || (note.noteflags & PhraseNote::kAbsolute) == 0 || note.noteindex < 0)
                continue;
            // Absolute notes hold their pitch in the note index, which is what the recorded
            // pitches are compared with. The range check below keeps the narrowing to int8
            // lossless.
            const DrumSoundEntry* entry = EntryForPitch(entries, note.noteindex);
            if (entry != nullptr && entry->targetPitch >= 0 && entry->targetPitch <= 127)
                note.noteindex = int8(entry->targetPitch);
        }
    } else if (processed.CountNotes() > 0) {
        // A generated phrase is moved as a whole by its transposition, and its first processed
        // note alone picks the sound. A target of 42 gives 42 - 60 = -18.
        const int32 pitch = processed.notes[0].noteindex;
        const DrumSoundEntry* entry = pitch >= 0 ? EntryForPitch(entries, pitch) : nullptr;
        if (entry != nullptr && entry->targetPitch >= 0)
            SetTranspose(entry->targetPitch - 60, -1);
    }
    // The record is used up, so a second call without a new recording returns at once instead of
    // moving the notes again.
    drumsounds.SetTo("");
}
