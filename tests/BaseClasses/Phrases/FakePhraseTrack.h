/*
 * Stands in for a real track in phrase tests: a test fills the public fields, hands the track to a
 * phrase, then reads back what was asked of it. Invalidations, validation, chord collection and
 * scale cache resets are logged as text in one list, so their relative order can be checked, while
 * deferred phrases go to a list of their own. The other queries answer from the fields and leave
 * no trace. Pointers are borrowed, so the test must keep their targets alive as long as the track
 * uses them.
 */
#pragma once
// A track that records what its phrases ask of it, in order.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <string>
#include <vector>

class FakePhraseTrack : public PhraseTrack {
public:
    bool IsGuitarTrack() const override { return guitar; }
    void InvalidateAll(Phrase*, bool regenerate) override {
        // The phrase passed in is not recorded, so a test can tell that the call came but not for
        // which phrase.
        calls.push_back(regenerate ? "InvalidateAll+regenerate" : "InvalidateAll");
    }
    void InvalidateRange(int32 from, int32 to, bool regenerate) override {
        calls.push_back("InvalidateRange " + std::to_string(from) + ".." + std::to_string(to) +
                        (regenerate ? "+regenerate" : ""));
    }
    void ValidatePhrases() override { calls.push_back("ValidatePhrases"); }
    void SelectedPhrases(CxList& out) override {
        for (Phrase* phrase : selection)
            out.AddItem(phrase);
    }

    int32 GetKind() const override { return kind; }
    bool CollectChordsForPhrase(Phrase&, const uint32*& codes, const int64*& values) override {
        // Logged before the check, so a request that gets no table is still recorded.
        calls.push_back("CollectChordsForPhrase");
        // Without a table the caller's pointers are left unset and must not be read.
        if (contextCodes == nullptr)
            return false;
        codes = contextCodes;
        values = contextValues;
        return true;
    }
    void ResetScaleCache() override { calls.push_back("ResetScaleCache"); }
    GeneratorDescriptor* FindSharedRhythm(int32 id) override {
        // An id that does not match gives null, and so does a matching one while no rhythm has
        // been set.
        return id == sharedRhythmId ? sharedRhythm : nullptr;
    }
    // The harmony of the song the test gives the track, as a song's track reads it.
    bool HasHarmony() const override { return song != nullptr; }
    const HarmonySection* HarmonyAt(int32 tick, int32 level) override {
        return song != nullptr ? song->FragmentAt(tick, level) : nullptr;
    }
    const HarmonySection* HarmonyAtClamped(int32 tick, int32 level) override {
        return song != nullptr ? song->FragmentAtClamped(tick, level) : nullptr;
    }
    std::optional<int32> SongLength() const override {
        // A missing song and a song without a root fragment both report no length, which differs
        // from a length of 0.
        const SongFragment* root = song != nullptr ? song->GetRoot() : nullptr;
        return root != nullptr ? std::optional<int32>(root->length) : std::nullopt;
    }
    bool IsUpdated() const override { return updated; }
    void DeferPhrase(Phrase* phrase) override { deferred.push_back(phrase); }
    // The first controller with that name wins, so the order of the list decides between
    // duplicates.
    const GeneratorDescriptor* FindController(const char* name) const override {
        for (const GeneratorDescriptor* controller : controllers) {
            if (controller->name == name)
                return controller;
        }
        return nullptr;
    }

    bool CollectKeyswitches(KeyswitchTable& table) const override {
        for (const Keyswitch& entry : keyswitches) {
            // The note is used as an index without a check, so it must lie inside the table; a
            // later entry for the same note replaces an earlier one.
            table.value[entry.note] = entry.value;
            table.hash[entry.note] = entry.hash;
        }
        // Both sets are written even when there are no entries and the result is false.
        table.controllerSet = controllerSet;
        table.articulationSet = articulationSet;
        return !keyswitches.empty();
    }

    struct Keyswitch {
        int32 note;
        int32 value;
        int32 hash;
    };

    bool guitar = false;
    int32 kind = 0;
    std::vector<Keyswitch> keyswitches;
    int32 controllerSet = 0;
    int32 articulationSet = 0;
    // The table the track "collects" for a phrase; none while null.
    const uint32* contextCodes = nullptr;
    // Must be set together with contextCodes, since only that one is tested before both are handed
    // out.
    const int64* contextValues = nullptr;
    int32 sharedRhythmId = 0;
    GeneratorDescriptor* sharedRhythm = nullptr;
    Song* song = nullptr;
    bool updated = true;
    std::vector<Phrase*> deferred;
    std::vector<const GeneratorDescriptor*> controllers;
    std::vector<Phrase*> selection;
    // Grows over the whole life of the track; a test that cares about one step clears it first.
    std::vector<std::string> calls;
};
