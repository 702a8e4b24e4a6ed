#pragma once
// RhythmBrowser: the browser of the rhythm library: factory ("Samples") and the user's own ("Custom")
// rhythm patterns, reloading the custom rhythms, editing one in the phrase editor, and a record panel
// with the pattern's picture, its commands, its tags and a preview with a chosen instrument. Rows drag out
// as phrase drags.

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserPreview.h"

#include <cstdint>

class RhythmBrowser : public BrowserPanel {
public:
    static constexpr uint32 kNotify = FourCC("Ph!!");
    static constexpr uint32 kEdit = FourCC("EdtP");
    // The record panel's "Preview" toggle, its instrument choice ("instr_index") and the end of a preview.
    static constexpr uint32 kPreview = FourCC("PrvP");
    static constexpr uint32 kPreviewInstrument = FourCC("PPin");
    static constexpr uint32 kPreviewEnded = FourCC("PvEd");
    static constexpr uint32 kKindSamples = 1;
    static constexpr uint32 kKindCustom = 2;
    // Sent to the phrase inspector for a phrase dropped on the list: "phrase" (a copy it takes) and
    // "window".
    static constexpr uint32 kSaveAsRhythm = FourCC("SaRH");

    RhythmBrowser(Context* parent, const char* name, Database2* library);
    ~RhythmBrowser() override;

    static BrowserKind MakeKind();
    int32 previewInstrument = -3;
    // The key the preview's player is registered under in the audio engine.
    uint64 PreviewKey() const { return uint64(reinterpret_cast<uintptr_t>(this)) | 1; }
    bool PreviewPlaying() const { return mPreview.Playing(); }

protected:
    void BuildRecordBody(UIView* body, Record2* record) override;
    bool KindMessage(CxMessage* message) override;
    void StopPreview() override;

private:
    void Reload();
    // A phrase dropped on the list goes to the phrase inspector to be kept as a rhythm.
    void PhraseDropped(UIView* list, CxMessage* message);
    // The edit and remove buttons and the tags, for a rhythm that is not generated.
    void BuildEditRows(UIView* body, Record2* record);
    // "Preview" with the "PPinst" choice of its instrument.
    UIView* PreviewRow();
    // Stops a preview that plays (true when one did), else starts one of the first selected rhythm.
    bool TogglePreview();
    void SetPreviewToggle(int32 value);

    // Its watcher tells the browser ('PvEd') when the preview has ended.
    BrowserPreview mPreview;
};
