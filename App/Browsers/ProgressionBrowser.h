#pragma once
// ProgressionBrowser: the browser of the chord progression library, filtered by major relative, minor
// relative and absolute progressions. "Preview&Edit" (and a record invoked in the list) opens the
// progression in the chord selector; a progression dropped on the list is kept, as its own copy, until
// the user saves it under a group and a name ("Save Chord Progression To Library") or cancels.

#include "App/Browsers/BrowserPanel.h"

#include <memory>

class ChordProgression;

class ProgressionBrowser : public BrowserPanel {
public:
    static constexpr uint32 kNotify = FourCC("ProS");
    static constexpr uint32 kEdit = FourCC("EdtP");
    static constexpr uint32 kSaveDropped = FourCC("SaPR");
    static constexpr uint32 kDrop = FourCC("DRpr");
    static constexpr uint32 kPlayRoot = FourCC("root");

    ProgressionBrowser(Context* parent, const char* name, Database2* library);
    ~ProgressionBrowser() override;
    static BrowserKind MakeKind();

protected:
    void BuildRecordBody(UIView* body, Record2* record) override;
    bool KindMessage(CxMessage* message) override;

private:
    void OpenInChordSelector(Record2* record);
    void AskToSave(std::unique_ptr<ChordProgression> dropped);

    int32 mInstrumentTrack = -1;
    int32 mPlayRoot = 0;
};
