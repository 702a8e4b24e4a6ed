/*
 * Lets tests drive phrase code without a real track: they set guitar, song and selection for the
 * overrides to answer with, and read calls afterwards to see which invalidations and validations
 * arrived.
 */
#pragma once
// A track that records what its phrases ask of it, in order.

#include "BaseClasses/Tracks/PhraseTrack.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <string>
#include <vector>

class FakePhraseTrack : public PhraseTrack {
public:
    bool IsGuitarTrack() const override { return guitar; }
    // The phrase argument is not recorded, so a test cannot tell from calls which phrase asked.
    void InvalidateAll(Phrase*, bool regenerate) override {
        calls.push_back(regenerate ? "InvalidateAll+regenerate" : "InvalidateAll");
    }
    // A call for 0 to 1024 with regenerate set is recorded as "InvalidateRange
    // 0..1024+regenerate".
    void InvalidateRange(int32 from, int32 to, bool regenerate) override {
        calls.push_back("InvalidateRange " + std::to_string(from) + ".." + std::to_string(to) +
                        (regenerate ? "+regenerate" : ""));
    }
    void ValidatePhrases() override { calls.push_back("ValidatePhrases"); }
    // Adds to whatever out already holds, and leaves no entry in calls.
    void SelectedPhrases(CxList& out) override {
        for (Phrase* phrase : selection)
            out.AddItem(phrase);
    }

    Song* GetSong() override { return song; }

    bool guitar = false;
    Song* song = nullptr;
    std::vector<Phrase*> selection;
    std::vector<std::string> calls;
};
