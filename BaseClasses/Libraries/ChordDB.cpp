/*
 * Loads chord files into records that own Chord objects, writes them back, and serves chords by
 * name, by scale and by sounding notes. Name lookups hand out copies, and the scale listings share
 * one template that transposes copies and filters them. Chords entered by the user pass through a
 * short-lived UserDefinedChords helper, whose callback leads back to AddRecord, where the new
 * chord is stored and saved. Deleting or changing records notifies ChordLibrary, so that results
 * derived from the chords are not kept too long.
 */
#include "BaseClasses/Libraries/ChordDB.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordRecognition.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Libraries/UserDefinedChords.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {
constexpr const char* kUserChordsFile = "UserChords.qvCHRD";

// Copies text into a chord field of size bytes; false when it does not fit.
bool CopyField(char* field, int32 size, const CxString& text) {
    // The terminator needs a byte too, so a field of 32 bytes takes at most 31 characters. A text
    // that is too long leaves the field unchanged.
    if (text.Length() >= size)
        return false;
    std::memcpy(field, text.Text(), size_t(text.Length()) + 1);
    return true;
}
} // namespace

ChordDB::ChordDB(const char* folder) {
    SetDefaultPath(LibraryPath(folder, kUserChordsFile).c_str(), 1);
    SetExtension("qvCHRD");
    LoadAll(folder, "*.qvCHRD", kLoadGroupFromTags);
}

// Saving needs the chords still attached to their records, since WriteRecord writes nothing
// without one. Both calls must run before the base class destructor, where the overrides of this
// class are no longer reached.
ChordDB::~ChordDB() {
    SaveModified();
    DeleteAllRecords();
}

// The chord is held by a unique_ptr until the end, so an early return frees it and leaves the
// record without a new object. A missing or overlong name, or more than kMaxNotes notes, refuses
// the whole line with -2 instead of shortening it.
int32 ChordDB::ReadRecord(Record2* record, PropertyList* line) {
    record->taglist = nullptr;
    const int32 result = Database2::ReadRecord(record, line);
    if (result != 0)
        return result;
    auto chord = std::make_unique<Chord>();
    CxString name;
    CxString shortname;
    if (line->GetString("name", name, 0) != 0 || line->GetString("shortname", shortname, 0) != 0)
        return -2;
    if (!CopyField(chord->name, Chord::kNameSize, name) ||
        !CopyField(chord->shortname, Chord::kShortNameSize, shortname))
        return -2;
    // A line without kind keeps 0, which is why WriteRecord can leave that value out.
    int32 kind = 0;
    line->GetInt("kind", &kind, 0);
    chord->kind = kind;
    int32 count = 0;
    int32 value = 0;
    for (int32 i = 0; line->GetInt("notes", &value, i) == 0; ++i) {
        if (count >= Chord::kMaxNotes)
            return -2;
        chord->notes[count++] = int16(value);
    }
    // One-based notes continue the list; an element of 0 or less is skipped.
    for (int32 i = count; line->GetInt("notes1", &value, i) == 0; ++i) {
        if (value <= 0)
            continue;
        if (count >= Chord::kMaxNotes)
            return -2;
        // Stored notes count from 0, so one-based values 1, 5 and 8 become 0, 4 and 7.
        chord->notes[count++] = int16(value - 1);
    }
    chord->notecount = count;
    chord->bass = Chord::kNoBass;
    int32 relative = 0;
    line->GetInt("relative", &relative, 0);
    if (relative != 0) {
        // Chords of scale degrees are offered only while the setting allows them; it is off by default.
        if (ModelSettings::Get(ModelSetting::kUseChordsWithRelativeNotes) == 0)
            return -2;
        chord->relative = 1;
        chord->degree = 1;
    }
    // Runs after the notes, their count and the bass are set; the score it leaves in harmony is
    // read just below.
    chord->ComputeHarmony();
    // The base class may have left no tag list, and the score needs one.
    if (record->taglist == nullptr)
        record->taglist = new TagSet();
    char score[32];
    std::snprintf(score, sizeof(score), "%.3f", double(chord->harmony));
    // The score is worked out at each load. WriteRecord removes this tag again, so it does not
    // travel through the file.
    record->taglist->Set("_harmony", score);
    record->SetName(chord->name);
    // Ownership passes to the record only here, after the last step that can refuse the line.
    record->object = chord.release();
    return 0;
}

void ChordDB::WriteRecord(Record2* record, PropertyList* out) {
    const auto* chord = static_cast<const Chord*>(record->object);
    if (chord == nullptr)
        return;
    out->SetString("name", chord->name);
    out->SetString("shortname", chord->shortname);
    if (chord->kind > 0)
        out->SetInt("kind", chord->kind);
    // Notes are written zero-based under "notes", even if they were read from the one-based list.
    for (int32 i = 0; i < chord->UsedNoteCount(); ++i)
        out->SetInt("notes", chord->notes[i]);
    if (chord->relative != 0)
        out->SetInt("relative", 1);
    // The group is fetched while the record's tags are still complete; the loop below removes both
    // group keys.
    out->SetString("group2", GroupOfRecord(record));
    if (record->taglist != nullptr) {
        for (const char* key : {"name", "shortname", "notes", "kind", "_harmony", "group2", "group"})
            record->taglist->Remove(key);
    }
    Database2::WriteRecord(record, out);
}

void ChordDB::WriteHeader(PropertyList* out) {
    out->AddComment("Chord Database");
    out->AddComment(
        "format: name=<name>; shortname=<short name>; [kind=0(keyboard chord, DEFAULT) or 1(guitar "
        "chord)]; notes=<list of notes, lowest is 0>}");
}

// The cast gives the untyped pointer its type back so that delete runs the right destructor. The
// notice follows because results derived from this chord are now out of date.
void ChordDB::DeleteObject(Record2* record) {
    delete static_cast<Chord*>(record->object);
    record->object = nullptr;
    ChordLibrary::NoteChange();
}

void ChordDB::RecordsChanged() {
    // Chord text and new phrases keep what they worked out from the chords only while nothing changed.
    ChordLibrary::NoteChange();
}

// An unknown key returns false and leaves out untouched. A text longer than the buffer is cut by
// snprintf, which still terminates it.
bool ChordDB::ColumnValue(Record2* record, const char* key, char* out, int32 outSize) {
    auto* chord = static_cast<Chord*>(record->object);
    if (chord == nullptr || key == nullptr || out == nullptr || outSize <= 0)
        return false;
    if (std::strcmp(key, "chordkind") == 0) {
        // The highest extension decides, so the tests run from the 13th downwards: a chord with
        // both a 7th and a 9th gives 8. A chord with none of them keeps 1.
        int32 kindValue = 1;
        if (chord->HasExtension(13, nullptr))
            kindValue = 32;
        else if (chord->HasExtension(11, nullptr))
            kindValue = 16;
        else if (chord->HasExtension(9, nullptr))
            kindValue = 8;
        else if (chord->HasExtension(7, nullptr))
            kindValue = 4;
        else if (chord->HasExtension(6, nullptr))
            kindValue = 2;
        std::snprintf(out, size_t(outSize), "%d", kindValue);
    } else if (std::strcmp(key, "notecount") == 0) {
        std::snprintf(out, size_t(outSize), "%d", chord->notecount);
    } else if (std::strcmp(key, "aliases") == 0) {
        std::snprintf(out, size_t(outSize), "%s", chord->shortname);
    } else if (std::strcmp(key, "harmony") == 0) {
        std::snprintf(out, size_t(outSize), "%.3f", double(chord->harmony));
    } else {
        return false;
    }
    return true;
}

// The chord still belongs to its record, so the pointer is good only until that record's object is
// deleted.
const Chord* ChordDB::ChordAt(int32 index) const {
    const Record2* record = RecordAt(index);
    return record != nullptr ? static_cast<const Chord*>(record->object) : nullptr;
}

int32 ChordDB::GetChord(const char* name, Chord& out) const {
    return GetChord(name, &out);
}

int32 ChordDB::GetChord(const char* name, Chord* out) const {
    return GetChordInGroup(name, nullptr, out);
}

// Both GetChord forms end here with a null group. A null out turns the call into a mere test for
// existence, and on -1 out is left as it was. The caller receives a copy that does not depend on
// the record.
int32 ChordDB::GetChordInGroup(const char* name, const char* group, Chord* out) const {
    if (name == nullptr)
        return -1;
    const Record2* record = FindByName(name, group);
    if (record == nullptr || record->object == nullptr)
        return -1;
    if (out != nullptr)
        *out = *static_cast<const Chord*>(record->object);
    return 0;
}

// For each chord, roots is called with the chord and a function that it calls once per root it
// wants tried. That function copies the chord, moves the copy to the root and keeps it if it fits
// the scale; a null scale accepts all. Results are added to out, which is not emptied first.
template <typename TRoots>
void ChordDB::ListChords(const Scale* scale, bool skipRelative, CxOwningList<Chord>& out,
                         TRoots roots) const {
    out.ownsItems = true;
    // The library's chords are read, never changed: other threads copy them meanwhile (a lane naming its
    // chord, a menu), and a browser may reorder them under the library's lock.
    const CxAutoLock held(lock.get());
    for (int32 i = 0; i < CountRecords(); ++i) {
        const auto* chord = static_cast<const Chord*>(RecordAt(i)->object);
        if (chord == nullptr)
            break;
        if (skipRelative && chord->relative != 0)
            continue;
        roots(*chord, [&](int16 root) {
            auto candidate = std::make_unique<Chord>(Chord::ChordCopy(chord));
            // The root must be set before the scale test, which judges the chord at its actual
            // position. A copy that fails is freed by its unique_ptr.
            candidate->SetRoot(root);
            if (scale == nullptr || scale->ContainsChord(*candidate))
                out.AddItem(candidate.release());
        });
    }
}

void ChordDB::ListChordsInScale(const Scale& scale, int16 root, CxOwningList<Chord>& out) const {
    ListChords(&scale, true, out, [root](const Chord&, const auto& list) { list(root); });
}

// Unlike the listing for one root, this includes relative chords. Each chord can appear up to
// twelve times, once per root.
void ChordDB::ListChordsInScaleAllRoots(const Scale* scale, CxOwningList<Chord>& out) const {
    ListChords(scale, false, out, [](const Chord&, const auto& list) {
        for (int16 root = 0; root < 12; ++root)
            list(root);
    });
}

void ChordDB::ListChordsByTopNote(const Scale* scale, int16 pitch, CxOwningList<Chord>& out) const {
    ListChords(scale, false, out, [pitch](const Chord& chord, const auto& list) {
        const int32 count = chord.UsedNoteCount();
        // Places the chord so that its last note lands on pitch: for pitch 67 and notes 0, 4, 7
        // the root is 67 - 7 + 0 = 60. This takes the last note as the highest. A chord without
        // notes uses the pitch itself.
        list(count == 0 ? pitch : int16(pitch - chord.notes[count - 1] + chord.notes[0]));
    });
}

std::vector<RecordMenuEntry> ChordDB::ChordMenuEntries(int32 mode, const char* selected,
                                                       bool withMessage) const {
    return RecordMenu::Entries(*this, mode, selected, withMessage);
}

std::vector<RecordMenuEntry> ChordDB::GroupMenuEntries(const char* prefix, const char* selected) const {
    return RecordMenu::GroupEntries(*this, prefix, selected);
}

// Chords outside the scale are marked with " (!)" and listed only if showAll is set.
std::vector<RecordMenuEntry> ChordDB::ScaleGroupMenuEntries(const char* prefix, const char* selected,
                                                            const Scale& scale, int16 root,
                                                            bool showAll) const {
    return RecordMenu::GroupEntries(*this, prefix, selected, [&](Record2* record, std::string& label) {
        auto* chord = static_cast<Chord*>(record->object);
        if (chord == nullptr)
            return false;
        chord->SetRoot(root);
        if (scale.ContainsChord(*chord))
            return true;
        label += " (!)";
        return showAll;
    });
}

// Takes over the chord, so the caller must not delete it afterwards. The record's name is copied
// from the chord, which must therefore be named before the call. The new record is saved at once
// instead of waiting for the destructor.
Record2* ChordDB::AddRecord(Chord* chord, const char* group) {
    if (chord == nullptr)
        return nullptr;
    auto* record = new Record2();
    record->SetName(chord->name);
    record->object = chord;
    record->is_dirty = 1;
    record->write_protected = 0;
    record->file_position = -1;
    record->taglist = new TagSet();
    Save(record, group, nullptr, true);
    SaveModified();
    return record;
}

int32 ChordDB::FindByIntervals(const uint8* notes, int32 count, Chord& out, bool byPitchClass) const {
    return ChordRecognition::FindByIntervals(*this, notes, count, out, byPitchClass);
}

// A new helper is built for each call, so it works with the current naming_mode. Its callback
// captures this database and releases the chord into AddRecord, so the helper must not outlive the
// database.
UserDefinedChords ChordDB::UserChords() {
    return UserDefinedChords(*this, naming_mode, [this](std::unique_ptr<Chord> chord) {
        AddRecord(chord.release(), UserDefinedChords::kGroup);
    });
}

void ChordDB::AddUserChord(const uint8* keyStates, Chord& out, bool add, bool keepOctave, bool byPitchClass) {
    UserChords().AddUserChord(keyStates, out, add, keepOctave, byPitchClass);
}

void ChordDB::AddUserChordFromPitches(uint8* pitches, int32 count, Chord& out, bool add, bool keepOctave,
                                      bool byPitchClass) {
    UserChords().AddUserChordFromPitches(pitches, count, out, add, keepOctave, byPitchClass);
}

// The common form fills the target first. Its name is replaced only if the chord has notes and the
// library knows no chord with these intervals.
void ChordDB::AddUserDefinedChord(const Chord& source, Chord& target) const {
    ChordLibrary::AddUserDefinedChord(source, target);
    const int32 count = target.UsedNoteCount();
    if (count == 0 || ChordLibrary::FindByIntervals(target.notes, count) != nullptr)
        return;
    // Only the name comes from the scheme: root, intervals and bass stay as the common form set them. A
    // degree root is no pitch, so it is named by its intervals rather than by note names.
    int32 mode = naming_mode;
    if (target.degree != 0 &&
        (mode == UserDefinedChords::kNameNotesWithOctave || mode == UserDefinedChords::kNameNoteClasses))
        mode = UserDefinedChords::kNameIntervals;
    // The scheme works on a copy, with add false and no callback, so no record is stored. Only the
    // two name fields are copied back, whole and with their terminators.
    Chord named(target);
    UserDefinedChords(*this, mode, nullptr).AddUserDefinedChord(target, named, false, false, false);
    std::memcpy(target.name, named.name, sizeof(target.name));
    std::memcpy(target.shortname, named.shortname, sizeof(target.shortname));
}

void ChordDB::AddUserDefinedChord(const Chord& chord, Chord& out, bool add, bool keepOctave,
                                  bool byPitchClass) {
    UserChords().AddUserDefinedChord(chord, out, add, keepOctave, byPitchClass);
}
