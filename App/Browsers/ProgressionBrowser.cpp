/*
 * Supplies the chord progression library's descriptor, command buttons and messages to the general
 * BrowserPanel. A click or notification arrives in KindMessage, which raises the selection event
 * or opens the progression through a BrowserServices callback. A drop takes a longer way: the
 * list's drop callback copies the progression, posts the copy to the browser, and AskToSave holds
 * it until the question is answered. Two preferences are read in the constructor and written back
 * in the destructor.
 */
#include "App/Browsers/ProgressionBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIListView.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The cast is unchecked, so it is right only for records whose object is a ChordProgression. A
// null record or a null object gives null, which callers must expect.
ChordProgression* ProgressionOf(const Record2* record) {
    return record != nullptr ? static_cast<ChordProgression*>(record->object) : nullptr;
}

} // namespace

// Static because the constructor passes its result to BrowserPanel before the browser itself
// exists.
BrowserKind ProgressionBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Progressions";
    kind.kindToken = "{progkind}";
    kind.displayKey = "prp_display";
    kind.displayDefault = "{namewithlength}";
    kind.groupKey = "prp_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "prp_sort";
    kind.sortDefault = "{group}/{position}";
    kind.filterKey = "prp_filter";
    // 7 is 1 + 2 + 4, the bits of the three filters below. A minor relative progression gives 2 &
    // 7 = 2, which is not zero; with the minor bit off the mask is 5 and 2 & 5 = 0.
    kind.filterDefault = "{progkind}&7";
    kind.notifyCode = kNotify;
    kind.kindWord = "progression";
    kind.noneSelected = "No progressions selected";
    kind.severalSelected = "%d progressions selected";
    kind.removeLabel = "Remove %d Progressions";
    kind.removeName = "removeprog";
    kind.removeHelp = "Remove progressions from the library.";
    // A reset displays the names alone; the first start shows their lengths too.
    kind.resetDisplay = "{name}";
    kind.selectionEvent = "ProgressionSelected";
    // The values must be separate bits and agree with what {progkind} yields, as the token's help
    // text lists them. A new filter also needs its bit in resetMask and in filterDefault.
    kind.filters = {{"Major Rel.", 1, "Show/Hide Major Relative Chord Progressions"},
                    {"Minor Rel.", 2, "Show/Hide Minor Relative Chord Progressions"},
                    {"Absolute", 4, "Show/Hide Absolute Chord Progressions"}};
    kind.resetMask = 7;
    kind.ownTokens = {
        {"Progression specific tokens", "", true},
        {"{progkind}", "1 for major relative, 2 for minor relative, 4 for absolute progressions", false},
        {"{chordcount}", "number of chords in the progression", false},
        {"{chordlist}", "list of chords in the progression", false},
        {"{complexity}", "synthesized attribute; proportional with complexity", false},
    };
    kind.examples = {
        {"Sort by complexity", "Type '{group}/{complexity}' in the 'Sort By' field", false},
        {"Display only long progressions", "Type '{chordcount}>6' in the search field", false},
        {"Display progressions with a tag", "Type '{tagname}!=\"\"' in the search field", false},
        {"Display progressions with a tag value", "Type '{tagname}==value' in the search field", false},
    };
    return kind;
}

ProgressionBrowser::ProgressionBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1) {
    mInstrumentTrack = GetPreferenceInt("prp_instrument_track", -1);
    mPlayRoot = GetPreferenceInt("prp_playroot", 0);
    // Earlier versions showed the plain name: converted once, later choices stay.
    if (GetPreferenceInt("resetdisplaynameonce", 0) == 0) {
        // Only an exact "{name}" is converted, so a pattern the user typed is left alone.
        if (mView != nullptr && std::strcmp(mView->row_pattern, "{name}") == 0)
            mView->SetRowPattern("{namewithlength}", true);
        // Set even when nothing was converted, so a user who later picks "{name}" keeps it at the
        // next start.
        SetPreferenceInt("resetdisplaynameonce", 1);
    }
    if (mView != nullptr && mView->List() != nullptr) {
        // kDrop is the code the list accepts; KindMessage merely consumes it, as the work is done
        // in the callback below.
        mView->List()->AddAcceptedCode(kDrop);
        // The source of a dropped progression may change or go before the user answers: the browser
        // takes a copy at once.
        mView->List()->SetDropCallback([this](UIView*, CxMessage* message) {
            void* pointer = nullptr;
            if (message == nullptr || message->FindPointer("chordprogression", &pointer, 0) != kCxOk ||
                pointer == nullptr)
                return;
            // The message carries a bare pointer to the copy. "owned" tells the kSaveDropped case
            // to take that copy over; without the flag it would copy again and nobody would free
            // this one.
            CxMessage save(kSaveDropped);
            save.AddPointer("chordprogression",
                            ChordProgression::CopyFrom(static_cast<ChordProgression*>(pointer)));
            save.AddBool("owned", true);
            PostMessage(&save, true, 0);
        });
    }
}

// Deliveries stop first, so that no kPlayRoot message changes mPlayRoot while the preferences are
// being written.
ProgressionBrowser::~ProgressionBrowser() {
    StopDeliveries();
    SetPreferenceInt("prp_instrument_track", mInstrumentTrack);
    SetPreferenceInt("prp_playroot", mPlayRoot);
    UnregisterEvent("ProgressionSelected");
}

// The panel's own body is built first, which puts the button row beneath it. Both buttons send to
// this browser: kEdit is answered in KindMessage, while kRemove falls to its default case and
// returns false.
void ProgressionBrowser::BuildRecordBody(UIView* body, Record2* record) {
    BrowserPanel::BuildRecordBody(body, record);
    body->AddChild(FixedSpacer(1, 4, -2));
    auto* row = new UIView(UIView::kKindRow, "progbuttons", -2, 0.5f);
    row->SetSpacing(4);
    row->AddChild(CommandButton("editprog", "Preview&Edit", kEdit,
                                "Preview and edit the progression in the progression editor", this));
    row->AddChild(
        CommandButton("removeprog", "Remove", kRemove, "Remove progression from the library. ", this));
    body->AddChild(row);
}

// Does nothing without a progression or when no service is installed to open it. A record without
// a group passes an empty string, never null.
void ProgressionBrowser::OpenInChordSelector(Record2* record) {
    const ChordProgression* progression = ProgressionOf(record);
    const auto& open = BrowserServices::Get().openProgression;
    if (progression == nullptr || !open)
        return;
    const char* group = mLibrary->GroupOfRecord(record);
    open(progression, group != nullptr ? group : "");
}

// Takes ownership of the dropped copy. When no question can be asked, the unique_ptr frees it on
// return.
void ProgressionBrowser::AskToSave(std::unique_ptr<ChordProgression> dropped) {
    const auto& ask = BrowserServices::Get().askGroupAndName;
    if (!ask || dropped == nullptr)
        return;
    // The chord list becomes the text offered with the question; it has to be formatted before the
    // pointer is moved away below.
    CxString chords;
    dropped->FormatChordList(chords);
    // The answer callback is stored as a copyable function, which cannot capture a unique_ptr. The
    // shared pointer keeps the progression alive as long as the callback exists, and frees it with
    // the callback if the user cancels.
    std::shared_ptr<ChordProgression> kept(std::move(dropped));
    // Null when the library is of another type; the answer then saves nothing.
    auto* library = dynamic_cast<ChordProgressionDB*>(mLibrary);
    ask("Save Chord Progression To Library", chords.Text(),
        [this, kept, library](const std::string& group, const std::string& name) {
            if (library == nullptr)
                return;
            // Each answer adds a fresh copy, so the name is set on that copy and the kept
            // progression stays unchanged.
            ChordProgression* copy = ChordProgression::CopyFrom(kept.get());
            copy->SetName(name.c_str());
            // A second save of the same chords adds a record beside the first.
            library->AddRecord(copy, group.c_str(), true);
            // The list is rebuilt on the browser's own thread.
            PostWhat(FourCC("TgCh"), true, 0);
        });
}

// Returns true for messages dealt with here, even when there was nothing to do, and false for the
// rest.
bool ProgressionBrowser::KindMessage(CxMessage* message) {
    switch (message->what) {
    case kNotify: {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        // Raised for an empty selection too, with a null progression and 0, so listeners learn
        // that nothing is selected any more.
        RaiseUnderViews("ProgressionSelected", ProgressionOf(record), record != nullptr ? 2 : 0);
        // A plain selection only raises the event; the chord selector opens when the record was
        // invoked.
        if (record != nullptr && message->GetBool("invoked"))
            OpenInChordSelector(record);
        return true;
    }
    case kEdit:
        // Only the first selected record is opened. It is fetched before the close is posted, so
        // it does not depend on the selection still being there afterwards.
        if (Record2* record = mView != nullptr ? mView->SelectedRecordAt(0) : nullptr) {
            PostWhat(kCloseSelection, true, 0);
            OpenInChordSelector(record);
        }
        return true;
    case kPlayRoot:
        mPlayRoot = message->GetInt32("state");
        return true;
    case kDrop:
        return true;
    case kSaveDropped: {
        void* pointer = nullptr;
        if (message->FindPointer("chordprogression", &pointer, 0) != kCxOk || pointer == nullptr)
            return true;
        auto* progression = static_cast<ChordProgression*>(pointer);
        // A request from elsewhere keeps its progression: the browser works on its own copy.
        std::unique_ptr<ChordProgression> own(
            message->GetBool("owned") ? progression : ChordProgression::CopyFrom(progression));
        AskToSave(std::move(own));
        return true;
    }
    default:
        return false;
    }
}
