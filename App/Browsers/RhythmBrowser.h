#pragma once
// RhythmBrowser: the browser of the rhythm library: factory ("Samples") and the user's own ("Custom")
// rhythm patterns, reloading the custom rhythms, editing one in the phrase editor, and a record panel
// with the pattern's picture, its commands and its tags. Rows drag out as phrase drags.

#include "App/Browsers/BrowserPanel.h"

class RhythmBrowser : public BrowserPanel {
public:
    static constexpr uint32 kNotify = FourCC("Ph!!");
    static constexpr uint32 kEdit = FourCC("EdtP");
    static constexpr uint32 kKindSamples = 1;
    static constexpr uint32 kKindCustom = 2;

    RhythmBrowser(Context* parent, const char* name, Database2* library);
    ~RhythmBrowser() override;

    static BrowserKind MakeKind();
    int32 previewInstrument = -3;

protected:
    void BuildRecordBody(UIView* body, Record2* record) override;
    bool KindMessage(CxMessage* message) override;

private:
    void Reload();
};
