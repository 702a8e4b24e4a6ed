#pragma once
// PhraseBrowser: the browser of the phrase library: generators, sample phrases and the user's own, with
// one-click replace and preview toggles, reloading the custom phrases, inserting a phrase (or a fresh
// copy of a generator's preview) at the playback position, editing one in the phrase editor, and a
// record panel with a preview picture, its commands and its tags.

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserPreview.h"

#include <memory>

class Phrase;
class PhraseDB;
class PhraseDefinition;
class UIImageView;

class PhraseBrowser : public BrowserPanel {
public:
    static constexpr uint32 kNotify = FourCC("Ph!!");
    static constexpr uint32 kInsert = FourCC("InsP");
    static constexpr uint32 kInsertPreview = FourCC("Insr");
    static constexpr uint32 kPreviewEnded = FourCC("PvEd");
    static constexpr uint32 kEdit = FourCC("EdtP");
    static constexpr uint32 kRegenerate = FourCC("Rgen");
    static constexpr uint32 kOpenSelectorPreview = FourCC("OCSP");
    static constexpr uint32 kKindGenerators = 1;
    static constexpr uint32 kKindSamples = 2;
    static constexpr uint32 kKindCustom = 4;

    PhraseBrowser(Context* parent, const char* name, Database2* library);
    ~PhraseBrowser() override;

    static BrowserKind MakeKind();
    // The length a generated phrase gets from "genlength" with that many beats per bar (0: its own).
    static int32 GeneratedLength(int32 setting, int32 beatsPerBar);
    // The history text of an insertion.
    static CxString InsertionText(const char* phrase, int32 tick);
    // Puts a new phrase of the definition on the first selected track (the first taking live input, else
    // the first track) at the playback position; true when it went in. The view lock of the main window
    // is taken before the song lock.
    bool InsertDefinition(const PhraseDefinition& definition);
    UIControl* ReplaceToggle() const { return mReplace; }
    UIControl* PreviewToggle() const { return mPreviewToggle; }
    // The one-click preview of the phrase picked last, while it plays.
    bool PreviewPlaying() const { return mPlayer.Playing(); }
    uint64 PreviewKey() const { return uint64(reinterpret_cast<uintptr_t>(this)) | 1; }
    int32 previewTrack = -1, chordSelection = 0, showScale = 0, scaleDegrees = 0, scaleSelection = 0,
          transpose = 0;

protected:
    void BuildRecordBody(UIView* body, Record2* record) override;
    bool KindMessage(CxMessage* message) override;
    // The one-click preview stays on: only the phrase it plays ends.
    void StopPreview() override { mPlayer.Stop(); }
    bool Removable(const Record2* record) const override;

private:
    void Reload();
    // New seeds for the previewed generator, its picture drawn again over the chord at the playhead.
    void Regenerate();
    // With one-click replace on, the library selects the records of the phrases selected in the
    // composition.
    void FollowCompositionSelection();
    Record2* FirstSelected() const;
    // Plays the definition over the chord and scale at the playhead with the preview instrument.
    void PlayPreview(const PhraseDefinition* definition);

    UIControl* mReplace = nullptr;
    UIControl* mPreviewToggle = nullptr;
    std::unique_ptr<PhraseDefinition> mPreview;
    BrowserPreview mPlayer;
};
