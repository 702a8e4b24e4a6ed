/*
 * Reads the lines of controller and articulation files into records and lists, writes them back,
 * and answers lookup and menu queries from them. Reading depends on line order: a controller set
 * line stores its name in current_set_name, and later controller and articulation lines take their
 * set hash from it. Articulations become the objects of the records, while sets and controllers go
 * to three owning lists. They are linked by name hashes rather than pointers, so lookups are
 * linear searches. Writing keeps last_written_set to know when a new set line is due.
 */
#include "BaseClasses/Libraries/ArticulationDB.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

constexpr int32 kDefaultVelocity = 100;
// Written in place of a set name when a stored hash matches no set.
constexpr const char* kUnknown = "<unknown>";
constexpr const char* kNotFound = "<not found>";

// Null for a null record and for a record without an object, so callers need a single test.
const Articulation* ArticulationOf(const Record2* record) {
    return record != nullptr ? static_cast<const Articulation*>(record->object) : nullptr;
}

// A failed note parse (-1) is refused by this test too.
bool IsByte(int32 value) {
    return value >= 0 && value <= 127;
}

ArticulationMenuEntry Entry(const char* label, bool marked) {
    ArticulationMenuEntry entry;
    entry.label = label;
    entry.marked = marked;
    return entry;
}

// The lone entry of a menu with nothing to choose: marked, but disabled and without a message.
ArticulationMenuEntry NotApplicable() {
    ArticulationMenuEntry entry = Entry("N/A", true);
    entry.has_message = false;
    entry.enabled = false;
    return entry;
}

// When the current hash matched no entry, the selection falls back to the first one, which the
// menus fill with "None".
void MarkFirstWhenNoneMarked(std::vector<ArticulationMenuEntry>& entries) {
    for (const ArticulationMenuEntry& entry : entries)
        if (entry.marked)
            return;
    if (!entries.empty())
        entries[0].marked = true;
}

} // namespace

// "C3" gives (3 + 1) x 12 + 0 = 48 and "Bb2" gives 3 x 12 + 11 - 1 = 46. The result is not limited
// to 0 to 127: "C-2" gives -12 and "G10" gives 139, so callers check the range, as ReadRecord does
// with IsByte.
int32 ParseKeySwitchNote(const char* text) {
    if (text == nullptr || *text == 0)
        return -1;
    // The cast matters because isdigit and toupper are undefined for negative char values.
    if (std::isdigit(uint8(*text)))
        return std::atoi(text);
    static const int32 kPitchClasses[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const int32 letter = std::toupper(uint8(*text)) - 'A';
    if (letter < 0 || letter > 6)
        return -1;
    int32 note = kPitchClasses[letter];
    ++text;
    // The letter is already consumed, so a 'b' here is a flat: "bb3" is B flat.
    if (*text == '#') {
        ++note;
        ++text;
    } else if (*text == 'b') {
        --note;
        ++text;
    }
    // Tested before strtol, which returns 0 for text without digits and would turn a bare "C" into
    // octave 0.
    if (*text != '-' && !std::isdigit(uint8(*text)))
        return -1;
    const long octave = std::strtol(text, nullptr, 10);
    if (octave < -2 || octave > 10)
        return -1;
    return (int32(octave) + 1) * 12 + note;
}

// Note 61 has remainder 1 and octave 61 / 12 - 1 = 4, so it becomes "C#4"; note 0 becomes "C-1",
// which ParseKeySwitchNote reads back as 0. Negative notes are turned away because their remainder
// could index before the table.
std::string FormatKeySwitchNote(int32 note) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0)
        return std::string();
    return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

ArticulationDB::ArticulationDB(const char* folder) {
    // Set before the early return, so the lists also own their items in a database made without a
    // folder.
    controller_sets.ownsItems = controllers.ownsItems = articulation_sets.ownsItems = true;
    if (folder == nullptr)
        return;
    SetDefaultPath(folder, 0);
    SetExtension(kExtension);
    LoadAll(folder, "*.qvCTRL", 32);
}

// Saving comes first because WriteRecord needs the articulations of the records. Both calls belong
// here: once this destructor has finished, virtual calls no longer reach the overrides of this
// class.
ArticulationDB::~ArticulationDB() {
    SaveModified();
    DeleteAllRecords();
}

int32 ArticulationDB::ReadRecord(Record2* record, PropertyList* line) {
    if (record == nullptr || line == nullptr)
        return -2;
    delete record->taglist;
    record->taglist = nullptr;
    Database2::ReadRecord(record, line);

    CxString text;
    if (line->GetString("controllerset", text, 0) == 0) {
        // The name is cut before it is hashed, and the set's hash is taken from the cut name. It
        // therefore equals the hash that later lines compute from current_set_name; hashing the
        // full text would separate a set with a very long name from its members.
        current_set_name.assign(text.Text(), std::min<size_t>(size_t(text.Length()), kMaxSetNameLength));
        auto* set = new ControllerSet();
        set->name.SetTo(current_set_name.c_str());
        set->hash = NameHash(set->name);
        controller_sets.AddItem(set);
        return -2;
    }
    PropertyList block;
    // This call only tests for the key. The loop starts again at index 0, since one line may hold
    // several controllers.
    if (line->GetBlock("controller", block, 0) == 0) {
        const uint32 setHash = NameHash(current_set_name.c_str());
        for (int32 i = 0; line->GetBlock("controller", block, i) == 0; ++i) {
            auto* controller = new ControllerDefinition();
            controller->set_hash = setHash;
            block.GetString("name", controller->name, 0);
            int32 value = 0;
            // A valid num wins over status. With num 7 the controller gets number 7 and status
            // kNone; with status 208 alone it gets number kNone, status 208 and one data byte
            // unless numbytes says otherwise.
            if (block.GetInt("num", &value, 0) == 0 && IsByte(value)) {
                controller->number = uint8(value);
                controller->status = ControllerDefinition::kNone;
            } else if (block.GetInt("status", &value, 0) == 0) {
                controller->status = uint8(value);
                controller->number = ControllerDefinition::kNone;
                controller->byte_count = block.GetInt("numbytes", &value, 0) == 0 ? uint8(value) : 1;
            }
            if (block.GetInt("default", &value, 0) == 0)
                controller->default_value = int16(value);
            controllers.AddItem(controller);
        }
        return -2;
    }
    CxString group;
    if (line->GetString("group", group, 0) != 0)
        return -2;
    uint32 articulationSetHash = NameHash(group);
    // A set is registered the first time its name appears. This happens before the articulation
    // key is checked, so a line that returns -1 can still add a set.
    bool known = false;
    for (int32 i = 0; i < articulation_sets.CountItems() && !known; ++i)
        known = articulation_sets.ItemAt(i)->name == group;
    if (!known) {
        auto* set = new ArticulationSet();
        set->name = group;
        set->hash = articulationSetHash;
        articulation_sets.AddItem(set);
    }
    CxString name;
    if (line->GetString("articulation", name, 0) != 0)
        return -1;
    auto* articulation = new Articulation();
    articulation->name = name;
    articulation->controller_set_hash = NameHash(current_set_name.c_str());
    articulation->articulation_set_hash = articulationSetHash;
    // Starts with every bit set, meaning no switch, and replaces the bytes that are found. Key
    // switch C0, velocity 100, controller 32 and value 5 give 0x0C642005.
    uint32 packed = Articulation::kNoSwitch;
    if (line->GetString("keyswitch", text, 0) == 0) {
        const int32 note = ParseKeySwitchNote(text.Text());
        if (IsByte(note))
            packed = (packed & 0x00FFFFFFu) | (uint32(note) << 24);
    }
    int32 velocity = kDefaultVelocity;
    if (line->GetInt("keyvelocity", &velocity, 0) != 0 || !IsByte(velocity))
        velocity = kDefaultVelocity;
    // The velocity byte is filled even without a key switch, so a line with no switch at all gives
    // 0xFF64FFFF, not kNoSwitch. Test the note and controller bytes separately instead of
    // comparing the whole value.
    packed = (packed & 0xFF00FFFFu) | (uint32(velocity) << 16);
    int32 controller = 0;
    int32 controllerValue = 0;
    // Both keys must be present and in range; otherwise the low 16 bits stay 0xFFFF, which means
    // no controller.
    if (line->GetInt("ctrl", &controller, 0) == 0 && line->GetInt("ctrlval", &controllerValue, 0) == 0 &&
        IsByte(controller) && IsByte(controllerValue))
        packed = (packed & 0xFFFF0000u) | (uint32(controller) << 8) | uint32(controllerValue);
    articulation->packed_switch = packed;
    // From here the articulation belongs to the record, and DeleteObject frees it.
    record->object = articulation;
    record->SetName(name.Text());
    return 0;
}

const ControllerSet* ArticulationDB::FindSet(uint32 hash) const {
    for (int32 i = 0; i < controller_sets.CountItems(); ++i)
        if (controller_sets.ItemAt(i)->hash == hash)
            return controller_sets.ItemAt(i);
    return nullptr;
}

const ArticulationSet* ArticulationDB::FindArticulationSet(uint32 hash) const {
    for (int32 i = 0; i < articulation_sets.CountItems(); ++i)
        if (articulation_sets.ItemAt(i)->hash == hash)
            return articulation_sets.ItemAt(i);
    return nullptr;
}

// The set line must come first, because ReadRecord assigns the controllers that follow to the set
// named last. The controllers of the set share one line as repeated blocks.
void ArticulationDB::WriteControllerSet(uint32 setHash, PropertyList* out) const {
    const ControllerSet* set = FindSet(setHash);
    out->SetString("controllerset", set != nullptr ? set->name.Text() : kUnknown);
    out->EndLine();
    bool written = false;
    for (int32 i = 0; i < controllers.CountItems(); ++i) {
        const ControllerDefinition* controller = controllers.ItemAt(i);
        if (controller->set_hash != setHash)
            continue;
        PropertyList block;
        block.SetString("name", controller->name.Text());
        // A number above 127 is kNone and marks a controller defined by its status byte. The form
        // chosen here decides which branch of ReadRecord reads it back.
        if (controller->number >= 128) {
            block.SetInt("status", controller->status);
            block.SetInt("numbytes", controller->byte_count);
        } else {
            block.SetInt("num", controller->number);
        }
        block.SetInt("default", controller->default_value);
        out->SetBlock("controller", block);
        written = true;
    }
    // A set without controllers leaves no empty line behind.
    if (written)
        out->EndLine();
}

void ArticulationDB::WriteRecord(Record2* record, PropertyList* out) {
    const Articulation* articulation = ArticulationOf(record);
    if (articulation == nullptr || out == nullptr)
        return;
    // The flag covers the first articulation of a file, when last_written_set may already equal
    // its set.
    if (preamble_written == 0 || articulation->controller_set_hash != last_written_set) {
        WriteControllerSet(articulation->controller_set_hash, out);
        last_written_set = articulation->controller_set_hash;
        preamble_written = 1;
    }
    const ArticulationSet* set = FindArticulationSet(articulation->articulation_set_hash);
    out->SetString("group", set != nullptr ? set->name.Text() : kUnknown);
    out->SetString("articulation", articulation->name.Text());
    const uint32 packed = articulation->packed_switch;
    // The velocity is written only together with a note; without one it is dropped and reads back
    // as the default.
    if ((packed >> 24) < 128) {
        out->SetString("keyswitch", FormatKeySwitchNote(int32(packed >> 24)).c_str());
        out->SetInt("keyvelocity", int32((packed >> 16) & 0xFF));
    }
    if (((packed >> 8) & 0xFF) < 128) {
        out->SetInt("ctrl", int32((packed >> 8) & 0xFF));
        out->SetInt("ctrlval", int32(packed & 0xFF));
    }
    // These keys belong to the fields written above. They are removed from the record's own tag
    // list, not from a copy, before the base class writes the record.
    if (record->taglist != nullptr)
        for (const char* key :
             {"group", "group2", "articulation", "keyswitch", "keyvelocity", "ctrl", "ctrlval", "name"})
            record->taglist->Remove(key);
    Database2::WriteRecord(record, out);
}

void ArticulationDB::WriteHeader(PropertyList* out) {
    if (out != nullptr)
        out->AddComment(kHeader);
}

// The object pointer is untyped, so the cast is what lets delete run the articulation's
// destructor. Clearing it makes a second call harmless.
void ArticulationDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete static_cast<Articulation*>(record->object);
    record->object = nullptr;
}

int32 ArticulationDB::GetController(int32 index, uint32 setHash, CxString* name, int32* number,
                                    int32* defaultValue, int32* status, int32* byteCount) const {
    int32 counted = 0;
    for (int32 i = 0; i < controllers.CountItems(); ++i) {
        const ControllerDefinition* controller = controllers.ItemAt(i);
        // The counter rises only for controllers of the wanted set, because || skips its right
        // side when the set differs. Index 0 is thus the set's first controller, wherever it
        // stands in the list.
        if (controller->set_hash != setHash || counted++ != index)
            continue;
        if (name != nullptr)
            *name = controller->name;
        if (number != nullptr)
            *number = controller->number;
        if (defaultValue != nullptr)
            *defaultValue = controller->default_value;
        if (status != nullptr)
            *status = controller->status;
        if (byteCount != nullptr)
            *byteCount = controller->byte_count;
        return 1;
    }
    return 0;
}

int32 ArticulationDB::FindControllerName(uint32 setHash, int32 number, int32 status, CxString* name) const {
    for (int32 i = 0; i < controllers.CountItems(); ++i) {
        const ControllerDefinition* controller = controllers.ItemAt(i);
        if (controller->set_hash != setHash || controller->number != number)
            continue;
        // Control changes are stored with status kNone, so number 7 with status 176 finds a
        // controller read from num 7. Status controllers are stored with number kNone and are
        // found by passing 255 as the number.
        if (controller->status == status ||
            (status == kControlChangeStatus && controller->status == ControllerDefinition::kNone)) {
            if (name != nullptr)
                *name = controller->name;
            return 1;
        }
    }
    return 0;
}

uint32 ArticulationDB::FindGeneralMidiSet() const {
    for (int32 i = 0; i < controller_sets.CountItems(); ++i) {
        const ControllerSet* set = controller_sets.ItemAt(i);
        if (CompareNoCase(set->name.Text(), "General MIDI") == 0 ||
            CompareNoCase(set->name.Text(), "GeneralMIDI") == 0)
            return set->hash;
    }
    return kNoSet;
}

// Counts the places where the articulation set changes between matching records. For sets A, A, B,
// index 0 stops at the first A, the second A is skipped and index 1 stops at B. The numbering
// relies on the articulations of one set standing together.
int32 ArticulationDB::GetArticulationSet(int32 index, uint32 setHash, CxString* name,
                                         uint32* articulationSetHash) const {
    uint32 previous = 0;
    int32 counted = -1;
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Articulation* articulation = ArticulationOf(RecordAt(i));
        if (articulation == nullptr || articulation->controller_set_hash != setHash ||
            articulation->articulation_set_hash == previous)
            continue;
        previous = articulation->articulation_set_hash;
        if (++counted != index)
            continue;
        const ArticulationSet* set = FindArticulationSet(previous);
        if (name != nullptr)
            name->SetTo(set != nullptr ? set->name.Text() : kNotFound);
        if (articulationSetHash != nullptr)
            *articulationSetHash = previous;
        return 1;
    }
    return 0;
}

int32 ArticulationDB::GetArticulation(int32 index, uint32 setHash, uint32 articulationSetHash, CxString* name,
                                      uint32* nameHash, uint32* packedSwitch) const {
    int32 counted = 0;
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Articulation* articulation = ArticulationOf(RecordAt(i));
        if (articulation == nullptr || articulation->controller_set_hash != setHash ||
            articulation->articulation_set_hash != articulationSetHash || counted++ != index)
            continue;
        if (name != nullptr)
            *name = articulation->name;
        if (nameHash != nullptr)
            *nameHash = NameHash(articulation->name);
        if (packedSwitch != nullptr)
            *packedSwitch = articulation->packed_switch;
        return 1;
    }
    return 0;
}

// The returned text belongs to the articulation, so copy it if it must outlive the record.
const char* ArticulationDB::FindArticulationName(uint32 setHash, uint32 articulationSetHash,
                                                 uint32 nameHash) const {
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Articulation* articulation = ArticulationOf(RecordAt(i));
        if (articulation != nullptr && articulation->controller_set_hash == setHash &&
            articulation->articulation_set_hash == articulationSetHash &&
            NameHash(articulation->name) == nameHash)
            return articulation->name.Text();
    }
    return nullptr;
}

std::vector<ArticulationMenuEntry> ArticulationDB::ControllerSetMenuEntries(uint32 currentSet) const {
    std::vector<ArticulationMenuEntry> entries;
    // Both 0 and kNoSet stand for no choice.
    entries.push_back(Entry("None", currentSet == 0 || currentSet == kNoSet));
    for (int32 i = 0; i < controller_sets.CountItems(); ++i) {
        const ControllerSet* set = controller_sets.ItemAt(i);
        ArticulationMenuEntry entry = Entry(set->name.Text(), set->hash == currentSet);
        entry.controller_set = set->hash;
        entries.push_back(std::move(entry));
    }
    if (controller_sets.CountItems() == 0) {
        ArticulationMenuEntry none = Entry("None found", true);
        none.has_message = false;
        none.enabled = false;
        entries.push_back(std::move(none));
    } else {
        MarkFirstWhenNoneMarked(entries);
    }
    return entries;
}

std::vector<ArticulationMenuEntry>
ArticulationDB::ArticulationSetMenuEntries(uint32 setHash, uint32 currentArticulationSet) const {
    bool anySet = false;
    for (int32 i = 0; i < CountRecords() && !anySet; ++i) {
        const Articulation* articulation = ArticulationOf(RecordAt(i));
        anySet = articulation != nullptr && articulation->controller_set_hash == setHash &&
                 articulation->articulation_set_hash != 0;
    }
    if (!anySet)
        return {NotApplicable()};
    std::vector<ArticulationMenuEntry> entries;
    entries.push_back(Entry("None", currentArticulationSet == 0 || currentArticulationSet == kNoSet));
    CxString name;
    uint32 hash = 0;
    // Each call searches from the first record again, and the first 0 ends the menu.
    for (int32 i = 0; GetArticulationSet(i, setHash, &name, &hash) == 1; ++i) {
        ArticulationMenuEntry entry = Entry(name.Text(), hash == currentArticulationSet);
        entry.controller_set = setHash;
        entry.articulation_set = hash;
        entries.push_back(std::move(entry));
    }
    MarkFirstWhenNoneMarked(entries);
    return entries;
}

std::vector<ArticulationMenuEntry> ArticulationDB::ArticulationMenuEntries(uint32 setHash,
                                                                           uint32 articulationSetHash,
                                                                           uint32 currentNameHash) const {
    std::vector<ArticulationMenuEntry> entries;
    entries.push_back(Entry("None", currentNameHash == 0));
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Articulation* articulation = ArticulationOf(RecordAt(i));
        if (articulation == nullptr || articulation->controller_set_hash != setHash ||
            articulation->articulation_set_hash != articulationSetHash)
            continue;
        ArticulationMenuEntry entry = Entry(articulation->name.Text(), false);
        entry.controller_set = setHash;
        entry.articulation_set = articulationSetHash;
        // The same 32 bits as a signed number: without a key switch the top byte is 255 and the
        // value is negative, so convert back to uint32 before taking it apart.
        entry.articulation = int32(articulation->packed_switch);
        entry.artihash = NameHash(articulation->name);
        entry.marked = entry.artihash == currentNameHash;
        entries.push_back(std::move(entry));
    }
    // A single entry is the "None" added above, so no articulation matched.
    if (entries.size() == 1)
        return {NotApplicable()};
    MarkFirstWhenNoneMarked(entries);
    return entries;
}
