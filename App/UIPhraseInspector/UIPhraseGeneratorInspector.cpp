#include "App/UIPhraseInspector/UIPhraseGeneratorInspector.h"

#include "App/Inspectors/OpenRequest.h"
#include "App/Inspectors/UserInputPanel.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Phrases/GenerationSnapshot.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kHelpText = "Edit phrase generator properties\n\n";

Track* TrackOf(Phrase* phrase) {
    return phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
}

bool UsesRhythm(const Phrase& phrase) {
    return (phrase.definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 &&
           phrase.definition.rgenerator != nullptr;
}

} // namespace

UIPhraseGeneratorInspector::UIPhraseGeneratorInspector(Context* parent, PhraseInspectorHost* host)
    : UIInspector(parent, "IdeaPhraseGen", 1), mHost(host) {
    AddMemberInt32(&rhythmArrowState, 4, "rhythm_arrow_state", 0);
    AddMemberCharArray(lastRhythmGroup, sizeof(lastRhythmGroup), "last_rhythm_group", "");
    AddMemberCharArray(lastPhraseGroup, sizeof(lastPhraseGroup), "last_phrase_group", "");
    SetTitle("Phrase Generator");
    mPropertiesPage = new UIView(UIView::kKindColumn, "generatorprops", 0, 0);
    mPropertiesPage->SetInsets(UIPhraseInspector::kPageMargin, UIPhraseInspector::kPageMargin,
                               UIPhraseInspector::kPageMargin, UIPhraseInspector::kPageMargin);
    mPropertiesPage->SetSpacing(4);
    AddPropertiesTab(mPropertiesPage);
    mGeneratorPage = new UIView(UIView::kKindColumn, "phrasegeneratorpage", 0, 0);
    mGeneratorPage->SetInsets(UIPhraseInspector::kPageMargin, UIPhraseInspector::kPageMargin,
                              UIPhraseInspector::kPageMargin, UIPhraseInspector::kPageMargin);
    mGeneratorPage->SetSpacing(6);
    // A page taller than the window scrolls instead of losing its last controls below the window's edge.
    AddTab("Generator", kKindGenerator, UIScrollView::Fitted("generatorscroller", mGeneratorPage));
    AddHelpTab(kHelpText);
    BuildPropertiesPage(nullptr);
}

UIPhraseGeneratorInspector::~UIPhraseGeneratorInspector() {
    // The strum options pop-up edits this inspector's copy: it goes first.
    CloseStrumOptions();
    mRhythmLink.StopAll(mHost);
    *mAlive = nullptr;
    // No delivery may reach the inspector while its members go.
    StopDeliveries();
}

Phrase* UIPhraseGeneratorInspector::LiveSelected() {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    if (PhraseInSong(song, mSelected))
        return mSelected;
    // One of the idea tool's possible phrases, which a track keeps beside its own.
    for (int32 t = 0; song != nullptr && mSelected != nullptr && t < song->CountTracks(); ++t)
        if (const Track* track = song->TrackAt(t);
            track != nullptr && track->idea.possiblePhrases.IndexOf(mSelected) >= 0)
            return mSelected;
    // Undo replaced the composition (or the phrase went): act as with none.
    mSelected = nullptr;
    mWorkingOrigin = nullptr;
    return nullptr;
}

void UIPhraseGeneratorInspector::RefreshPreviews(Seeds seeds) {
    // The window draws the working phrase and both previews: they change under its view lock, which the
    // looper's messages already hold (it is recursive) and a press's callback takes here.
    if (mHost == nullptr || !mHost->LockViews())
        return;
    RefreshPreviewsHeld(seeds);
    mHost->UnlockViews();
}

void UIPhraseGeneratorInspector::RefreshPreviewsHeld(Seeds seeds) {
    Phrase* working = mWorking.get();
    if (working == nullptr)
        return;
    working->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    if (seeds == Seeds::kNew && working->definition.generator != nullptr)
        working->definition.generator->Reseed();
    if (seeds != Seeds::kKeep && UsesRhythm(*working))
        working->definition.rgenerator->Reseed();
    // "Regenerate Rhythm!" of a shared rhythm: its edited copy; the whole phrase's new seeds leave the
    // shared rhythm as the composition plays it.
    GeneratorDescriptor* editedShared = EditedSharedRhythm();
    if (seeds == Seeds::kRhythmOnly && editedShared != nullptr)
        editedShared->Reseed();
    working->ResetPitchRange();
    Phrase* selected = LiveSelected();
    Track* track = TrackOf(selected);
    if (track == nullptr)
        return;
    // The copy belongs to no track: generating it never reaches into the composition. It plays the
    // shared rhythm as edited here.
    const SharedRhythmStandIn standIn(editedShared);
    // Generated where the composition's phrase stands, over a copy of the chords and scales its span
    // covers, so that the preview is what "Apply Changes" gives the phrase.
    GenerationSnapshot context;
    bool harmony = false;
    if (Song* song = mHost->LockSong()) {
        harmony = track->SnapshotContextForPhrase(*selected, 0, context);
        mHost->UnlockSong(song);
    }
    working->start = selected->start;
    working->Process(harmony ? context.Codes() : nullptr, harmony ? context.Values() : nullptr);
    working->start = 0;
    const Chord* chord = track->ChordAt(selected->start, false);
    const Scale* scale = track->ScaleAt(selected->start, false);
    Phrase::RenderNotes(*working, 0, std::max(working->length, kTicksPerBeat), chord, scale, true, false,
                        false);
    if (mPhrasePreview != nullptr) {
        mPhrasePreview->SetVisibleRange(0, int32(SnapTimeCeil(std::max(working->length, 1), kTicksPerBeat)));
        mPhrasePreview->FitPitchRange();
        mPhrasePreview->Invalidate(0);
    }
    if (mRhythmPreview != nullptr) {
        if (std::unique_ptr<Phrase> shown = RhythmCopyOf(std::make_unique<Phrase>(*working, false),
                                                         mHost->CurrentSong(), true, editedShared)) {
            std::unique_ptr<Phrase> old(mRhythmPreview->PhraseAt(0));
            mRhythmPreview->ClearContents();
            mRhythmPreview->AddPhrase(shown.release());
        }
        mRhythmPreview->Invalidate(0);
    }
}

void UIPhraseGeneratorInspector::FollowRhythmBrowser(const void* zone) {
    // The rhythm comes back as kRhythmPicked, which the inspector takes on its looper.
    mRhythmLink.Follow(mHost, zone, [this] { PostWhat(RhythmBrowserLink::kRhythmPicked, true, 0); });
}

void UIPhraseGeneratorInspector::TakeRhythm(const PhraseDefinition& rhythm) {
    // The working phrase is the window's to draw: it changes under the view lock.
    if (mHost == nullptr || !mHost->LockViews())
        return;
    GeneratorDescriptor* own = mWorking != nullptr ? mWorking->definition.rgenerator.get() : nullptr;
    if (own != nullptr)
        TakeDroppedRhythm(*own, rhythm);
    mHost->UnlockViews();
    // The pages are built again after the press that chose it has returned.
    if (own != nullptr)
        PostWhat(FourCC("regn"), true, 0);
}

void UIPhraseGeneratorInspector::ReopenPanel() {
    // The shown panel is laid out again with the new pages where it stands.
    if (PanelLinkIsShown(Link()))
        BuildPropertiesPage(mSelected);
}

void UIPhraseGeneratorInspector::ChooseRhythm(int32 index) {
    if (mHost == nullptr || !mHost->LockViews())
        return;
    Phrase* working = mWorking.get();
    GeneratorDescriptor* rhythm = working != nullptr ? working->definition.rgenerator.get() : nullptr;
    const char* name = ChosenRhythmName(mRhythmPopup, index);
    const bool chosen = rhythm != nullptr && name != nullptr;
    if (chosen && ChooseRhythmGenerator(*rhythm, name, working->definition))
        RefreshPreviewsHeld(Seeds::kKeep);
    mHost->UnlockViews();
    if (chosen)
        ReopenPanel();
}

bool UIPhraseGeneratorInspector::StoreParameter(uint32 code, const CxMessage& message) {
    Phrase* working = mWorking.get();
    // A shared rhythm's controls edit its copy: the reference holds no parameters.
    GeneratorDescriptor* rhythm = nullptr;
    if (UsesRhythm(*working))
        rhythm =
            EditedSharedRhythm() != nullptr ? EditedSharedRhythm() : working->definition.rgenerator.get();
    GeneratorDescriptor* generator = working->definition.generator.get();
    // A percussion row's rhythm parameter: that row's rhythm, nothing else.
    if (int32 row = -1; message.FindInt32(UIPhraseInspector::kPercussionRowField, &row, 0) == kCxOk) {
        PercussionVoice* voice = PercussionRowOf(message);
        if (voice == nullptr || voice->rhythm == nullptr)
            return true;
        rhythm = voice->rhythm.get();
        generator = nullptr;
    }
    int32 index = -1;
    message.FindInt32("cont", &index, 0);
    // Only the 40 parameter slots exist; any other index is ignored.
    if (index < 0 || index >= GeneratorDescriptor::kMaxParameters)
        return code != 0;
    bool keepSeeds = true;
    const char* history = nullptr;
    const int32 result = StoreParameterMessage(generator, rhythm, code, message, &keepSeeds, &history);
    if (result == 0)
        return false;
    if (result > 0)
        RefreshPreviews(keepSeeds ? Seeds::kKeep : Seeds::kNew);
    return true;
}

void UIPhraseGeneratorInspector::ApplyWorkingPhrase() {
    Phrase* working = mWorking.get();
    if (mPhrasePreview == nullptr || working == nullptr || mHost == nullptr || LiveSelected() == nullptr)
        return;
    Song* song = mHost->LockSong();
    if (song == nullptr)
        return;
    Phrase* target = LiveSelected();
    if (target != nullptr) {
        ApplyGeneratorCopy(*working, *target);
        if (Track* track = TrackOf(target)) {
            track->InvalidateAll(target, true);
            track->Update();
        }
    }
    mHost->UnlockSong(song);
    if (target == nullptr)
        return;
    char text[128];
    std::snprintf(text, sizeof(text), "Generator copied to phrase @%.2f",
                  double(target->start) / double(kTicksPerBeat));
    mHost->AddHistoryStep(text);
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
}

void UIPhraseGeneratorInspector::ChangeLength(int32 beats) {
    if (mHost == nullptr || LiveSelected() == nullptr)
        return;
    Song* song = mHost->LockSong();
    if (song == nullptr)
        return;
    Phrase* phrase = LiveSelected();
    if (phrase == nullptr) {
        mHost->UnlockSong(song);
        return;
    }
    // A fraction of a beat stays.
    const int32 length = beats * kTicksPerBeat + phrase->length % kTicksPerBeat;
    phrase->SetLength(length);
    phrase->definition.length = length;
    phrase->flattened.length = length;
    if ((phrase->definition.flags & PhraseDefinition::kGenerated) != 0) {
        const bool regenerates = phrase->ResizeMode() == Phrase::kResizeRegenerate;
        if (regenerates)
            phrase->SetResizedLength(length);
        phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
        if (regenerates) {
            if (phrase->definition.generator != nullptr)
                phrase->definition.generator->Reseed();
            if (UsesRhythm(*phrase))
                phrase->definition.rgenerator->Reseed();
        }
        if (Track* track = TrackOf(phrase)) {
            track->InvalidateAll(phrase, true);
            track->Update();
        }
    }
    mHost->UnlockSong(song);
    mHost->AddHistoryStep("Phrase length changed");
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
}

void UIPhraseGeneratorInspector::ShowPreviewState(bool playing) {
    auto* toggle = dynamic_cast<UIControl*>(mGeneratorPage->FindChild("previewm"));
    if (toggle != nullptr && toggle->Value() != (playing ? 1 : 0))
        toggle->SetValue(playing ? 1 : 0);
}

void UIPhraseGeneratorInspector::Preview() {
    // The toggle flipped on the click: it shows what plays once the click has been acted on.
    ShowPreviewState(false);
    Phrase* selected = LiveSelected();
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    if (selected == nullptr || mWorking == nullptr || song == nullptr)
        return;
    SongFragment* fragment = song->FragmentAt(selected->start, -1);
    if (fragment == nullptr || mHost->StopPhrasePreview())
        return;
    Phrase shown(nullptr);
    shown.Assign(*mWorking);
    shown.track = nullptr;
    shown.source = nullptr;
    shown.start = 0;
    shown.processed.length = shown.length;
    shown.definition.flags |= PhraseDefinition::kNeedsRegeneration;
    Track* track = TrackOf(selected);
    // A drum track's phrase is heard through its map, as the track plays it.
    const DrumMap* drums =
        track != nullptr && track->GetKind() == Track::kDrumTrack ? &track->drumMap : nullptr;
    if (!mHost->PlayPhrasePreview(shown, track != nullptr ? &track->GetInstrument() : nullptr,
                                  fragment->GetTempo(), fragment->GetChord(), fragment->GetScale(), false, 0,
                                  drums))
        mHost->ShowNotice("Current instrument not found. Please select a track.");
    else
        ShowPreviewState(true);
}

int32 UIPhraseGeneratorInspector::MessageReceived(CxMessage* message) {
    const uint32 code = message->what;
    if (code == kOpen) {
        // A list's selection follows here only while the panel shows; a double click opens it.
        bool ifShown = false;
        message->FindBool("ifshown", &ifShown, 0);
        if (ifShown && !PanelLinkIsShown(Link()))
            return 1;
        void* phrase = nullptr;
        message->FindPointer("phrase", &phrase, 0);
        mDiscardWorking = true;
        if (phrase == nullptr)
            FindTabByKind(kKindGenerator);
        BuildPropertiesPage(static_cast<Phrase*>(phrase));
        OpenAtRequest(*this, *message, nullptr, kOpenPlacement);
        return 1;
    }
    // A percussion row's offset, note, rhythm generator or rhythm length.
    if (percussion_editor::RowEdit edit = percussion_editor::RowCommand(code, *message)) {
        EditPercussion(mWorking.get(), edit);
        return 1;
    }
    if (int32 row = -1; (code == FourCC("rhyt") || code == FourCC("RhLn")) &&
                        message->FindInt32(UIPhraseInspector::kPercussionRowField, &row, 0) == kCxOk) {
        const char* name = nullptr;
        int32 length = 0;
        if (code == FourCC("rhyt") && message->FindString("name", &name, 0) == kCxOk)
            EditPercussion(mWorking.get(), percussion_editor::ChooseRowRhythm(
                                               row, name, mWorking != nullptr ? mWorking->Length() : 0));
        else if (code == FourCC("RhLn") && message->FindInt32("length", &length, 0) == kCxOk)
            EditPercussion(mWorking.get(), [row, length](CxOwningList<PercussionVoice>& rows) {
                if (PercussionVoice* voice = row >= 0 && row < rows.CountItems() ? rows.ItemAt(row) : nullptr;
                    voice != nullptr && voice->rhythm != nullptr)
                    voice->rhythm->length = std::max(0, length);
            });
        return 1;
    }
    if (code == FourCC("rhyt")) {
        int32 index = -1;
        message->FindInt32("selected_index", &index, 0);
        ChooseRhythm(index);
        return 1;
    }
    if (code == kSharedRhythmPicked) {
        RunSharedRhythmCommand(*message, SharedRhythms(mWorkingOrigin));
        return 1;
    }
    if (code == RhythmBrowserLink::kRhythmPicked) {
        if (const std::unique_ptr<PhraseDefinition> picked = mRhythmLink.NextPicked())
            TakeRhythm(*picked);
        return 1;
    }
    if (code == FourCC("prRh")) {
        // The drawn pattern is played by the phrase inspector, which plays it for both.
        if (Context* phrase = Context::Find("Phrase"); phrase != nullptr && phrase != this)
            phrase->PostMessage(message, false, 0);
        return 1;
    }
    // The window draws the previews and the working phrase under the view lock: edits take it too.
    if (mHost != nullptr && !mHost->LockViews())
        return UIInspector::MessageReceived(message);
    const int32 handled = Handle(code, message);
    if (mHost != nullptr)
        mHost->UnlockViews();
    return handled != 0 ? handled : UIInspector::MessageReceived(message);
}

int32 UIPhraseGeneratorInspector::Handle(uint32 code, CxMessage* message) {
    Phrase* working = mWorking.get();
    if (mPhrasePreview != nullptr && working != nullptr) {
        void* named = nullptr;
        const bool namesPhrase = message->FindPointer("phrase", &named, 0) == kCxOk;
        switch (code) {
        case FourCC("regn"):
        case FourCC("rego"): {
            bool rebuild = false;
            // The processing menus' items carry what they set; only the working phrase is written.
            if (!namesPhrase || named == working)
                StoreRhythmSetting(working->definition, code, *message, &rebuild);
            RefreshPreviews(Seeds::kKeep);
            if (code == FourCC("regn"))
                ReopenPanel();
            break;
        }
        case FourCC("REst"):
        case FourCC("REn!"):
        case FourCC("REr1"):
        case FourCC("REr2"):
        case FourCC("REr3"): {
            bool rebuild = false;
            // A slider built for an earlier working phrase writes nothing.
            if (named == working && StoreRhythmSetting(working->definition, code, *message, &rebuild))
                RefreshPreviews(Seeds::kKeep);
            break;
        }
        case FourCC("rebu"):
            ReopenPanel();
            break;
        case FourCC("ReGP"):
            RefreshPreviews(Seeds::kNew);
            break;
        case FourCC("ReRh"):
            RefreshPreviews(Seeds::kRhythmOnly);
            break;
        case FourCC("GMa!"):
            RefreshPreviews(Seeds::kKeep);
            break;
        case FourCC("RhLn"): {
            int32 length = 0;
            message->FindInt32("length", &length, 0);
            if (UsesRhythm(*working))
                working->definition.rgenerator->length = std::max(0, length);
            RefreshPreviews(Seeds::kKeep);
            ReopenPanel();
            break;
        }
        case FourCC("AplP"):
            ApplyWorkingPhrase();
            break;
        case FourCC("PrVP"):
        case FourCC("PrVe"):
            if (code == FourCC("PrVP"))
                Preview();
            else
                ShowPreviewState(mHost != nullptr && mHost->PhrasePreviewTick() >= 0);
            return 1;
        case FourCC("acRh"):
            ApplySharedRhythm(*message);
            break;
        default:
            StoreParameter(code, *message);
            break;
        }
    }
    return 0;
}

void UIPhraseGeneratorInspector::ApplySharedRhythm(const CxMessage& message) {
    void* editor = nullptr;
    const bool drawn = message.FindPointer("reditor", &editor, 0) == kCxOk;
    if ((drawn && (editor == nullptr || editor != mRhythmEditor)) || mHost == nullptr ||
        LiveSelected() == nullptr || mWorking == nullptr)
        return;
    const GeneratorDescriptor* parameters = drawn ? nullptr : EditedSharedRhythm();
    if (!drawn && parameters == nullptr)
        return;
    Song* song = mHost->LockSong();
    if (song == nullptr)
        return;
    // The shared rhythm the working copy refers to (a shared-rhythm item may have changed it since the
    // phrase was opened): that is the one every phrase that refers to it plays.
    bool written = false;
    if (LiveSelected() != nullptr) {
        const GeneratorDescriptor* rhythm = mWorking->definition.rgenerator.get();
        written = rhythm != nullptr && WriteSharedRhythm(*song, rhythm->referencedRhythmId, parameters,
                                                         drawn ? mRhythmEditor->PhraseAt(0) : nullptr);
    }
    mHost->UnlockSong(song);
    if (!written)
        return;
    mHost->AddHistoryStep("Shared rhythm changed");
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
    RefreshPreviews(Seeds::kKeep);
}

SharedRhythmHost UIPhraseGeneratorInspector::SharedRhythms(Phrase* origin) {
    SharedRhythmHost shared;
    shared.lockSong = [this]() -> Song* { return mHost != nullptr ? mHost->LockSong() : nullptr; };
    shared.unlockSong = [this](Song* song) { mHost->UnlockSong(song); };
    shared.descriptor = [this, origin]() -> GeneratorDescriptor* {
        // Another phrase opened meanwhile, or the phrase left the composition: nothing to set up.
        if (origin == nullptr || mWorking == nullptr || mWorkingOrigin != origin || LiveSelected() != origin)
            return nullptr;
        return mWorking->definition.rgenerator.get();
    };
    shared.source = [this, origin]() -> Phrase* { return LiveSelected() == origin ? origin : nullptr; };
    shared.record = [this](const char* text) { mHost->AddHistoryStep(text); };
    shared.alert = [this](const char* text) { mHost->ShowAlert(text); };
    shared.ask = AskOverInspector(this);
    shared.rebuild = [this] { PostWhat(FourCC("rebu"), true, 0); };
    return shared;
}
