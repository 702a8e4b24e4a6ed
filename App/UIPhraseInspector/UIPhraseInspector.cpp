#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "App/ChordVoicing/VoicingInversionDialog.h"

#include "App/Inspectors/OpenRequest.h"
#include "App/Inspectors/VariationParameterList.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kListHelp =
    "Add variations to the phrase. A variation can change the rhythm,\nadd or remove notes, adjust note "
    "positions (e.g. Strumming,\nQuantize, Humanize, Swing), change note lengths (Staccato-Legato,\nJoin "
    "Notes), or change chord notes (Swap/Permute Chord Notes),\nthe possibilities are endless to change "
    "the phrase in a musically\nuseful way. The processing is non-destructive.\nThe processing order is "
    "important (top to bottom).";
constexpr const char* kHelpText =
    "Edit phrase properties and variations.\n\nDuring rendering the phrases are generated first (if they "
    "are generators)\nthen the phrase variations are applied, then the track variations are "
    "applied,\nand as the last step absolute notes are rendered based on the scale and harmony.\n "
    "\nLocal History:\nGenerators can store past states in the phrase. You add new states with each "
    "\ngeneration, and you can switch to any previous state, or delete it from the history.\nExplanation "
    "for the '< N/M >' format at the upper right corner of a phrase:\nN: current state\nM: number of states "
    "stored in the phrase\n    Double-clicking on 'N/M' will delete the state from the history\n< (left "
    "arrow): jump to previous state, or jump to first state when Ctrl is hold\n> (right arrow): jump to "
    "next state, or jump to last state when Ctrl is hold\n      when the last state is shown, pressing the "
    "arrow will generate a new phrase\n \nNote: if the phrase is not selected, these operations are applied "
    "to a single phrase\nIf the phrase is selected, all other selected phrases are affected.\nThis way you "
    "can execute the same operation on multiple phrases.";
constexpr const char* kEvents[] = {"PhrasePropertiesChanged",
                                   "PhraseSelectionChanged",
                                   "TrackContentsChanged",
                                   "SongStructureChanged",
                                   "SongChanged",
                                   "TimelinePositionChanged",
                                   "TempTimelinePositionChanged",
                                   "PhraseSelected"};

// The docked panel opened again where it stands, at its page's size, and over the main tab it shows with
// (the events of another tab do not take it there). A panel in a window of its own is in view already.
void ReopenShownPanel(UIInspector& inspector) {
    UIWindow* host = inspector.Link().hostWindow;
    UILayer* layer = inspector.Link().layer;
    if (host != nullptr && layer != nullptr)
        OpenInspector(inspector.Link(), host, CxPoint(0, 0), UIPhraseInspector::kOpenPlacement, layer->mask);
}

void VariationSelectionChanged(UIListView* list, int32, int32) {
    if (auto* page = dynamic_cast<UIPhraseInspector*>(list->Target()))
        page->OnVariationSelection();
}

} // namespace

UIPhraseInspector::UIPhraseInspector(Context* parent, PhraseInspectorHost* host)
    : UIInspector(parent, "Phrase", 1), mHost(host) {
    AddMemberInt32(&previewRepeatOption, 4, "phrase_preview_play_n_times_option", 0);
    AddMemberInt32(&selectedPropertyTab, 4, "selected_property_tab", 0);
    AddMemberInt32(&nearestNotesOption, 4, "set_notes_to_nearest_scale_chord_notes", 0);
    AddMemberInt32(&convertArticulationsOption, 4, "convert_articulations_when_abs_to_rel", 0);
    AddMemberInt32(&rhythmArrowState, 4, "rhythm_arrow_state", 0);
    AddMemberCharArray(lastRhythmGroup, sizeof(lastRhythmGroup), "last_rhythm_group", "");
    AddMemberCharArray(lastPhraseGroup, sizeof(lastPhraseGroup), "last_phrase_group", "");
    AddMemberCharArray(lastConvertToGenerator, sizeof(lastConvertToGenerator), "last_convertto_generator",
                       "Arpeggiator");
    SetTitle("Phrase");
    mPropertiesPage = new UIView(UIView::kKindColumn, "phraseprops", 0, 0);
    mPropertiesPage->SetSpacing(4);
    AddPropertiesTab(mPropertiesPage);
    mActionsPage = new UIView(UIView::kKindColumn, "phraseactions", 0, 0);
    mActionsPage->SetInsets(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    AddActionsTab(mActionsPage);
    mGeneratorPage = new UIView(UIView::kKindColumn, "generatorpage", 0, 0);
    mGeneratorPage->SetInsets(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    mGeneratorPage->SetSpacing(6);
    AddTab("Generator", kKindGenerator, mGeneratorPage);
    BuildVariationsPage();
    AddHelpTab(kHelpText);
    for (const char* event : kEvents)
        Subscribe(event, nullptr, nullptr);
    RegisterEvent("PhrasePropertiesChanged");
    mWorker = std::thread([this] { WorkerLoop(); });
    RefreshProperties(nullptr);
    BuildGeneratorPanel();
}

UIPhraseInspector::~UIPhraseInspector() {
    // The voicing dialog edits this inspector's phrase: it goes first.
    mTearingDown = true;
    CloseVoicingInversionPopup(mVoicingEditorWindow, mVoicingEditorLayer);
    CloseStrumOptions();
    mRhythmLink.StopAll(mHost);
    *mAlive = nullptr;
    StopWorker();
    // No delivery may reach the page while its members go.
    StopDeliveries();
    for (const char* event : kEvents)
        Unsubscribe(event);
    if (mCurrentPhrase != nullptr && InSong(mCurrentPhrase))
        ClearParameterControls(
            reinterpret_cast<GeneratorDescriptor* const*>(mCurrentPhrase->variations.Items()),
            mCurrentPhrase->CountVariations());
}

void UIPhraseInspector::BuildVariationsPage() {
    mVariationsPage = new UIView(UIView::kKindColumn, "variations", 0, 0);
    mVariationsPage->SetInsets(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    mVariationsPage->SetSpacing(4);
    mVariationsPage->AddChild(new UITextView("Phrase Variations:", nullptr, 0xFFFFFFFF, false));
    mVariationList = new UIListView(CxRect(0, 0, 260, 320), "TRcontlist", UIListView::kSingleSelection,
                                    VariationSelectionChanged);
    mVariationList->SetSizeLimits(260, 2600, 320, 3200, -1, 0);
    mVariationList->SetHelpText(kListHelp);
    mVariationList->SetTarget(this);
    mVariationsPage->AddChild(new UIScrollView(0, "scroller", 0, 2, mVariationList, nullptr));
    const uint32 codes[3] = {FourCC("ReTV"), FourCC("MUTV"), FourCC("MDTV")};
    UIView* row = BuildListButtonRow(
        this, codes, "Select the variations to add to the phrase.\nProcessing is non-destructive.",
        &mAddPopup, mListButtons);
    mVariationsPage->AddChild(row);
    AddTab("Variations", kKindVariations, mVariationsPage);
}

bool UIPhraseInspector::InSong(const Phrase* phrase) {
    return PhraseInSong(mHost != nullptr ? mHost->CurrentSong() : nullptr, phrase);
}

bool PhraseInSong(const Song* song, const Phrase* phrase) {
    if (song == nullptr || phrase == nullptr)
        return false;
    for (int32 t = 0; t < song->CountTracks(); ++t)
        if (const Track* track = song->TrackAt(t); track != nullptr && track->ContainsPhrase(phrase))
            return true;
    return false;
}

void UIPhraseInspector::OnVariationSelection() {
    auto* variation = static_cast<GeneratorDescriptor*>(SelectedRowData(mVariationList));
    Phrase* phrase = mCurrentPhrase != nullptr && InSong(mCurrentPhrase) ? mCurrentPhrase : nullptr;
    const int32 index =
        variation != nullptr && phrase != nullptr ? phrase->variations.IndexOf(variation) : -1;
    if (index < 0) {
        for (UIControl* button : mListButtons)
            button->SetEnabled(false);
        return;
    }
    mListButtons[1]->SetEnabled(index >= 1);
    mListButtons[2]->SetEnabled(index + 1 < phrase->CountVariations());
    mListButtons[0]->SetEnabled((variation->flags & GeneratorDescriptor::kNotRemovable) == 0);
}

void UIPhraseInspector::RefreshVariations(Phrase* phrase) {
    if (mCurrentPhrase != nullptr && mCurrentPhrase != phrase && InSong(mCurrentPhrase))
        ClearParameterControls(
            reinterpret_cast<GeneratorDescriptor* const*>(mCurrentPhrase->variations.Items()),
            mCurrentPhrase->CountVariations());
    // The row chosen stays chosen: the list is filled again with the same place selected. Only the rows'
    // places are read; a variation of a phrase that went is never touched.
    int32 chosen = -1;
    if (UIListItem* selected = mVariationList->SelectedItem(0)) {
        while (selected->Parent() != nullptr)
            selected = selected->Parent();
        for (int32 i = 0, place = 0; i < mVariationList->CountItems(); ++i) {
            UIListItem* item = mVariationList->ItemAt(i);
            if (item->OutlineLevel() != 0 || item->Data() == nullptr)
                continue;
            if (item == selected) {
                chosen = place;
                break;
            }
            ++place;
        }
    }
    if (phrase != nullptr)
        BuildVariationList(mVariationList,
                           reinterpret_cast<GeneratorDescriptor* const*>(phrase->variations.Items()),
                           phrase->CountVariations(), chosen, "phrase", phrase);
    else
        BuildVariationList(mVariationList, nullptr, 0, -1, "phrase", nullptr);
    // Nothing selected at all (not several phrases): the list says so in a row that cannot be chosen.
    if (phrase == nullptr && mShownSelection.empty()) {
        auto* none = new UITextListItem(kNoPhraseItem, nullptr);
        none->SetEnabled(false);
        mVariationList->AddItem(none, -1, nullptr);
    }
    OnVariationSelection();
    // "Add..." offers the library's variations that suit a phrase; each adds itself after the selected one.
    if (phrase != nullptr && mAddPopup != nullptr) {
        auto* menu = new UIMenu();
        for (int32 i = 0; gScriptDB != nullptr && i < gScriptDB->CountRecords(); ++i) {
            const auto* variation = static_cast<const GeneratorDescriptor*>(gScriptDB->RecordAt(i)->object);
            if (variation == nullptr || (variation->flags & (GeneratorDescriptor::kTracksOnly |
                                                             GeneratorDescriptor::kAudioTracksOnly)) != 0)
                continue;
            CxMessage message(FourCC("TCon"));
            message.AddString("name", variation->GetName());
            menu->AddItem(new UIMenuItem(variation->GetName(), &message, 0, 0));
        }
        mAddPopup->SetMenu(menu);
    }
}

PhraseEditorElement* UIPhraseInspector::ContextElement() {
    if (contextElement == nullptr && mRequestedPhrase == nullptr)
        return nullptr;
    const std::vector<PhraseEditorElement*> live =
        mHost != nullptr ? mHost->SongEditorElements() : std::vector<PhraseEditorElement*>();
    if (contextElement == nullptr || std::find(live.begin(), live.end(), contextElement) == live.end() ||
        contextElement->Serial() != mContextSerial) {
        // None, or rebuilt away: the element now showing the phrase asked for takes its place, if one
        // does.
        contextElement = nullptr;
        mContextSerial = 0;
        for (PhraseEditorElement* element : live)
            if (ElementShowsPhraseTrack(*element)) {
                contextElement = element;
                mContextSerial = element->Serial();
                break;
            }
    }
    return contextElement;
}

void UIPhraseInspector::TakeContextElement(PhraseEditorElement* element) {
    if (element == nullptr || mHost == nullptr)
        return;
    const std::vector<PhraseEditorElement*> live = mHost->SongEditorElements();
    if (std::find(live.begin(), live.end(), element) == live.end())
        return;
    contextElement = element;
    mContextSerial = element->Serial();
}

bool UIPhraseInspector::ElementShowsPhraseTrack(const PhraseEditorElement& element) {
    if (!InSong(mRequestedPhrase))
        return false;
    const Track* owner = dynamic_cast<const Track*>(mRequestedPhrase->track);
    return owner != nullptr && element.HasTrack(owner);
}

void UIPhraseInspector::FollowRequestedPhrase(Phrase* phrase) {
    // The event's object is only taken for a phrase once the composition is seen to hold it.
    if (mHost == nullptr || !InSong(phrase) || !mHost->LockViews())
        return;
    mRequestedPhrase = phrase;
    // The element the page was opened in keeps the context while it shows the phrase's track.
    if (PhraseEditorElement* current = ContextElement();
        current == nullptr || !ElementShowsPhraseTrack(*current))
        for (PhraseEditorElement* element : mHost->SongEditorElements())
            if (ElementShowsPhraseTrack(*element)) {
                TakeContextElement(element);
                break;
            }
    mHost->UnlockViews();
}

std::vector<Phrase*> UIPhraseInspector::CollectedPhrases() {
    if (mHost == nullptr || !mHost->LockViews())
        return {};
    PhraseEditorElement* element = ContextElement();
    std::vector<Phrase*> collected;
    if (element != nullptr) {
        std::vector<Phrase*> shown;
        element->CollectSelectedPhrases(shown, false, true);
        for (Phrase* phrase : shown)
            if (InSong(phrase))
                collected.push_back(phrase);
    }
    mHost->UnlockViews();
    return element != nullptr ? collected : SelectedInSong();
}

bool UIPhraseInspector::EditorKnown() {
    if (mHost == nullptr || !mHost->LockViews())
        return false;
    const bool known = ContextElement() != nullptr;
    mHost->UnlockViews();
    return known;
}

void UIPhraseInspector::RefreshPhrasePage() {
    mPageStale = false;
    mShownSelection = mHost != nullptr ? mHost->SelectedPhrases() : std::vector<Phrase*>();
    // With several selected the first is the one inspected: its variations are listed and edited.
    Phrase* first = mShownSelection.empty() ? nullptr : mShownSelection.front();
    // Another phrase inspected: what played for the last one stops before anything is rebuilt.
    if (first != mPreviewedFor) {
        mPreviewedFor = first;
        StopPreviews();
    }
    mCurrentPhrase = first;
    // The actions work on the selected phrase's track; without a selection on the element's one track, or
    // the live input's track when it shows several; without an element on the track last opened.
    if (!mShownSelection.empty()) {
        if (auto* owner = dynamic_cast<Track*>(mShownSelection.front()->track))
            contextTrack = owner;
    } else if (PhraseEditorElement* element = ContextElement()) {
        contextTrack = nullptr;
        if (element->CountTracks() == 1) {
            contextTrack = element->TrackAt(0);
        } else if (Song* song = mHost->CurrentSong()) {
            for (int32 t = 0; t < song->CountTracks() && contextTrack == nullptr; ++t)
                if (Track* track = song->TrackAt(t); track != nullptr && track->IsMidiInputEnabled())
                    contextTrack = track;
        }
    }
    RefreshProperties(mShownSelection.empty() ? nullptr : mShownSelection.front());
    RefreshVariations(first);
    BuildTrackContextMenu();
    BuildGeneratorPanel();
    BuildHarmonizationPanel();
    for (UIView* page : {mPropertiesPage, mActionsPage, mGeneratorPage, mVariationsPage})
        page->RequestRelayout();
    const CxRect laidOut = LayOutShownPanel();
    if (UIWindow* window = laidOut.IsValid() ? Link().panelView->Window() : nullptr)
        window->Invalidate(laidOut, 0);
}

CxRect UIPhraseInspector::LayOutShownPanel() {
    // Laid out here, under the view lock the rebuild holds, not at the window's next layout: the window
    // counted as settled meanwhile and hit-tested rows that had no place yet, and a relayout asked for
    // while drawing was off waited for a paint nothing asked for.
    UIView* panel = Link().panelView;
    if (panel == nullptr || panel->Window() == nullptr || !PanelLinkIsShown(Link()))
        return CxRect(0, 0, -1, -1);
    const CxRect before = panel->Frame();
    // A page built again taller than the panel grows the panel as far as the window's bottom; beyond that
    // the page scrolls.
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    const float room = std::max(before.Height(), panel->Window()->Bounds().Height() - before.top);
    panel->LayoutTo(before.Width(), std::clamp(height, before.Height(), room));
    return before | panel->Frame();
}

void UIPhraseInspector::HandleEvent(CxMessage* message) {
    const char* name = nullptr;
    if (message->FindString("name", &name, 0) != kCxOk || name == nullptr)
        return;
    const std::string event = name;
    auto endsWith = [&event](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return event.size() >= n && event.compare(event.size() - n, n, suffix) == 0;
    };
    // A panel out of sight only keeps what the events tell; its pages are built when it shows again.
    const bool shown = PanelLinkIsShown(Link());
    if (endsWith("TimelinePositionChanged")) {
        // The playhead moved: the actions insert, split and import there, in the lane that moved it (out of
        // sight, a move by no lane leaves none) and on that lane's first track.
        int32 tick = 0;
        if (message->FindInt32("state", &tick, 0) == kCxOk)
            clickPosition = std::max(0, tick);
        void* object = nullptr;
        message->FindPointer("object", &object, 0);
        // The event comes while its raiser holds the context's raise lock, and the raiser may hold the
        // main window's views (a region drawn on the ruler as the playhead moves): waiting for them here
        // would wait for a thread that waits for the raise. Taken only when free; else the lane of the
        // next move counts.
        if ((object != nullptr || !shown) && mHost != nullptr && mHost->TryLockViews()) {
            if (object != nullptr) {
                TakeContextElement(static_cast<PhraseEditorElement*>(object));
            } else {
                contextElement = nullptr;
                mContextSerial = 0;
                mRequestedPhrase = nullptr;
            }
            if (PhraseEditorElement* element = ContextElement();
                element != nullptr && element->CountTracks() > 0)
                contextTrack = element->TrackAt(0);
            mHost->UnlockViews();
        }
        // A time format chosen raises it too, at the same place.
        const int32 format = mHost != nullptr ? mHost->PositionFormat() : 0;
        if (shown && (clickPosition.load() != mActionsPosition.load() || format != mActionsFormat.load()))
            RefreshTrackContextMenu();
        PostWhat(kReopenShown, true, 0);
        return;
    }
    if (event == "PhraseSelected" || endsWith(":PhraseSelected")) {
        // A record chosen in the phrase browser: the actions name it.
        if (shown)
            RefreshTrackContextMenu();
        PostWhat(kReopenShown, true, 0);
        return;
    }
    // The lane that changed the selection or the properties is the page's.
    if (endsWith("PhraseSelectionChanged") || endsWith("PhrasePropertiesChanged")) {
        CxMessage data;
        void* editor = nullptr;
        if (message->FindMessage("data", &data, 0) == kCxOk &&
            data.FindPointer("editor", &editor, 0) == kCxOk && editor != nullptr && mHost != nullptr &&
            mHost->LockViews()) {
            TakeContextElement(static_cast<PhraseEditorElement*>(editor));
            mHost->UnlockViews();
        }
    }
    if (endsWith("PhraseSelectionChanged")) {
        void* object = nullptr;
        message->FindPointer("object", &object, 0);
        FollowRequestedPhrase(static_cast<Phrase*>(object));
    }
    // A selection change forgets a preview target that left the song; the page follows the selection.
    if (mPreviewTarget != nullptr && !InSong(mPreviewTarget))
        mPreviewTarget = nullptr;
    if (endsWith("SongChanged")) {
        // Another composition: nothing of the last one is referred to any more.
        selectedPhrase = nullptr;
        mCurrentPhrase = nullptr;
        mPendingEditTarget = nullptr;
        contextTrack = nullptr;
        mRequestedPhrase = nullptr;
        mShownSelection.clear();
    }
    if (mHost == nullptr)
        return;
    if (!shown) {
        mPageStale = true;
        return;
    }
    const std::vector<Phrase*> selection = mHost->SelectedPhrases();
    if (selection == mShownSelection && mInspected != nullptr && InSong(mInspected) && !mPropertiesStale &&
        KeyOf(*mInspected) == mInspectedKey) {
        // The same phrase still shows: its values follow, its controls stay (one may be in a drag).
        if (mHost->LockViews()) {
            ShowLengths(*mInspected);
            mHost->UnlockViews();
        }
        PostWhat(kReopenShown, true, 0);
        return;
    }
    // An edit of the copy not yet applied: the question comes first, then the pages follow.
    const bool selectionEvent = endsWith("PhraseSelectionChanged") || endsWith("PhrasePropertiesChanged");
    if (selectionEvent && (mAskingToApply || (mPendingEditTarget != nullptr && InSong(mPendingEditTarget) &&
                                              mHost->AskToApplyChanges()))) {
        if (!mAskingToApply) {
            mAskingToApply = true;
            PostWhat(kAskApply, true, 0);
        }
        return;
    }
    RefreshUnlessTracking();
    PostWhat(kReopenShown, true, 0);
}

void UIPhraseInspector::AskToApply() {
    mAskingToApply = false;
    Phrase* target = mPendingEditTarget;
    mPendingEditTarget = nullptr;
    // Asked with no lock held: the window keeps drawing and the composition stays editable meanwhile.
    if (mHost == nullptr)
        return;
    if (target != nullptr && InSong(target) && mHost->ConfirmApplyChanges() && InSong(target) &&
        mHost->LockViews()) {
        if (mCurrentPhrase == target)
            CopyGeneratorToPhrases(nullptr, false);
        mHost->UnlockViews();
    }
    RefreshUnlessTracking();
    PostWhat(kReopenShown, true, 0);
}

void UIPhraseInspector::ClearPage(UIView* page) {
    // The tracking count falls when the button comes up, before the control's press has returned: a
    // rebuild then must not free the control under its own press.
    UIWindow* window = page->Window();
    while (page->CountChildren() > 0) {
        UIView* child = page->ChildAt(0);
        page->RemoveChild(child);
        if (window != nullptr)
            window->AfterPresses([child] { delete child; });
        else
            delete child;
    }
}

void UIPhraseInspector::RebuildPage() {
    // Shown, every page is built again for the selection; out of sight the Generator tab alone, as its
    // own controls ask.
    if (PanelLinkIsShown(Link())) {
        RefreshUnlessTracking();
        PostWhat(kReopenShown, true, 0);
    } else {
        RebuildGeneratorPanel();
    }
}

void UIPhraseInspector::RefreshUnlessTracking() {
    // A control of the page may be tracking the mouse: the rebuild that would delete it waits for the
    // first message after the release (a slider's own release message, the song editor's notice).
    if (UIWindow* window = mGeneratorPage->Window(); window != nullptr && window->TrackingCount() > 0) {
        mRebuildPending = true;
        return;
    }
    if (mHost == nullptr || !mHost->LockViews())
        return;
    mRebuildPending = false;
    RefreshPhrasePage();
    mHost->UnlockViews();
}

int32 UIPhraseInspector::VariationCommand(uint32 code) {
    const OwnEdit own(*this);
    Phrase* phrase = mCurrentPhrase != nullptr && InSong(mCurrentPhrase) ? mCurrentPhrase : nullptr;
    auto* variation = static_cast<GeneratorDescriptor*>(SelectedRowData(mVariationList));
    const int32 index =
        phrase != nullptr && variation != nullptr ? phrase->variations.IndexOf(variation) : -1;
    // A variation that may not be removed stays, and nothing is recorded for it.
    const bool kept = code == FourCC("ReTV") && variation != nullptr &&
                      (variation->flags & GeneratorDescriptor::kNotRemovable) != 0;
    if (index < 0 || kept || mHost == nullptr || !mHost->LockViews())
        return 1;
    Song* song = mHost->LockSong();
    const char* text = code == FourCC("MUTV")   ? "Variation moved up"
                       : code == FourCC("MDTV") ? "Variation moved down"
                                                : "Variation removed";
    // Read before a removal deletes the variation.
    const bool regenerate = (variation->flags & GeneratorDescriptor::kRenderOnly) == 0;
    int32 select = index;
    ClearParameterControls(reinterpret_cast<GeneratorDescriptor* const*>(phrase->variations.Items()),
                           phrase->CountVariations());
    if (code == FourCC("ReTV")) {
        phrase->RemoveVariation(index);
        select = -1;
    } else if (code == FourCC("MUTV")) {
        phrase->MoveVariationUp(index);
        select = std::max(0, index - 1);
    } else {
        phrase->MoveVariationDown(index);
        select = std::min(phrase->CountVariations() - 1, index + 1);
    }
    if (auto* track = dynamic_cast<Track*>(phrase->track))
        track->InvalidateAll(phrase, regenerate);
    if (song != nullptr)
        mHost->UnlockSong(song);
    BuildVariationList(mVariationList,
                       reinterpret_cast<GeneratorDescriptor* const*>(phrase->variations.Items()),
                       phrase->CountVariations(), select, "phrase", phrase);
    OnVariationSelection();
    mHost->UnlockViews();
    mHost->AddHistoryStep(text);
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
    return 1;
}

int32 UIPhraseInspector::MessageReceived(CxMessage* message) {
    const int32 handled = Dispatch(message);
    if (mRebuildPending)
        RefreshUnlessTracking();
    return handled;
}

int32 UIPhraseInspector::Dispatch(CxMessage* message) {
    const uint32 code = message->what;
    switch (code) {
    case kAskApply:
        AskToApply();
        return 1;
    case RhythmBrowserLink::kRhythmPicked:
        if (const std::unique_ptr<PhraseDefinition> picked = mRhythmLink.NextPicked())
            TakeRhythmIntoCopy(*picked);
        return 1;
    case kOpened:
        // Shown again after events it only noted: the pages follow the composition now.
        if (mPageStale)
            RefreshUnlessTracking();
        return UIInspector::MessageReceived(message);
    case kCloseRequest:
        // Asked by the song editor as note editing begins: the page edits phrases, which it leaves alone.
        ClosePanel();
        return 1;
    case kClosed:
        // The voicing editor edits a field of the page: it goes with the panel.
        CloseVoicingInversionPopup(mVoicingEditorWindow, mVoicingEditorLayer);
        mVoicingEditorLayer = nullptr;
        return UIInspector::MessageReceived(message);
    case kEvent:
        HandleEvent(message);
        return UIInspector::MessageReceived(message);
    case kReopenShown:
        ReopenShownPanel(*this);
        return 1;
    case kOpen: {
        // Already shown: nothing of the page changes. The pages follow the selection and the lane through
        // the events, and a copy edited but not yet applied stays; the panel only comes over the main tab
        // the request was made on, where it may not show.
        if (PanelLinkIsShown(Link())) {
            OpenAtRequest(*this, *message, nullptr, kOpenPlacement);
            return 1;
        }
        // The press that opens the page names the lane's track and the beat it was on; the actions insert,
        // split and import there.
        int32 click = 0;
        message->FindInt32("click_pos", &click, 0);
        clickPosition = click;
        void* track = nullptr;
        message->FindPointer("track", &track, 0);
        contextTrack = static_cast<Track*>(track);
        // The element pressed in: the actions collect, select and deselect there (kept when none is named).
        void* editor = nullptr;
        void* phrase = nullptr;
        message->FindPointer("editor", &editor, 0);
        message->FindPointer("phrase", &phrase, 0);
        if (mHost != nullptr && mHost->LockViews()) {
            if (phrase != nullptr && InSong(static_cast<Phrase*>(phrase)))
                mRequestedPhrase = static_cast<Phrase*>(phrase);
            TakeContextElement(static_cast<PhraseEditorElement*>(editor));
            mHost->UnlockViews();
        }
        resetWorkingCopy = true;
        // Opened over no phrase (a lane's empty place): its actions come first.
        if (phrase == nullptr)
            FindTabByKind(kKindActions);
        if (mHost != nullptr && mHost->LockViews()) {
            RefreshPhrasePage();
            mHost->UnlockViews();
        }
        OpenAtRequest(*this, *message, nullptr, kOpenPlacement);
        return 1;
    }
    case FourCC("ReTV"):
    case FourCC("MUTV"):
    case FourCC("MDTV"):
        return VariationCommand(code);
    case FourCC("PrVP"):
        PreviewEditedPhrase();
        return 1;
    case FourCC("PrVA"):
        ToggleCompositionPreview();
        return 1;
    case FourCC("PrUT"):
        // A page out of sight that has not followed the composition edits no generator now.
        if (mPreview == nullptr || selectedPhrase == nullptr || mPageStale) {
            if (mHost != nullptr)
                mHost->ShowInformation("Shortcut usable only during editing a phrase generator.");
        } else {
            ToggleCompositionPreview();
        }
        return 1;
    case kInSongPreviewEnded:
        CompositionPreviewEnded(*message);
        return 1;
    case FourCC("EdiM"):
        EditInPhraseEditor();
        return 1;
    case FourCC("rhyt"): {
        int32 index = -1, row = -1;
        message->FindInt32("selected_index", &index, 0);
        const char* name = nullptr;
        if (message->FindInt32(kPercussionRowField, &row, 0) == kCxOk &&
            message->FindString("name", &name, 0) == kCxOk)
            ChoosePercussionRhythm(row, name);
        else
            ChooseRhythm(index);
        return 1;
    }
    case FourCC("prRh"):
        PreviewRhythm(*message);
        return 1;
    case FourCC("PrVe"): {
        // A preview ended: the toggles show what plays now. One that played out sends the ruler back to
        // the start; one stopped by a press left it where it stopped.
        const bool playedOut = mPreviewPlaying;
        mPreviewPlaying = false;
        if (playedOut)
            StopRulerFollowing(true);
        if (mHost != nullptr && mHost->LockViews()) {
            ShowPreviewStates();
            mHost->UnlockViews();
        }
        // The phrase generator inspector plays its previews on the same player: its toggle hears the end.
        if (Context* generator = Context::Find("IdeaPhraseGen"); generator != nullptr && generator != this) {
            CxMessage ended(FourCC("PrVe"));
            generator->PostMessage(&ended, true, 0);
        }
        return 1;
    }
    case kPreviewStates:
        if (mHost != nullptr && mHost->LockViews()) {
            ShowPreviewStates();
            mHost->UnlockViews();
        }
        return 1;
    case kRefreshPage:
        RefreshUnlessTracking();
        return 1;
    case FourCC("rebu"):
        RebuildPage();
        return 1;
    case kSaveRhythmFromPhrase:
        return SaveRhythmFromPhrase(message);
    default:
        break;
    }
    if (PropertyCommand(code, message) != 0)
        return 1;
    if (PhraseCommand(code, message) != 0)
        return 1;
    if (RunPhraseAction(code, message) != 0)
        return 1;
    if (GeneratorCommand(code, message) != 0)
        return 1;
    return UIInspector::MessageReceived(message);
}
