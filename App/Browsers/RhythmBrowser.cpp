#include "App/Browsers/RhythmBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "App/PhraseEditorElement/PhrasePreview.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIImageView.h"

namespace {

const PhraseDefinition* DefinitionOfRecord(const Record2* record) {
    return record != nullptr ? static_cast<const PhraseDefinition*>(record->object) : nullptr;
}

} // namespace

BrowserKind RhythmBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Rhythms";
    kind.kindToken = "{rhythmkind}";
    kind.displayKey = "phr_display";
    kind.displayDefault = "{namewithlength}";
    kind.groupKey = "phr_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "phr_sort";
    kind.sortDefault = "{group}/{name}";
    kind.filterKey = "phr_filter";
    kind.filterDefault = "{rhythmkind}&3";
    kind.notifyCode = kNotify;
    kind.kindWord = "pattern";
    kind.selectionEvent = "RhythmSelected";
    kind.filters = {{"Samples", int32(kKindSamples), "Show/Hide Sample Rhythms"},
                    {"Custom", int32(kKindCustom), "Show/Hide Custom Rhythms"}};
    kind.ownTokens = {
        {"Rhythm specific tokens", "", true},
        {"{namewithlength}", "rhythm name and length", false},
        {"{rhythmkind}", "1 for samples, 2 for custom rhythms", false},
        {"{length}", "length of rhythm in beats as an integer number", false},
        {"{lengthbeats}", "length of rhythm for display purposes ('beats' is displayed)", false},
    };
    kind.examples = {
        {"Display only 8 beat long rhythms", "Type '{length}==8' in the search field", false},
        {"Display only rhythms where the\npath contains a string",
         "Type '{fullpath}$\"string\"' in the search field\n ", false},
        {"Display rhythms with a tag", "Type '{tagname}!=\"\"' in the search field", false},
        {"Display rhythms with a tag value", "Type '{tagname}==value' in the search field", false},
    };
    return kind;
}

RhythmBrowser::RhythmBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1) {
    previewInstrument = GetPreferenceInt("pp_instrument_track", -3);
    AddReloadButton("Reload Custom Rhythms");
    if (mView != nullptr)
        mView->SelectGroupOrName("QuarterNotes", "Samples");
}

RhythmBrowser::~RhythmBrowser() {
    StopDeliveries();
    UnregisterEvent("RhythmSelected");
    SetPreferenceInt("pp_instrument_track", previewInstrument);
}

void RhythmBrowser::Reload() {
    auto* rhythms = dynamic_cast<RhythmDB*>(mLibrary);
    if (rhythms == nullptr)
        return;
    ReloadCustom(true, "Reloading Custom Rhythms...", "Waiting for custom rhythms to finish loading...",
                 [rhythms](const char* folder) {
                     const CxString own = rhythms->CustomFolder();
                     rhythms->UnloadCustomFolder();
                     rhythms->LoadCustomFolder(folder != nullptr ? folder : own.Text());
                 });
}

void RhythmBrowser::BuildRecordBody(UIView* body, Record2* record) {
    const PhraseDefinition* definition = DefinitionOfRecord(record);
    if (definition == nullptr)
        return;
    if (CxBufferWindow* picture = RenderRhythmPreview(*definition, 200, 64)) {
        auto* image = new UIImageView(CxRect(0, 0, 200, 64), picture, true);
        image->SetName("preview");
        image->SetSizeLimits(200, 200, 64, 64, -2, 0.5f);
        body->AddChild(image);
    }
    if ((definition->flags & PhraseDefinition::kGenerated) != 0)
        return;
    auto* row = new UIView(UIView::kKindRow, "rhythmbuttons", -2, 0.5f);
    row->SetSpacing(4);
    row->AddChild(
        CommandButton("editphrase", "Edit", kEdit, "Manually edit the rhythm in the phrase editor", this));
    row->AddChild(
        CommandButton("removephrase", "Remove", kRemove,
                      "Remove rhythm from the library.\nDeleting is non-destructive, a dot\nis placed in "
                      "front of the filename. ",
                      this));
    body->AddChild(row);
    BrowserPanel::BuildRecordBody(body, record);
}

bool RhythmBrowser::KindMessage(CxMessage* message) {
    switch (message->what) {
    case kNotify: {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        if (record != nullptr && message->GetBool("invoked")) {
            const auto& edit = BrowserServices::Get().editRecord;
            if (edit)
                edit(record);
        } else {
            RaiseUnderViews("RhythmSelected", const_cast<PhraseDefinition*>(DefinitionOfRecord(record)), 0);
        }
        return true;
    }
    case kEdit:
        if (Record2* record = mView != nullptr ? mView->SelectedRecordAt(0) : nullptr) {
            PostWhat(kCloseSelection, true, 0);
            const auto& edit = BrowserServices::Get().editRecord;
            if (edit)
                edit(record);
        }
        return true;
    case kReload:
        Reload();
        return true;
    default:
        return false;
    }
}
