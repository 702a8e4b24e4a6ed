/*
 * Keeps a library of named chord progressions as records whose untyped object field points to a
 * ChordProgression that the record owns. ReadRecord builds such a record from a line of properties
 * and WriteRecord turns it back into one; both keep the chord list out of the tags, which travel
 * on the same line. AddRecord and StoreProgression take over progressions from the program, while
 * FindProgression hands out copies. A changed record is marked dirty for SaveModified, which the
 * destructor calls as well.
 */
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kSeparator = " - ";
// A library line is untrusted: a megabyte of short symbols would otherwise become hundreds of thousands of
// chord records. Chords past this many are not read.
constexpr int32 kMaxChords = 4096;

ChordProgression* ProgressionOf(const Record2* record) {
    return record != nullptr ? static_cast<ChordProgression*>(record->object) : nullptr;
}

// A text that names no notes becomes the chord "C".
void AddParsed(ChordProgression& progression, Chord& chord, const char* text) {
    // The caller uses one Chord for the whole list, so the length is put back after parsing to
    // reach both the stored copy and the next chord.
    const int32 length = chord.length;
    chord.Parse(text);
    if (chord.notecount <= 0)
        chord.Parse("C");
    chord.length = length;
    progression.AddChord(chord);
}

std::string Symbol(Chord& chord, bool withVoicing) {
    return chord.FormatName(kNotationAsStored, nullptr, true, true, nullptr, false, withVoicing, nullptr);
}

// The notes are compared as semitones above the root: 0, a third of 4 (major) or 3 (minor), and 7
// for the fifth. Further notes, such as a seventh, make no difference.
bool IsTriadOnDegree(const Chord& chord, int32 degreeIndex, int32 third) {
    return chord.degree != 0 && chord.base == degreeIndex && chord.basealter == 0 &&
           chord.UsedNoteCount() >= 3 && chord.notes[0] == 0 && chord.notes[1] == third &&
           chord.notes[2] == 7;
}

} // namespace

// Yields "0" without chords, "4" when the first chord is not a degree chord, "1" for major and "2"
// for minor. The whole list is searched on degree index 0 before index 4 is tried, so a minor
// triad on 0 at the end outweighs a major one on 4 at the start. "1" is also the answer when no
// triad is found.
const char* ProgressionKind(const ChordProgression& progression) {
    if (progression.CountChords() == 0)
        return "0";
    if (progression.ChordAt(0)->degree == 0)
        return "4";
    for (int32 degreeIndex : {0, 4}) {
        for (int32 i = 0; i < progression.CountChords(); ++i) {
            const Chord* chord = progression.ChordAt(i);
            if (IsTriadOnDegree(*chord, degreeIndex, 4))
                return "1";
            if (IsTriadOnDegree(*chord, degreeIndex, 3))
                return "2";
        }
    }
    return "1";
}

ChordProgressionDB::ChordProgressionDB(const char* folder) {
    SetDefaultPath(folder != nullptr ? folder : "", 0);
    SetExtension(kExtension);
    if (folder != nullptr && folder[0] != '\0')
        LoadAll(folder, "*.qvCHPR", 0);
}

ChordProgressionDB::~ChordProgressionDB() {
    // Saving comes first, while the records still hold the progressions that WriteRecord needs.
    SaveModified();
    DeleteAllRecords();
}

int32 ChordProgressionDB::ReadRecord(Record2* record, PropertyList* line) {
    const int32 base = Database2::ReadRecord(record, line);
    if (base != 0)
        return base;
    delete record->taglist;
    // Every pair but the chord list, so that the tags behind it (a creation date, the user's own) are kept.
    // The chord getters read "_chords" pairs as chords too; kept as tags, they would come back as more.
    record->taglist =
        TagSetParsePairs(*line, [](const std::string& key) { return key != "chords" && key != "_chords"; });
    auto progression = std::make_unique<ChordProgression>();
    CxString text;
    if (line->GetText("name", text, 0) != 0)
        return -2;
    progression->SetName(text.Text());
    CxString first;
    if (line->GetText("chords", first, 0) == 0) {
        Chord chord;
        chord.length = 0;
        const std::string all = first.Text();
        // Two forms are read: one value with all symbols joined by the separator, whose chords
        // keep length 0, or one "chords" pair per chord, the form WriteRecord produces.
        if (all.find(kSeparator) != std::string::npos) {
            size_t start = 0;
            while (progression->CountChords() < kMaxChords) {
                const size_t cut = all.find(kSeparator, start);
                // For "C - F - G" the cuts are at 1 and 5 and the starts at 0, 4 and 8. At the
                // last start find returns npos, and substr then runs to the end of the text.
                AddParsed(*progression, chord, all.substr(start, cut - start).c_str());
                if (cut == std::string::npos)
                    break;
                start = cut + std::strlen(kSeparator);
            }
        } else {
            CxString value = first;
            for (int32 i = 0; i < kMaxChords && (i == 0 || line->GetText("chords", value, i) == 0); ++i) {
                int32 length = 0;
                // A chord without an entry takes over the length of the one before it: three
                // chords with the single entry 512 all get 512.
                if (line->GetInt("lengths", &length, i) == 0)
                    chord.length = length;
                AddParsed(*progression, chord, value.Text());
            }
        }
    }
    if (std::strcmp(progression->GetName(), "*") == 0) {
        std::string derived;
        for (int32 i = 0; i < progression->CountChords(); ++i) {
            if (i > 0)
                derived += ' ';
            derived += progression->ChordAt(i)->FormatName(kNotationAsStored, nullptr, true, true, nullptr,
                                                           false, true, nullptr);
        }
        progression->SetName(derived.c_str());
    }
    record->SetName(progression->GetName());
    // Until here the unique_ptr held the progression, so the return for a missing name frees it.
    record->object = progression.release();
    if (record->taglist != nullptr) {
        // The chord list's quoted values can end the tag parse early; the group is read by its key.
        CxString group;
        if (!record->taglist->Has("group2") && line->GetString("group2", group, 0) == 0)
            record->taglist->Set("group2", group.Text());
        record->taglist->Remove("chordcount");
        record->taglist->Remove("complexity");
    }
    return 0;
}

void ChordProgressionDB::WriteRecord(Record2* record, PropertyList* out) {
    ChordProgression* progression = ProgressionOf(record);
    if (progression == nullptr || out == nullptr)
        return;
    out->SetString("name", progression->GetName());
    for (int32 i = 0; i < progression->CountChords(); ++i) {
        Chord* chord = progression->ChordAt(i);
        std::string symbol = Symbol(*chord, false);
        if (chord->VoicingText().Length() > 0)
            symbol += std::string("[") + chord->VoicingText().Text() + "]";
        out->SetString("chords", symbol.c_str());
    }
    // The first chord decides. Then all chords get an entry, 0 included, so that entry i belongs
    // to chord i when ReadRecord asks by index.
    if (progression->CountChords() > 0 && progression->ChordAt(0)->length > 0) {
        for (int32 i = 0; i < progression->CountChords(); ++i)
            out->SetInt("lengths", progression->ChordAt(i)->length);
    }
    if (record->taglist != nullptr) {
        record->taglist->Remove("name");
        record->taglist->Remove("chords");
        record->taglist->Remove("length");
        // Written above; kept among the tags it would be written twice.
        record->taglist->Remove("lengths");
        // The reader takes "_chords" pairs behind the list for more chords.
        record->taglist->Remove("_chords");
    }
    Database2::WriteRecord(record, out);
}

void ChordProgressionDB::WriteHeader(PropertyList* out) {
    if (out == nullptr)
        return;
    out->AddComment("Chord Progression Database");
    out->AddComment("format: name=<name>; chords=<list of chords with short names>;");
}

void ChordProgressionDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete ProgressionOf(record);
    // Set to null so that a second call for the same record deletes nothing.
    record->object = nullptr;
}

bool ChordProgressionDB::ColumnValue(Record2* record, const char* key, char* out, int32 outSize) {
    ChordProgression* progression = ProgressionOf(record);
    if (progression == nullptr || key == nullptr || out == nullptr || outSize < 1)
        return false;
    std::string text;
    const int32 count = progression->CountChords();
    if (std::strcmp(key, "progkind") == 0) {
        text = ProgressionKind(*progression);
    } else if (std::strcmp(key, "chordcount") == 0) {
        text = std::to_string(count);
    } else if (std::strcmp(key, "length") == 0) {
        text = std::to_string(progression->TotalLength());
    } else if (std::strcmp(key, "namewithlength") == 0) {
        const int32 total = progression->TotalLength();
        text = progression->GetName();
        // Beats of 256 ticks are rounded down, but to no less than 1: 200 ticks give 1 beat, 640
        // give 2, and a total of 0 adds nothing.
        if (total > 0 && total <= 256)
            text += " (1 beat)";
        else if (total > 256)
            text += CxString(" (%d beats)", total / 256).Text();
    } else if (std::strcmp(key, "complexity") == 0) {
        int64 notes = 0;
        for (int32 i = 0; i < count; ++i)
            notes += progression->ChordAt(i)->UsedNoteCount();
        const char* name = progression->GetName();
        const int32 length = int32(std::strlen(name));
        auto at = [&](int32 i) { return i < length ? int32(int8(name[i])) : 0; };
        int32 first = at(0);
        if (first >= 'a' && first <= 'z')
            first -= 'a' - 'A';
        // Packs the chord count, the note count and the start of the name into one number. Three
        // chords with 9 notes in all, named "abc": 1000000 + 300000 + 9000 + 650 ('a' raised to
        // 'A', 65) + (98 + 99) % 10 = 1309657. From 100 notes on, the notes reach into the digits
        // of the chord count.
        const int64 value =
            1000000 + 100000 * int64(count) + 1000 * notes + 10 * first + (at(1) + at(2)) % 10;
        text = std::to_string(value);
    } else if (std::strcmp(key, "chordlist") == 0) {
        for (int32 i = 0; i < count; ++i) {
            if (i > 0)
                text += kSeparator;
            text += Symbol(*progression->ChordAt(i), true);
        }
    } else {
        return false;
    }
    // A longer text is cut to outSize - 1 characters; strncpy then writes no terminator, so the
    // next line sets it.
    std::strncpy(out, text.c_str(), size_t(outSize - 1));
    out[outSize - 1] = '\0';
    return true;
}

int32 ChordProgressionDB::FindProgression(const char* progressionName, const char* group,
                                          ChordProgression* target) const {
    const Record2* record = FindByName(progressionName, group != nullptr ? group : "");
    if (record == nullptr)
        return -1;
    if (target != nullptr)
        target->Assign(ProgressionOf(record), false);
    return 0;
}

// The record takes the progression over and DeleteObject later deletes it, so it must come from
// new and the caller must not delete it.
void ChordProgressionDB::AddRecord(ChordProgression* progression, const char* group, bool keepOlder) {
    if (progression == nullptr)
        return;
    auto* record = new Record2();
    record->write_protected = 0;
    record->is_dirty = 1;
    record->object = progression;
    record->SetName(progression->GetName());
    record->taglist = new TagSet();
    const std::string groupName = group != nullptr ? group : "";
    // The group travels in the record's tags, so that the record is in it again after a reload.
    if (!groupName.empty())
        record->taglist->Set("group2", groupName.c_str());
    // The group's records share one file named after the group.
    std::string fileName = SafePathComponent(groupName.empty() ? "Progressions" : groupName.c_str());
    const std::string path = std::string(GetDefaultPath()) + "/" + fileName + "." + kExtension;
    Save(record, groupName.c_str(), GetDefaultPath()[0] != '\0' ? path.c_str() : nullptr, false, keepOlder);
}

// Replaces the progression of the same name and group, or adds a record when there is none; the
// database takes the object over in both cases.
void ChordProgressionDB::StoreProgression(ChordProgression* progression, const char* group) {
    if (progression == nullptr)
        return;
    Record2* existing = FindByName(progression->GetName(), group != nullptr ? group : "");
    if (existing == nullptr) {
        AddRecord(progression, group);
        return;
    }
    // Storing the object that the record already holds must not delete it first.
    if (existing->object != progression)
        DeleteObject(existing);
    existing->object = progression;
    existing->is_dirty = 1;
    RecordChanged(existing);
    SaveModified();
}
