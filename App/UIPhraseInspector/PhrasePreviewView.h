#pragma once
// PhrasePreviewView: the Generator tab's picture of the edited phrase: its processed notes as bars over
// the phrase's length, pitch upwards, with a line per beat. It reads the phrase under the page's edit lock,
// so a regeneration swapping notes in never tears the picture.

#include "Duolith/Views/UIView.h"

#include <mutex>

class Phrase;

class PhrasePreviewView : public UIView {
public:
    PhrasePreviewView(const char* name, Phrase* phrase, std::mutex* editLock);
    void Draw(CxBufferWindow& target, CxRect area) override;
    // The notes drawn at the last paint (tests read what a person saw).
    int32 DrawnNotes() const { return mDrawnNotes; }

private:
    Phrase* mPhrase = nullptr;
    std::mutex* mEditLock = nullptr;
    int32 mDrawnNotes = 0;
};
