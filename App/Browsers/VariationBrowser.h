#pragma once
// VariationBrowser: the browser of the variation library, the simplest kind: no options, no record panel,
// no kind buttons. A search with an expression character filters by that expression in brackets, else
// by name; a picked variation is raised as "VariationSelected"; "Clear Variations From Selection" takes
// every variation off the composition's selected phrases in one history step.

#include "App/Browsers/BrowserPanel.h"

class VariationBrowser : public BrowserPanel {
public:
    static constexpr uint32 kNotify = FourCC("ModS");
    static constexpr uint32 kClearVariations = FourCC("ClVa");
    static constexpr const char* kHistoryText = "Variations removed from selected phrases";

    VariationBrowser(Context* parent, const char* name, Database2* library);
    ~VariationBrowser() override;
    static BrowserKind MakeKind();

protected:
    bool KindMessage(CxMessage* message) override;

private:
    void Search(CxMessage* message);
    void ClearVariations();
};
