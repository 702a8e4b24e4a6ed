// Shared rhythms: rhythms that belong to the composition, run by every phrase whose rhythm generator refers
// to them.

#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

// In ticks, the same for each onset made here. A beat has 256 ticks, so this is half a beat, which
// is also the smallest gap between default onsets (0 to 128 in the second rhythm): neighbours
// touch but do not overlap.
constexpr int32 kOnsetLength = 128;
constexpr float kStrong = -1.0f;
constexpr float kMedium = -2.0f;

struct DefaultOnset {
    int32 tick;
    float level;
};

// The length is in beats but the onsets are in ticks from the start of the rhythm, so 4 beats
// leave room for ticks 0 to 1023.
struct DefaultRhythm {
    const char* name;
    int32 beats;
    // Refers to an array it does not own. That array lives as long as the braced table the entry
    // is written in, so an entry must not be copied out to outlive it.
    std::initializer_list<DefaultOnset> onsets;
};

// Names are removed before the id and the flag are written, so what this call sets is never
// stripped again. A null flag adds none.
GeneratorMenuItem MessageItem(const char* label, const CxMessage& message, int32 groupId,
                              std::initializer_list<const char*> removed, const char* flag) {
    // Each item gets its own copy, so the caller can pass the same message for the next item and
    // find it unchanged.
    auto sent = std::make_shared<CxMessage>(message);
    for (const char* name : removed)
        sent->RemoveName(name);
    sent->ReplaceInt32("groupid", groupId);
    if (flag != nullptr)
        sent->ReplaceBool(flag, true);
    GeneratorMenuItem item;
    item.label = label;
    item.code = message.what;
    item.target = message.target;
    item.message = std::move(sent);
    return item;
}

} // namespace

// Ids are given from 1 without looking at the list, so it must not already hold ids 1 to 3: the
// lookup by id returns the earlier entry.
void Song::AddDefaultSharedRhythms() {
    const DefaultRhythm defaults[] = {
        {"Shared Rhythm #1",
         4,
         {{0, kStrong}, {256, kMedium}, {384, kMedium}, {512, kStrong}, {768, kStrong}}},
        {"Shared Rhythm #2",
         4,
         {{0, kStrong}, {128, kMedium}, {256, kMedium}, {384, kMedium}, {512, kMedium}, {640, kMedium}}},
        {"Shared Rhythm #3",
         8,
         {{0, kStrong},
          {384, kMedium},
          {512, kMedium},
          {768, kMedium},
          {1024, kStrong},
          {1408, kMedium},
          {1536, kMedium},
          {1792, kMedium}}},
    };
    int32 id = 1;
    for (const DefaultRhythm& rhythm : defaults) {
        auto descriptor = std::make_unique<GeneratorDescriptor>();
        // Runs before the name, id, length and points are set, so that those stand whatever the
        // setup writes.
        DefineManualEditingGenerator(*descriptor);
        descriptor->explanation.SetTo(rhythm.name);
        descriptor->sharedRhythmId = id++;
        descriptor->length = rhythm.beats;
        for (const DefaultOnset& onset : rhythm.onsets)
            descriptor->SetPoint(0, onset.tick, onset.level, kOnsetLength);
        sharedRhythms.AddItem(descriptor.release());
    }
}

// Returns the list's own descriptor, not a copy, so a change made through it reaches the shared
// rhythm itself. The result is null for an unknown id.
GeneratorDescriptor* Song::FindSharedRhythm(int32 id) const {
    for (int32 i = 0; i < sharedRhythms.CountItems(); ++i) {
        GeneratorDescriptor* rhythm = sharedRhythms.ItemAt(i);
        if (rhythm != nullptr && rhythm->sharedRhythmId == id)
            return rhythm;
    }
    return nullptr;
}

// The points come from the phrase's rhythm generator if it has one, else from its notes, else from
// a plain beat pattern.
int32 Song::AddSharedRhythm(int32 lengthBeats, const char* displayName, Phrase* from) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    DefineManualEditingGenerator(*descriptor);
    descriptor->explanation.SetTo(displayName != nullptr ? displayName : "");
    descriptor->length = lengthBeats;
    if (from != nullptr && from->definition.rgenerator != nullptr) {
        // The generator runs on a copy, so the caller's phrase keeps its notes.
        Phrase copy(*from, false);
        copy.RunRhythmGenerator(nullptr, nullptr, nullptr);
        descriptor->SetPointsFromNotes(0, copy.definition, 0);
    } else if (from != nullptr) {
        descriptor->SetPointsFromNotes(0, from->definition, 0);
    } else {
        // One onset a beat, strong on every fourth: 6 beats give ticks 0 to 1280 in steps of 256,
        // strong at 0 and 1024. A length of 0 or less gives none.
        for (int32 beat = 0; beat < lengthBeats; ++beat)
            descriptor->SetPoint(0, beat * kTicksPerBeat, beat % 4 == 0 ? kStrong : kMedium, kOnsetLength);
    }
    // Starting from 0 makes the first id 1, which leaves 0 free to mean no shared rhythm. Gaps are
    // not filled: ids 1, 2 and 5 give 6.
    int32 largest = 0;
    for (int32 i = 0; i < sharedRhythms.CountItems(); ++i) {
        if (const GeneratorDescriptor* rhythm = sharedRhythms.ItemAt(i))
            largest = std::max(largest, rhythm->sharedRhythmId);
    }
    const int32 id = largest + 1;
    descriptor->sharedRhythmId = id;
    sharedRhythms.AddItem(descriptor.release());
    return id;
}

// Phrases refer to the rhythm by id, so renaming breaks no reference.
void Song::RenameSharedRhythm(int32 id, const char* displayName) {
    if (GeneratorDescriptor* rhythm = FindSharedRhythm(id))
        rhythm->explanation.SetTo(displayName != nullptr ? displayName : "");
}

// The match is exact, including case. Null counts as the empty name, just as it is stored when a
// rhythm is added or renamed.
bool Song::HasSharedRhythmNamed(const char* displayName) const {
    const char* wanted = displayName != nullptr ? displayName : "";
    for (int32 i = 0; i < sharedRhythms.CountItems(); ++i) {
        const GeneratorDescriptor* rhythm = sharedRhythms.ItemAt(i);
        if (rhythm != nullptr && std::strcmp(rhythm->explanation.Text(), wanted) == 0)
            return true;
    }
    return false;
}

// Gives each phrase that refers to the rhythm its own copy of it. Call it while the rhythm is
// still in the list: once the id is gone, it returns early and the references stay.
void Song::UnlinkSharedRhythm(int32 id) {
    const GeneratorDescriptor* shared = FindSharedRhythm(id);
    if (shared == nullptr)
        return;
    for (int32 t = 0; t < tracks.CountItems(); ++t) {
        Track* track = tracks.ItemAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            PhraseDefinition& definition = track->TrackPhraseAt(p)->definition;
            GeneratorDescriptor* rhythm = definition.rgenerator.get();
            if ((definition.flags & PhraseDefinition::kHasRhythmGenerator) == 0 || rhythm == nullptr ||
                rhythm->referencedRhythmId != id)
                continue;
            rhythm->Assign(*shared);
            // Both ids are cleared after the copy, since the source carries a shared id that must
            // not end up on a phrase's private rhythm.
            rhythm->referencedRhythmId = 0;
            rhythm->sharedRhythmId = 0;
        }
    }
}

void Song::BuildSharedRhythmMenu(std::vector<GeneratorMenuItem>& menu, int32 currentId,
                                 const CxMessage& message, bool withRename, bool withNewDelete) const {
    menu.clear();
    char label[320];
    for (int32 i = 0; i < sharedRhythms.CountItems(); ++i) {
        const GeneratorDescriptor* rhythm = sharedRhythms.ItemAt(i);
        if (rhythm == nullptr)
            continue;
        // The generator's name is shown only when it is not the manual one: "Name (4 beats)"
        // against "Name (Generator, 4 beats)".
        if (std::strcmp(rhythm->GetName(), kManualEditingName) == 0)
            std::snprintf(label, sizeof label, "%s (%d beats)", rhythm->explanation.Text(), rhythm->length);
        else
            std::snprintf(label, sizeof label, "%s (%s, %d beats)", rhythm->explanation.Text(),
                          rhythm->GetName(), rhythm->length);
        // Carries the id of the rhythm listed, while the command entries below carry the current
        // id.
        GeneratorMenuItem item = MessageItem(label, message, rhythm->sharedRhythmId, {}, nullptr);
        item.marked = rhythm->sharedRhythmId == currentId;
        menu.push_back(std::move(item));
    }
    if (withRename || withNewDelete) {
        GeneratorMenuItem separator;
        separator.kind = GeneratorMenuItem::Kind::kSeparator;
        menu.push_back(separator);
    }
    // Null for no selection as well as for an id no longer in the list, and either one hides the
    // delete and rename entries.
    const GeneratorDescriptor* current = currentId > 0 ? FindSharedRhythm(currentId) : nullptr;
    if (withNewDelete) {
        menu.push_back(MessageItem("New Shared Rhythm...", message, currentId, {"rename"}, "new"));
        if (current != nullptr)
            menu.push_back(
                MessageItem("Delete Shared Rhythm...", message, currentId, {"rename", "new"}, "delete"));
    }
    if (withRename && current != nullptr) {
        std::snprintf(label, sizeof label, "Rename '%s'...", current->explanation.Text());
        menu.push_back(MessageItem(label, message, currentId, {"delete", "new"}, "rename"));
    }
}
