/*
 * Fills the general browser panel with what is particular to rhythms: its texts and filters, the
 * panel of a selected record, a preview, reloading and phrases dropped on the list. MakeKind
 * supplies the settings the base panel is constructed from. After that, control arrives mostly as
 * messages: the buttons and the instrument menu send codes that KindMessage turns into calls on
 * the browser's own thread. The preview button, the instrument choice and the player share
 * previewInstrument and mPreview, and the button is set again wherever a preview starts, stops or
 * ends. The editor, the inspector, the instrument list and the preview song come from
 * BrowserServices, and each is tested before it is called.
 */
#include "App/Browsers/RhythmBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/UIRhythmSelector.h"
#include "App/PhraseEditorElement/PhrasePreview.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const PhraseDefinition* DefinitionOfRecord(const Record2* record) {
    return record != nullptr ? static_cast<const PhraseDefinition*>(record->object) : nullptr;
}

} // namespace

// Static because the constructor calls it to build the base class's argument, before any member of
// this object exists.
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
    // The mask is kKindSamples | kKindCustom: 1 & 3 and 2 & 3 are both nonzero, so both kinds
    // pass. A new kind bit has to be added here to show by default.
    kind.filterDefault = "{rhythmkind}&3";
    kind.notifyCode = kNotify;
    kind.kindWord = "pattern";
    kind.noneSelected = "No patterns selected";
    kind.severalSelected = "%d patterns selected";
    kind.removeLabel = "Remove %d patterns";
    kind.removeName = "removephrase";
    kind.removeHelp =
        "Remove rhythm patterns from the library.\nDeleting is non-destructive, a dot\nis placed in "
        "front of the filename. ";
    // A reset shows every kind, the first start samples and custom rhythms.
    kind.resetFilter = "{rhythmkind}&7";
    // The same number as the mask in resetFilter; change the two together.
    kind.resetMask = 7;
    // KindMessage raises this event and the destructor unregisters it, both by the same literal
    // text, so a rename has to reach all three places.
    kind.selectionEvent = "RhythmSelected";
    kind.userTagsOnly = true;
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

// The preview is given this browser as its target and kPreviewEnded as the code to report with,
// which KindMessage answers by releasing the button.
RhythmBrowser::RhythmBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1), mPreview(this, PreviewKey(), kPreviewEnded) {
    // Replaces the member's initial -3 with the choice the destructor saved; -3 is also the value
    // for a first start.
    previewInstrument = GetPreferenceInt("pp_instrument_track", -3);
    AddReloadButton("Reload Custom Rhythms");
    // Both the view and its list may be absent, and then the browser simply takes no drops.
    if (mView != nullptr && mView->List() != nullptr) {
        mView->List()->AddAcceptedCode(UIRhythmSelector::kPhraseDrag);
        mView->List()->SetDropCallback(
            [this](UIView* list, CxMessage* message) { PhraseDropped(list, message); });
    }
    if (mView != nullptr)
        mView->SelectGroupOrName("QuarterNotes", "Samples");
}

RhythmBrowser::~RhythmBrowser() {
    // Deliveries stop first, while the members that KindMessage uses, mPreview among them, still
    // exist.
    StopDeliveries();
    UnregisterEvent("RhythmSelected");
    SetPreferenceInt("pp_instrument_track", previewInstrument);
}

// Reads the phrase from the drag and posts a fresh copy to the inspector. A message without a
// phrase is ignored.
void RhythmBrowser::PhraseDropped(UIView* list, CxMessage* message) {
    void* pointer = nullptr;
    if (message == nullptr || message->FindPointer("phrase", &pointer, 0) != kCxOk || pointer == nullptr)
        return;
    auto* dropped = static_cast<PhraseDefinition*>(pointer);
    // The dragged copy is either the sender's (replaced at its next drag) or handed to the receiver: the
    // inspector gets one of its own, and one handed to this list is freed here.
    std::unique_ptr<PhraseDefinition> handed;
    if (message->GetBool("delete_phrase")) {
        // From here each way out frees the phrase, including the return for a missing inspector.
        handed.reset(dropped);
        // The names leave the message along with the ownership, so nobody reading it later finds a
        // pointer to a phrase freed here.
        message->RemoveName("phrase");
        message->RemoveName("delete_phrase");
    }
    const auto& inspector = BrowserServices::Get().phraseInspector;
    Context* target = inspector ? inspector() : nullptr;
    if (target == nullptr)
        return;
    // Copied while the dropped phrase is still alive; the receiver of kSaveAsRhythm owns this one.
    auto* copy = new PhraseDefinition();
    copy->Copy(*dropped);
    CxMessage save(kSaveAsRhythm);
    save.AddPointer("phrase", copy);
    save.AddPointer("window", list->Window());
    target->PostMessage(&save, true, 0);
}

// Does nothing for a library that is not a RhythmDB, since the custom folder calls belong to that
// class.
void RhythmBrowser::Reload() {
    auto* rhythms = dynamic_cast<RhythmDB*>(mLibrary);
    if (rhythms == nullptr)
        return;
    ReloadCustom(true, "Reloading Custom Rhythms...", "Waiting for custom rhythms to finish loading...",
                 [rhythms](const char* folder) {
                     // Read before the unload, so the fallback does not depend on what unloading
                     // leaves of the folder setting. A null folder reloads this one.
                     const CxString own = rhythms->CustomFolder();
                     rhythms->UnloadCustomFolder();
                     rhythms->LoadCustomFolder(folder != nullptr ? folder : own.Text());
                 });
}

// A divider gets its explanation and nothing else, a generated rhythm the picture and the preview
// row, any other rhythm the edit rows between those two.
void RhythmBrowser::BuildRecordBody(UIView* body, Record2* record) {
    const PhraseDefinition* definition = DefinitionOfRecord(record);
    if (definition == nullptr)
        return;
    const bool generated = (definition->flags & PhraseDefinition::kGenerated) != 0;
    if (IsDividerEntry(record, definition)) {
        body->AddChild(DividerExplanation(definition));
        return;
    }
    if (CxBufferWindow* picture = RenderRhythmPreview(*definition, 200, 64)) {
        auto* image = new UIImageView(CxRect(0, 0, 200, 64), picture, true);
        image->SetName("preview");
        image->SetSizeLimits(200, 200, 64, 64, -2, 0.5f);
        body->AddChild(image);
    }
    if (!generated)
        BuildEditRows(body, record);
    body->AddChild(PreviewRow());
}

void RhythmBrowser::BuildEditRows(UIView* body, Record2* record) {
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
    // The qualified name matters: a plain call would be dispatched to this class's
    // BuildRecordBody, which calls BuildEditRows again without end.
    BrowserPanel::BuildRecordBody(body, record);
    body->AddChild(FixedSpacer(1, 4, -2));
}

UIView* RhythmBrowser::PreviewRow() {
    auto* row = new UIView(UIView::kKindRow, "previewrow", -2, 0.5f);
    row->SetSpacing(4);
    UIControl* toggle = CommandButton("previewphrase", "Preview", kPreview,
                                      "Preview the rhythm pattern using the instrument specified.", this);
    toggle->SetStyle(UIControl::kToggle);
    // The panel can be built while a preview plays, so the new button starts from the player's
    // state.
    toggle->SetValue(PreviewPlaying() ? 1 : 0);
    row->AddChild(toggle);
    auto* menu = new UIMenu();
    const auto& choices = BrowserServices::Get().previewInstruments;
    if (choices) {
        const std::vector<BrowserServices::PreviewChoice> lines = choices();
        // A track that no longer offers an instrument leaves the chord preview marked.
        const bool offered = std::any_of(lines.begin(), lines.end(), [this](const auto& line) {
            return line.enabled && line.index == previewInstrument;
        });
        const int32 marked = offered || previewInstrument < 0 ? previewInstrument : -1;
        for (const BrowserServices::PreviewChoice& choice : lines) {
            if (!choice.enabled) {
                // Carries no message, which the selection function below takes as nothing chosen.
                auto* item =
                    new UIMenuItem(choice.label.c_str(), static_cast<const CxMessage*>(nullptr), 0, 0);
                item->SetEnabled(false);
                menu->AddItem(item);
                continue;
            }
            CxMessage pick(kPreviewInstrument);
            pick.AddInt32("instr_index", choice.index);
            auto* item = new UIMenuItem(choice.label.c_str(), &pick, 0, 0);
            item->SetMarked(choice.index == marked);
            menu->AddItem(item);
        }
    }
    auto* field = new UIPopupField(CxRect(0, 0, -1, -1), "PPinst", "with", UIPopupField::kSelectText, -1,
                                   menu, UIPopupField::kSingleChoice, nullptr);
    // The choice arrives on the mouse worker: the browser takes it on its own thread.
    field->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        const CxMessage* pick = item != nullptr ? item->Message() : nullptr;
        int32 index = 0;
        if (pick == nullptr || pick->FindInt32("instr_index", &index) != 0)
            return;
        CxMessage chosen(kPreviewInstrument);
        chosen.AddInt32("instr_index", index);
        PostMessage(&chosen, true, 0);
    };
    field->SetSizeLimits(100, 250, 10, 1000, 0, 0.5f);
    field->SetHelpText("Specify rhythm preview instrument\nfrom a wide range of options.");
    field->UpdateLabel();
    row->AddChild(field);
    return row;
}

// Returns true just for a stop; a preview that starts and one that fails both return false.
bool RhythmBrowser::TogglePreview() {
    if (mPreview.Stop()) {
        SetPreviewToggle(0);
        return true;
    }
    const BrowserServices& services = BrowserServices::Get();
    Record2* record = mView != nullptr ? mView->SelectedRecordAt(0) : nullptr;
    // Stays false when no preview service is installed, so that case ends in the same alert as a
    // missing instrument.
    bool found = false;
    Song* song = services.previewSong
                     ? services.previewSong(DefinitionOfRecord(record), previewInstrument, &found)
                     : nullptr;
    if (!found) {
        if (services.alert)
            services.alert("Rhythm preview instrument not found.");
        // The service may return a song even without finding the instrument; it is still owned
        // here, and deleting null is harmless.
        delete song;
        SetPreviewToggle(0);
        return false;
    }
    // The button follows what Start reports, so a refused start leaves it up.
    SetPreviewToggle(mPreview.Start(song) ? 1 : 0);
    return false;
}

void RhythmBrowser::StopPreview() {
    if (mPreview.Stop())
        SetPreviewToggle(0);
}

void RhythmBrowser::SetPreviewToggle(int32 value) {
    // Finds the button by the name PreviewRow gave it.
    SetPanelToggle("previewphrase", value);
}

// True means the message was dealt with here, even when there was no record to act on; false
// leaves it to the caller.
bool RhythmBrowser::KindMessage(CxMessage* message) {
    switch (message->what) {
    case kNotify: {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        if (record != nullptr && message->GetBool("invoked")) {
            const auto& edit = BrowserServices::Get().editRecord;
            if (edit)
                edit(record);
        } else {
            // Without a record the event still goes out, with a null phrase.
            RaiseUnderViews("RhythmSelected", const_cast<PhraseDefinition*>(DefinitionOfRecord(record)), 0);
        }
        return true;
    }
    case kEdit:
        // The record is fetched before the close is posted, so the editor gets the rhythm that was
        // selected at the click.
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
    case kPreview:
        TogglePreview();
        return true;
    case kPreviewEnded:
        SetPreviewToggle(0);
        return true;
    case kPreviewInstrument:
        // Takes effect at the next start: a preview already playing keeps its instrument.
        previewInstrument = message->GetInt32("instr_index");
        return true;
    default:
        return false;
    }
}
