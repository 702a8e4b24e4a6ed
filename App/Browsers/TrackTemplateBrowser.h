#pragma once
// TrackTemplateBrowser: the browser of the track template library. Templates are listed by group and
// name and searched; picking one does nothing by itself: a template is dragged into the song editor,
// which adds a track made from it ('DRtt' with the "record").

#include "App/Browsers/BrowserPanel.h"

class TrackTemplateBrowser : public BrowserPanel {
public:
    static constexpr uint32 kDropTemplate = FourCC("DRtt");
    static constexpr uint32 kSelected = FourCC("Sel!");
    static constexpr uint32 kEvent = FourCC("Evnt");

    TrackTemplateBrowser(Context* parent, const char* name, Database2* library);

    static BrowserKind MakeKind();
    int32 MessageReceived(CxMessage* message) override;
    // The drag of a row: emptied, then 'DRtt' with the row's record.
    static void FillDragMessage(Record2* record, CxMessage* message);
};
