// The phrase generator inspector's pages: Properties (the phrase length) and Generator (the rhythm
// generator and its length, the rhythm section, the generator's parameters, the preview and the buttons).
// The controls send to the inspector; both pages are built again from the working phrase each time.
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/UIButtonList2.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/StrumPatternEditor.h"
#include "App/UIPhraseInspector/UIPhraseGeneratorInspector.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Tested on a parameter definition's flags: a choice, a bit field or one of the kinds 15 to 18
// that lacks this bit still gets its control, but a disabled one.
constexpr uint32 kFlagOneValue = 0x1;
// A parameter with this bit is passed over before its values are read, so it has no control on the
// page at all.
constexpr uint32 kFlagHidden = 0x40;
// Tested on a rhythm descriptor's flags, not on the phrase's. Besides the rhythm's own regenerate
// button it brings back "Regenerate!" for a phrase whose kNoEditRestricted bit would leave it out.
constexpr uint32 kRhythmRegenerates = 0x20000;
// This bit and kNoPreview are tested on the selected phrase's definition flags, and both work in
// the negative: a set bit takes a button away.
constexpr uint32 kNoEditRestricted = 0x800;
constexpr uint32 kNoPreview = 0x8000;
constexpr uint64 kRhythmPreviewFlags = 0xC81280A3ull;
constexpr int16 kLeastRows = 12;
constexpr uint64 kPhrasePreviewFlags =
    PhraseEditorElement::kPadLeft | PhraseEditorElement::kTimeGrid | PhraseEditorElement::kFrame |
    PhraseEditorElement::kFitCentresByPixels | PhraseEditorElement::kZoomFitsWidth |
    PhraseEditorElement::kHeightFollowsBounds | PhraseEditorElement::kPitchColumn;
constexpr uint32 kTextColor = 0xFFFFFFFF;
constexpr float kPreviewSide = 23.0f;
constexpr int32 kPreviewIconSize = 17;
constexpr uint32 kPlayIconColor = 0xB00C00;
// A size rule setting the preferred width to its value.
constexpr uint16 kRulePreferredWidth = 0x0100;

UITextView* Text(const char* words) {
    return new UITextView(words, nullptr, kTextColor, false);
}

UIView* Divider() {
    auto* divider = new UIFrameView(CxRect(0, 0, 280, 12), "rgensend", 0, 0, 0, 0);
    // Shared in the page's column with its height held at 12: the column counts the bar's room.
    divider->SetSizeLimits(280, 4380, 12, 12, 0, 0);
    return divider;
}

// Regenerated and built again once the click that edited the working phrase has returned.
void RegenerateAfterThisClick(UIWindow* window, UIPhraseGeneratorInspector* inspector) {
    CxMessage regenerate(FourCC("regn"));
    if (window != nullptr)
        window->PostMessageTo(&regenerate, inspector);
    else
        inspector->MessageReceived(&regenerate);
}

} // namespace

// Never returns null: the host's index is used when there is one, otherwise the inspector's own.
// The pattern editors are given the pointer itself, while the rhythm preview and the percussion
// rows take just the value it has when they are built.
int32* UIPhraseGeneratorInspector::SnapIndex() {
    int32* shared = mHost != nullptr ? mHost->RhythmGridIndex() : nullptr;
    return shared != nullptr ? shared : &rhythmSnapIndex;
}

// Builds both pages under one view lock and with the window's drawing off. Past the lock there is
// a single way out, at the end, which turns drawing on again and unlocks; a return added in
// between would leave the window frozen and the views locked. Without a host the pages are built
// with no lock taken.
void UIPhraseGeneratorInspector::BuildPropertiesPage(Phrase* phrase) {
    // If the lock is refused nothing has changed yet: the old selection stays, and mDiscardWorking
    // keeps its value for the next call.
    if (mHost != nullptr && !mHost->LockViews())
        return;
    mSelected = phrase;
    // A working copy is otherwise kept as long as the same phrase is selected, so a caller that
    // wants the edits dropped sets this flag. With the copy and its origin gone, BuildPhrasePage
    // takes a new copy even of the same phrase. The flag is cleared so that it counts once.
    if (mDiscardWorking) {
        // No pop-up edits a copy that goes.
        CloseStrumOptions();
        mWorking.reset();
        mWorkingOrigin = nullptr;
        mSharedRhythm.Reset();
        mDiscardWorking = false;
    }
    // Either page may be outside a window, so the second is asked when the first has none. With
    // neither in a window the pages are still filled, but there is no drawing to hold back and no
    // layout to request.
    UIWindow* window = mGeneratorPage->Window();
    if (window == nullptr)
        window = mPropertiesPage->Window();
    if (window != nullptr)
        window->EnableDrawing(false);
    UIPhraseInspector::ClearPage(mPropertiesPage);
    // The slider belonged to the page just cleared. The pointer stays null unless a generated
    // phrase is selected, so other code has to test it.
    mLengthSlider = nullptr;
    if (phrase == nullptr) {
        mPropertiesPage->AddChild(Text("Select a phrase generator to edit its properties."));
    } else if ((phrase->definition.flags & PhraseDefinition::kGenerated) != 0) {
        auto* row = new UIView(UIView::kKindRow, "phraselengthrow", 0, 0);
        row->SetSpacing(0);
        UITextView* caption = Text("Phrase Length:");
        caption->SetSizeLimits(90, 600, 1, 400, -2, 0.5f);
        row->AddChild(caption);
        mLengthSlider = new ValueSlider(0);
        mLengthSlider->SetName("PHRlen");
        mLengthSlider->minimum = 1;
        mLengthSlider->maximum = 1000;
        mLengthSlider->format = "%d";
        mLengthSlider->SetHelpText(
            "Set original unresized phrase length in beats.\nThe change is applied immediately.");
        // The phrase keeps its length in ticks and the slider works in beats: a length of 4 *
        // kTicksPerBeat shows as 4.
        mLengthSlider->SetValue(phrase->length / kTicksPerBeat);
        mLengthSlider->SetCallback([this](ValueSlider* slider) { ChangeLength(slider->value); });
        row->AddChild(mLengthSlider);
        mPropertiesPage->AddChild(row);
    } else {
        mPropertiesPage->AddChild(Text("Length can be set for phrase generators only."));
    }
    BuildPhrasePage();
    // Both layouts are requested while drawing is still off, so the half-built pages are never
    // shown.
    if (window != nullptr) {
        mPropertiesPage->RequestRelayout(0, CxPoint());
        mGeneratorPage->RequestRelayout(0, CxPoint());
        window->EnableDrawing(true);
    }
    if (mHost != nullptr)
        mHost->UnlockViews();
}

// Fills the generator page from the working copy, making that copy first if the selection calls
// for it. The order matters: old view pointers go, then the page's views, then the copy may be
// replaced, and the new controls are built last because they take the new copy's address.
// BuildPropertiesPage calls this with the view lock held.
void UIPhraseGeneratorInspector::BuildPhrasePage() {
    // The container is moved aside as a whole, not emptied, because the addresses of its slots
    // were handed to the old pattern editors. Those slots live until the next build, when this
    // assignment drops them.
    mRetiredPercussionEditors = std::exchange(mPercussionEditors, {});
    // These four point at views of the page about to be cleared. Resetting them first also keeps
    // the early returns below from leaving a pointer to a view that has gone.
    mPhrasePreview = nullptr;
    mRhythmPreview = nullptr;
    mRhythmEditor = nullptr;
    mRhythmPopup = nullptr;
    UIView* page = mGeneratorPage;
    UIPhraseInspector::ClearPage(page);
    Phrase* selected = mSelected;
    // The working copy is left alone here and in the next early return, so selecting its origin
    // again brings the unapplied edits back.
    if (selected == nullptr) {
        page->AddChild(Text("No phrase selected.\nSelect a phrase generator to edit its properties."));
        auto* filler = new UIView(UIView::kKindColumn, "filler", 0, 0);
        filler->SetSizeLimits(1, 6000, 1, 1, 0, 0);
        page->AddChild(filler);
        return;
    }
    // Stricter than the properties page, which looks at the flag alone: a generated phrase that
    // has a source or lacks a generator gets a length slider there but just this text here.
    if ((selected->definition.flags & PhraseDefinition::kGenerated) == 0 ||
        selected->definition.generator == nullptr || selected->source != nullptr) {
        page->AddChild(
            Text("Selected phrase is not a generator.\nSelect a phrase generator to edit its properties."));
        return;
    }
    bool freshCopy = false;
    // The origin is compared by address. The same phrase selected again keeps its edited copy, so
    // a rebuild caused by an edit does not lose that edit; another phrase replaces the copy and
    // closes the strum pop-up, which was made for the old one.
    if (mWorking == nullptr || mWorkingOrigin != selected) {
        freshCopy = true;
        CloseStrumOptions();
        mWorking = Phrase::PhraseCopy(*selected, false);
        // A shared rhythm's edits belonged to the old copy.
        mSharedRhythm.Reset();
        // The copy belongs to no track: generating it never reaches into the composition.
        mWorking->track = nullptr;
        mWorking->source = nullptr;
        // The preview's visible range begins at tick 0, so the copy is moved there from wherever
        // the phrase lies in the song.
        mWorking->start = 0;
        mWorking->selected = false;
        // The notes already generated are taken over, so the preview starts with what the selected
        // phrase holds instead of a new result. The note count tested after the preview is built
        // relies on this.
        mWorking->processed.CopyFrom(selected->processed, false);
        mWorkingOrigin = selected;
    }
    // The flag is read from the selection and the descriptor from the copy. The second test is
    // needed because both rhythm builders use the copy's rgenerator without checking it.
    if ((selected->definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 &&
        mWorking->definition.rgenerator != nullptr) {
        BuildRhythmControls(page);
        BuildRhythmPage(page);
        page->AddChild(Divider());
    }
    // A drum track's phrase shows its onsets only, in a strip; its generator's rows stay away.
    const auto* track = dynamic_cast<const Track*>(selected->track);
    // The track has to come from the selected phrase, as the working copy was taken off its track.
    // A phrase with no track counts as not being drums and gets its parameter rows.
    const bool drums = track != nullptr && track->GetKind() == Track::kDrumTrack;
    if (drums)
        mWorking->definition.ToMonophonicRhythm();
    else
        BuildGeneratorParameters(page);
    auto* preview = new PhraseEditorElement(kPhrasePreviewFlags, PhraseEditorElement::kModePreview);
    preview->SetName("phrase_preview");
    preview->SetHelpText("Phrase Preview");
    // A drum strip is held at exactly 18 high, while the ordinary preview starts at 128 and may
    // take the page's spare height.
    preview->SetSizeLimits(64, 6000, drums ? 18 : 128, drums ? 18 : 6000, 1.0f, 0.5f);
    preview->SetMinRowCount(kLeastRows);
    // The end is rounded up to a whole beat. A length of 0 is first raised to 1 tick, so even an
    // empty phrase shows one beat and not an empty range.
    preview->SetVisibleRange(0, int32(SnapTimeCeil(std::max(mWorking->length, 1), kTicksPerBeat)));
    // The preview gets the bare address of a phrase that the inspector goes on owning, so it must
    // not be used after mWorking has been replaced.
    preview->AddPhrase(mWorking.get());
    preview->FitPitchRange();
    page->AddChild(preview);
    mPhrasePreview = preview;
    // A phrase nothing has generated yet (one of the idea tool's possible phrases) has no notes to copy:
    // its copy is generated at once, so that the preview shows what it plays.
    if (freshCopy && mWorking->processed.CountNotes() == 0)
        RefreshPreviewsHeld(Seeds::kKeep);
    BuildButtons(page);
}

// Adds one row: the rhythm generator pop-up, the drop zone, a small gap and the rhythm length
// pop-up. The working phrase must have a rhythm generator, which BuildPhrasePage has checked.
void UIPhraseGeneratorInspector::BuildRhythmControls(UIView* page) {
    GeneratorDescriptor* rhythm = mWorking->definition.rgenerator.get();
    // The composition's shared rhythms, while the preference offers them for a phrase in the composition.
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    // All three conditions are needed. A song implies a host, so mHost can be used after the first
    // test; without the offer the field gets null and lists no shared rhythms.
    const bool offerShared = song != nullptr && mHost->SharedRhythmsEnabled() && LiveSelected() != nullptr;
    mRhythmPopup = RhythmGeneratorField(rhythm->GetName(), rhythm->referencedRhythmId,
                                        offerShared ? song : nullptr, kSharedRhythmPicked, this);

    // A phrase that has no length yet falls back to its definition's length, so that the entries
    // are worked out from a usable number of ticks.
    const int32 lengthTicks = mWorking->length > 0 ? mWorking->length : mWorking->definition.length;
    const std::vector<CxString> entries = RhythmLengthEntries(lengthTicks);
    // The stored length is an index into a list made from the phrase's length, so it can fall
    // outside when that list gets shorter. With 5 entries an index of 4 stays and 5 becomes 0. The
    // correction is written into the working descriptor, not just shown.
    if (rhythm->length < 0 || rhythm->length >= int32(entries.size()))
        rhythm->length = 0;
    UIPopupField* length = RhythmLengthField(entries, rhythm->length, this);
    // A phrase or rhythm dragged from the browsers, or a MIDI file, becomes the working phrase's drawn
    // rhythm; the page is built again after the drop has returned.
    if (mDropReader == nullptr)
        mDropReader = std::make_unique<MidiDropReader>();
    // The reader is made once and belongs to the inspector; this zone and the percussion rows are
    // given its address, so it survives the page being cleared.
    UIDropZone* zone = RhythmDropZone(
        mDropReader.get(), [this](const char* text) { mHost->ShowAlert(text); },
        [this](const PhraseDefinition& dropped) { TakeRhythm(dropped); });
    // The arrow links the rhythm browser; it stays on through the pages' rebuilds (and is stored with the
    // preferences), so a new zone follows the browser again at once.
    LinkRhythmArrow<UIPhraseGeneratorInspector>(
        zone, mAlive,
        [](UIPhraseGeneratorInspector& inspector, UIDropZone* owner) {
            inspector.FollowRhythmBrowser(owner);
        },
        [](UIPhraseGeneratorInspector& inspector, UIDropZone* owner) {
            inspector.mRhythmLink.Stop(inspector.mHost, owner);
        });
    auto* gap = new UIView(UIView::kKindRow, "gap", 0, 0);
    gap->SetSizeLimits(2, 2, 1, 1, 0, 0);
    auto* row = new UIView(UIView::kKindRow, "rhythmrow", 0, 0);
    row->SetSpacing(2);
    row->AddChild(mRhythmPopup);
    row->AddChild(zone);
    row->AddChild(gap);
    row->AddChild(length);
    page->AddChild(row);
}

// Adds the rhythm section in one of three forms: a pattern editor for the manual rhythm, rows over
// a copy for a shared rhythm, or rows straight over the phrase's own rhythm. The processing
// section and the preview follow in each case.
void UIPhraseGeneratorInspector::BuildRhythmPage(UIView* page) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    GeneratorDescriptor* rhythm = mWorking->definition.rgenerator.get();
    // An id above 0 means the descriptor is a reference to be looked up in the song. When there is
    // no song, or it does not know the id, nothing resolves and the section is left out,
    // processing and preview included.
    const bool shared = rhythm->referencedRhythmId > 0;
    GeneratorDescriptor* resolved =
        shared ? (song != nullptr ? song->FindSharedRhythm(rhythm->referencedRhythmId) : nullptr) : rhythm;
    if (resolved == nullptr)
        return;
    if (std::strcmp(resolved->GetName(), kManualEditingName) == 0) {
        // The editor is given a phrase of its own, handed over by move. A drawn pattern therefore
        // reaches the working phrase through the callback below and in no other way.
        std::unique_ptr<Phrase> shown = RhythmCopyOf(std::make_unique<Phrase>(*mWorking, false), song, false);
        if (shown == nullptr)
            return;
        // A drawn pattern goes into the working phrase's own rhythm; a shared rhythm's pattern waits for
        // "Apply Changes To Shared Rhythm", an undoable step of the composition.
        auto edited = [this, shared](Phrase* drawn) {
            // The descriptor is looked up at the moment of drawing and not captured, since the
            // working copy it belongs to may have been replaced or dropped after the editor was
            // built.
            GeneratorDescriptor* own = mWorking != nullptr ? mWorking->definition.rgenerator.get() : nullptr;
            if (own == nullptr || drawn == nullptr)
                return;
            if (!shared)
                StoreDrawnRhythm(*own, *drawn);
            // Posted for a shared rhythm too, although nothing was stored for it. The handler runs
            // after the editor's press has returned.
            CxMessage changed(FourCC("GMa!"));
            if (UIWindow* window = mGeneratorPage->Window())
                window->PostMessageTo(&changed, this);
        };
        BuildManualRhythmEditor(page, std::move(shown), SnapIndex(), &mRhythmEditor, edited, this, shared);
    } else if (shared) {
        // The rows edit a copy of the shared rhythm, which the previews play; "Apply Changes To Shared
        // Rhythm" writes it into the composition as one step.
        GeneratorDescriptor& edited = mSharedRhythm.Take(*rhythm, *resolved);
        page->AddChild(Text(SharedRhythmCaption(*resolved).Text()));
        BuildParameterControls(page, edited, true);
        if ((edited.flags & kRhythmRegenerates) != 0)
            page->AddChild(RegenerateRhythmButton(mWorking.get(), this));
        page->AddChild(ApplySharedRhythmButton(nullptr, this));
    } else {
        BuildParameterControls(page, *resolved, true);
        if ((resolved->flags & kRhythmRegenerates) != 0) {
            page->AddChild(RegenerateRhythmButton(mWorking.get(), this));
        }
    }
    page->AddChild(Divider());
    // The open state lives in the inspector and is passed by address, so the section remains open
    // or closed when the page is built again.
    BuildRhythmProcessingSection(page, mWorking.get(), &rhythmProcessingOpen, this);
    // The preview works on its own copy, made with the shared rhythm's unapplied edits where there
    // are some. If no copy can be made, mRhythmPreview stays null.
    if (std::unique_ptr<Phrase> shown =
            RhythmCopyOf(std::make_unique<Phrase>(*mWorking, false), song, true, EditedSharedRhythm())) {
        mRhythmPreview = RhythmPatternElement(kRhythmPreviewFlags, "rhythm_preview_editor", std::move(shown),
                                              *SnapIndex());
        mRhythmPreview->SetHelpText("Rhythm preview (not editable)");
        page->AddChild(mRhythmPreview);
    }
}

void UIPhraseGeneratorInspector::BuildGeneratorParameters(UIView* page) {
    if (GeneratorDescriptor* generator = mWorking->definition.generator.get())
        BuildParameterControls(page, *generator, false);
}

// Walks the descriptor's parameters once, makes a control by kind, records it and places it on the
// page or in an open row. It serves the phrase generator, its rhythm and, with percussionRow at 0
// or above, a single percussion row's rhythm. That last call comes from within the phrase
// generator's own walk, through BuildPercussionRows.
void UIPhraseGeneratorInspector::BuildParameterControls(UIView* page, GeneratorDescriptor& descriptor,
                                                        bool rhythm, int32 percussionRow) {
    Phrase* working = mWorking.get();
    // The row field is added for percussion rows alone. Its absence is what makes PercussionRowOf
    // return null and so tells the other parameters apart.
    const auto parameterMessage = [percussionRow](uint32 made, Phrase* phrase, int32 index) {
        CxMessage message = ParameterMessage(made, phrase, index);
        if (percussionRow >= 0)
            message.AddInt32(UIPhraseInspector::kPercussionRowField, percussionRow);
        return message;
    };
    // The rhythm generator's controls send the same codes with a capital first letter.
    auto code = [rhythm](const char(&lower)[5]) {
        // Moves the first letter from lower to upper case by its distance from 'a': "ge!!" becomes
        // "Ge!!" for a rhythm and stays as it is otherwise. The first character must be a
        // lower-case ASCII letter, and the parameter type accepts just four-character literals.
        const char text[5] = {rhythm ? char(lower[0] - 'a' + 'A') : lower[0], lower[1], lower[2], lower[3],
                              0};
        return FourCC(text);
    };
    // Stays set across iterations while a row is open: PlaceParameterControl opens and closes it
    // according to the definitions' flags.
    UIView* openRow = nullptr;
    // Each definition remembers its control. The links from the last build go first, so a
    // parameter that is skipped this time does not keep pointing at a view that was cleared.
    ForgetParameterControls(descriptor);
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        const ParameterDefinition& definition = descriptor.definitions[i];
        if ((definition.flags & kFlagHidden) != 0)
            continue;
        // A parameter has up to two values here, from points 0 and 1. Both reads share tick and
        // length, so the tick used for track and phrase references is whatever stands there after
        // the second.
        float value = 0, value2 = 0;
        int32 tick = 0, length = 0;
        descriptor.GetPoint(i, 0, &tick, &value, &length);
        descriptor.GetPoint(i, 1, &tick, &value2, &length);
        UIView* control = nullptr;
        switch (definition.kind) {
        case kParameterSlider:
        case kParameterColoredSlider: {
            // One row may stand for several parameters in sequence. With i at 3 and 4 covered, i
            // becomes 6 and the loop's own step goes on to 7. The continue belongs to the loop, so
            // the group is recorded under its first parameter and added to the page here, past the
            // common placing code below.
            int32 covered = 1;
            if (UIView* group = PulseGroupRow(
                    descriptor, i, [&](int32 n) { return parameterMessage(code("ge!!"), working, n); }, this,
                    &covered)) {
                KeepParameterControl(descriptor, i, group);
                page->AddChild(group);
                i += covered - 1;
                continue;
            }
            control =
                ParameterSlider(definition, parameterMessage(code("ge!!"), working, i), value, value2, this);
            break;
        }
        case kParameterRange:
            // A rhythm gets no control for this kind; control stays null and the parameter is
            // skipped after the switch. The same pattern is used for the other kinds limited to
            // one sort of generator.
            if (!rhythm)
                control = ParameterSlider(definition, parameterMessage(FourCC("geR!"), working, i), value,
                                          value2, this);
            break;
        case kParameterCheckBox:
            control = ParameterCheckBox(definition, parameterMessage(code("geC!"), working, i), value, this);
            break;
        case kParameterContourPicture:
            if (!rhythm)
                control = MarkovPicture(definition);
            break;
        case kParameterThreeValue:
        case kParameterSecondSlider:
            control = ParameterSplitSlider(
                definition,
                parameterMessage(code(definition.kind == kParameterThreeValue ? "ge3!" : "ge2!"), working, i),
                value, value2, this);
            break;
        case kParameterTrackChoice:
        case kParameterPhraseChoice:
            if (rhythm) {
                const bool tracks = definition.kind == kParameterTrackChoice;
                // These codes are written with a capital directly, because the kinds are offered
                // for rhythms alone. The selected phrase is passed instead of the working copy,
                // which has no track to search from.
                control = ParameterReferenceField(
                    definition, parameterMessage(FourCC(tracks ? "GeT!" : "GeP!"), working, i), mSelected,
                    tick, tracks, this);
            }
            break;
        case kParameterChoice:
        case kParameterFlags: {
            const bool bits = definition.kind == kParameterFlags;
            control = ParameterMenuField(
                definition, parameterMessage(bits ? code("geMM") : code("geM!"), working, i), value, bits,
                this, rhythm ? ChoiceFieldForm::kRhythm : ChoiceFieldForm::kPhraseGenerator);
            // The page's bit pop-up asks for 100 pixels: what it gets in a row, which keeps sizes; the
            // page's column still stretches it.
            if (bits && !rhythm && control != nullptr)
                control->AddSizeRule(kRulePreferredWidth, 100);
            break;
        }
        case 11:
            control = Text(
                "Please do not use the Phrase Container here.\nThe Idea Tool does the same more flexibly.");
            break;
        case 12:
        case 13:
        case 14:
            if (!rhythm)
                control = BuildContainerRow(
                    descriptor, i, working, this,
                    [this](const std::function<void(GeneratorDescriptor&)>& change, bool countChanged) {
                        // Pressed on the mouse worker: the working phrase is the window's to draw and the
                        // looper's to regenerate, so it changes under the view lock.
                        if (mHost == nullptr || !mHost->LockViews())
                            return;
                        // Noted while the lock is held, because the working phrase must not be
                        // looked at again after the unlock. The messages go out after the lock is
                        // released, the rebuild ahead of the regeneration.
                        const bool changed = mWorking != nullptr && mWorking->definition.generator != nullptr;
                        if (changed)
                            change(*mWorking->definition.generator);
                        mHost->UnlockViews();
                        if (!changed)
                            return;
                        // The rows depend on the count: they are built again once this press returned.
                        if (countChanged)
                            PostWhat(FourCC("rebu"), true, 0);
                        PostWhat(FourCC("ReGP"), true, 0);
                    });
            break;
        case 15:
        case 16:
        case 17:
        case 18: {
            // Kinds 15 and 16 send the single choice code, kinds 17 and 18 the bit field code.
            const bool bits = definition.kind >= 17;
            control =
                ParameterChoices(definition, parameterMessage(bits ? code("gUMM") : code("gUM!"), working, i),
                                 value, bits, this);
            break;
        }
        case ParameterDefinition::kKindButton:
            if (!rhythm) {
                // Captures the parameter's index and no descriptor pointer: the working copy may
                // be another one when the button is pressed, so the generator is fetched then.
                auto* button = new UIControl(definition.label.Text(), [this, i](UIControl*) {
                    // Pressed on the mouse worker: the working phrase and the previews are the window's
                    // to draw, so they change under the view lock.
                    if (mHost == nullptr || !mHost->LockViews())
                        return;
                    GeneratorDescriptor* edited =
                        mWorking != nullptr ? mWorking->definition.generator.get() : nullptr;
                    // An action that reports no change leaves the controls and previews as they
                    // are. The unlock below is reached either way.
                    if (edited != nullptr && edited->RunParameterAction(i)) {
                        // The action changed values behind the controls: they show them too.
                        ShowParameterValues(*edited, mGeneratorPage);
                        RefreshPreviews(Seeds::kKeep);
                    }
                    mHost->UnlockViews();
                });
                button->SetHelpText(definition.help.Text());
                control = button;
            }
            break;
        case 25:
            if (!rhythm) {
                // Kinds 23 to 25 are whole editors. Each is built into a column of its own, so
                // that the code after the switch can record and place it like a single control.
                auto* column = new UIView(UIView::kKindColumn, "strumeditor", 0, 0);
                BuildStrumEditor(column);
                control = column;
            }
            break;
        case 24:
            if (!rhythm) {
                auto* column = new UIView(UIView::kKindColumn, "accompanimenteditor", 0, 0);
                BuildAccompanimentRows(column);
                control = column;
            }
            break;
        case 23:
            if (!rhythm) {
                auto* column = new UIView(UIView::kKindColumn, "percussioneditor", 0, 0);
                BuildPercussionRows(column);
                control = column;
            }
            break;
        default:
            break;
        }
        // Unknown kinds and kinds not offered for this sort of generator end here and keep no link
        // to a control.
        if (control == nullptr)
            continue;
        KeepParameterControl(descriptor, i, control);
        if ((definition.flags & kFlagOneValue) == 0 &&
            (definition.kind == kParameterChoice || definition.kind == kParameterFlags ||
             (definition.kind >= 15 && definition.kind <= 18)))
            control->SetEnabled(false);
        // Tells the placing code which controls are plain sliders. The split sliders of
        // kParameterThreeValue and kParameterSecondSlider do not count as such.
        const bool slider = definition.kind == kParameterSlider ||
                            definition.kind == kParameterColoredSlider || definition.kind == kParameterRange;
        PlaceParameterControl(page, openRow, control, definition.flags, rhythm, slider, nullptr);
    }
    // A row opened and never closed is left off the page with what it holds; their parameters point at
    // no control, so nothing reaches the deleted views.
    if (openRow != nullptr) {
        // The definition keeps its control's address as an integer in extra. This has to run
        // before the delete, since the subtree test walks the row's living views.
        for (int32 i = 0; i < descriptor.parameterCount; ++i) {
            auto* kept = reinterpret_cast<UIView*>(uintptr_t(descriptor.definitions[i].extra));
            if (kept != nullptr && openRow->IsInSubtree(kept))
                descriptor.definitions[i].extra = 0;
        }
        delete openRow;
    }
}

// Connects the strum grid to the working phrase through three callbacks. Reading goes straight
// through the captured pointer, while an edit hands that pointer to EditStrums, which merely
// compares it with the current copy.
void UIPhraseGeneratorInspector::BuildStrumEditor(UIView* column) {
    const Phrase* working = mWorking.get();
    StrumGridHost host;
    // The page is built under the view lock, which guards the working phrase.
    host.events = [working](std::vector<ValuePoint>& events) {
        const GeneratorDescriptor* generator =
            working != nullptr ? working->definition.generator.get() : nullptr;
        return generator != nullptr && CopyShownStrums(*generator, events);
    };
    host.edit = [this, working](const std::function<void(GeneratorDescriptor&)>& edit) {
        EditStrums(working, edit, false);
    };
    host.options = [this](UIControl* anchor) { ShowStrumOptions(anchor); };
    BuildStrumGrid(column, host);
}

// The one way for the grid and the options pop-up to change strums. The edit, the reseeding and
// the regeneration mark happen under a single lock, so nobody holding it sees a changed pattern
// without the mark. The message is sent after the lock's scope has closed; a refused edit returns
// before it and regenerates nothing.
void UIPhraseGeneratorInspector::EditStrums(const Phrase* working,
                                            const std::function<void(GeneratorDescriptor&)>& edit,
                                            bool reseed) {
    UIWindow* window = mGeneratorPage != nullptr ? mGeneratorPage->Window() : nullptr;
    {
        // The window draws the previews from the working phrase under the view lock.
        UIViewLock lock(window, UIViewLock::kWait, true);
        // A grid or pop-up built for a copy since replaced edits nothing.
        if (!lock.Held() || mWorking == nullptr || mWorking.get() != working)
            return;
        GeneratorDescriptor* generator = mWorking->definition.generator.get();
        // The edits are written for the strum pattern generator's parameters, so nothing happens
        // if the copy has come to use another generator.
        if (generator == nullptr || std::string(generator->GetName()) != kStrumPatternName)
            return;
        edit(*generator);
        // Asked for by the options pop-up on some edits; the grid passes false every time.
        if (reseed)
            generator->ReseedParameter(1);
        mWorking->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    }
    RegenerateAfterThisClick(window, this);
}

// Opens the options under the pressed control. The content is built before the old pop-up is
// closed, so if the panel cannot be made, the one already open stays.
void UIPhraseGeneratorInspector::ShowStrumOptions(UIControl* anchor) {
    UIWindow* window = anchor != nullptr ? anchor->Window() : nullptr;
    UIViewLock lock(window);
    if (window == nullptr || !lock.Held() || mWorking == nullptr)
        return;
    const GeneratorDescriptor* generator = mWorking->definition.generator.get();
    if (generator == nullptr || std::string(generator->GetName()) != kStrumPatternName)
        return;
    const Phrase* working = mWorking.get();
    UIView* content = BuildStrumOptionsPanel(
        *generator, [this, working](const std::function<void(GeneratorDescriptor&)>& edit, bool reseed) {
            EditStrums(working, edit, reseed);
        });
    if (content == nullptr)
        return;
    // The members remember one pop-up at a time. The old one must be closed before the new layer
    // is stored, or its address would be lost.
    CloseStrumOptions();
    UILayer* layer = OpenStrumOptionsUnder(anchor, content);
    // The window is kept beside the layer because CloseStrumOptions asks it whether the layer
    // still exists before touching it.
    mStrumOptionsWindow = window;
    mStrumOptionsLayer = layer;
    if (layer != nullptr)
        layer->closeCallback = [this](UILayer* closed) {
            // Compared first, so that an older layer closing late does not wipe the pointer to a
            // newer one.
            if (mStrumOptionsLayer == closed)
                mStrumOptionsLayer = nullptr;
        };
}

// The copy callback reads without a lock of its own because it serves the build. The edit and
// stored callbacks run later, so each takes the lock and checks that the copy the rows were built
// for is still the current one.
void UIPhraseGeneratorInspector::BuildAccompanimentRows(UIView* column) {
    const Phrase* working = mWorking.get();
    AccompanimentHost host;
    // The page is built under the view lock, which guards the working phrase.
    host.copy = [working](GeneratorDescriptor& copy) {
        if (working == nullptr || working->definition.generator == nullptr)
            return false;
        copy = *working->definition.generator;
        return true;
    };
    host.edit = [this, working](const std::function<void(GeneratorDescriptor&)>& edit, bool rebuild) {
        UIWindow* window = mGeneratorPage != nullptr ? mGeneratorPage->Window() : nullptr;
        {
            UIViewLock lock(window, UIViewLock::kWait, true);
            // Rows built for a copy since replaced edit nothing.
            if (!lock.Held() || mWorking == nullptr || mWorking.get() != working ||
                mWorking->definition.generator == nullptr)
                return;
            edit(*mWorking->definition.generator);
            mWorking->definition.flags |= PhraseDefinition::kNeedsRegeneration;
        }
        // Regenerated once this change has returned; "Randomize!" builds the rows again from the values.
        CxMessage regenerate(rebuild ? FourCC("regn") : FourCC("GMa!"));
        if (window != nullptr)
            window->PostMessageTo(&regenerate, this);
        else
            MessageReceived(&regenerate);
    };
    // Returns 0 when the lock is refused or the copy has been replaced, which the caller cannot
    // tell from a stored 0.
    host.stored = [this, working](int32 index) {
        UIViewLock lock(mGeneratorPage != nullptr ? mGeneratorPage->Window() : nullptr, UIViewLock::kWait,
                        true);
        return lock.Held() && mWorking != nullptr && mWorking.get() == working &&
                       mWorking->definition.generator != nullptr
                   ? ParameterValue(*mWorking->definition.generator, index)
                   : 0.0f;
    };
    host.extensionsOpen = &accompanimentExtensionsOpen;
    BuildAccompanimentOptions(column, host);
}

// Fills the column with one entry for each voice of the working generator and supplies the
// callbacks they use. Opening a row leads to BuildPercussionRhythm, which may call
// BuildParameterControls again for that row's rhythm.
void UIPhraseGeneratorInspector::BuildPercussionRows(UIView* column) {
    GeneratorDescriptor* generator = mWorking->definition.generator.get();
    if (generator == nullptr)
        return;
    // A fresh percussion generator has no rows yet: "Add Note" starts the list.
    if (generator->percussionVoices == nullptr) {
        generator->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        generator->percussionVoices->ownsItems = true;
    }
    if (mDropReader == nullptr)
        mDropReader = std::make_unique<MidiDropReader>();
    const Phrase* working = mWorking.get();
    percussion_editor::RowsHost host;
    host.edit = [this, working](const percussion_editor::RowEdit& edit) { EditPercussion(working, edit); };
    host.target = this;
    // The length and the snap index are taken by value, so the rows know them as they were at this
    // build and follow a change after the next one.
    host.phraseLength = mWorking->Length();
    host.snapIndex = *SnapIndex();
    host.dropReader = mDropReader.get();
    // A refused drop is the red alert, as on the rhythm zone.
    host.alert = [this](const char* text) {
        if (mHost != nullptr)
            mHost->ShowAlert(text);
    };
    host.openRow = [this](UIView* editor, int32 row, const PercussionVoice& voice) {
        BuildPercussionRhythm(editor, row, voice);
    };
    host.track = mSelected != nullptr ? dynamic_cast<const Track*>(mSelected->track) : nullptr;
    // The page is built under the view lock, which guards the working phrase's rows.
    percussion_editor::BuildRows(column, *generator->percussionVoices, host);
}

// Shows a voice's rhythm either as parameter rows tagged with the row number or, for the manual
// rhythm, as a pattern editor. The voice must have a rhythm, as it is used unchecked.
void UIPhraseGeneratorInspector::BuildPercussionRhythm(UIView* editor, int32 row,
                                                       const PercussionVoice& voice) {
    if (!IsManualEditingRhythm(*voice.rhythm)) {
        BuildParameterControls(editor, *voice.rhythm, true, row);
        return;
    }
    const Phrase* working = mWorking.get();
    // Runs inside the pattern's press, under the view lock: the pattern goes into the row's rhythm and the
    // phrase is regenerated from a posted message.
    auto edited = [this, working, row](Phrase* drawn) {
        // The voice is found again by row number instead of through a kept pointer, since rows may
        // have been removed meanwhile. The pattern is dropped if the copy was replaced, the row is
        // past the end or its rhythm is no longer the manual one.
        PercussionVoice* mine = nullptr;
        if (mWorking != nullptr && mWorking.get() == working && mWorking->definition.generator != nullptr) {
            CxOwningList<PercussionVoice>* rows = mWorking->definition.generator->percussionVoices.get();
            mine = rows != nullptr && row < rows->CountItems() ? rows->ItemAt(row) : nullptr;
        }
        if (mine == nullptr || mine->rhythm == nullptr || drawn == nullptr ||
            !IsManualEditingRhythm(*mine->rhythm))
            return;
        StoreDrawnRhythm(*mine->rhythm, *drawn);
        CxMessage changed(FourCC("GMa!"));
        if (UIWindow* window = mGeneratorPage->Window())
            window->PostMessageTo(&changed, this);
    };
    // The slot is added first because the editor takes its address. Slots must stay in place while
    // further rows add theirs, so the container may not move its elements when it grows.
    mPercussionEditors.push_back(nullptr);
    BuildManualRhythmEditor(editor, percussion_editor::RowRhythm(*voice.rhythm, mWorking->Length(), true),
                            SnapIndex(), &mPercussionEditors.back(), edited, this);
}

// The percussion counterpart of EditStrums: checks and edit under the lock, message after it. The
// page is built again afterwards, because adding or removing a voice changes the rows themselves.
void UIPhraseGeneratorInspector::EditPercussion(const Phrase* working,
                                                const percussion_editor::RowEdit& edit) {
    UIWindow* window = mGeneratorPage != nullptr ? mGeneratorPage->Window() : nullptr;
    {
        UIViewLock lock(window, UIViewLock::kWait, true);
        // Rows built for a copy since replaced edit nothing.
        if (!lock.Held() || mWorking == nullptr || mWorking.get() != working ||
            mWorking->definition.generator == nullptr ||
            mWorking->definition.generator->percussionVoices == nullptr)
            return;
        edit(*mWorking->definition.generator->percussionVoices);
        mWorking->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    }
    RegenerateAfterThisClick(window, this);
}

// Returns null for a message without a row number, for a row outside the list and when there is no
// percussion list. The result points into the working generator's list, so it is good only until
// that list or the copy changes.
PercussionVoice* UIPhraseGeneratorInspector::PercussionRowOf(const CxMessage& message) const {
    int32 row = -1;
    if (message.FindInt32(UIPhraseInspector::kPercussionRowField, &row, 0) != kCxOk || mWorking == nullptr ||
        mWorking->definition.generator == nullptr)
        return nullptr;
    CxOwningList<PercussionVoice>* rows = mWorking->definition.generator->percussionVoices.get();
    return rows != nullptr && row >= 0 && row < rows->CountItems() ? rows->ItemAt(row) : nullptr;
}

// The member is emptied before the layer is removed, so the layer's close callback finds nothing
// left to reset. The window is asked first because the layer may have closed by itself. A second
// call does nothing.
void UIPhraseGeneratorInspector::CloseStrumOptions() {
    UIWindow* window = mStrumOptionsWindow;
    UILayer* layer = std::exchange(mStrumOptionsLayer, nullptr);
    if (window != nullptr && layer != nullptr && window->HasLayer(layer))
        window->RemoveLayer(layer, true);
}

// The flags come from the selected phrase, not from the copy. Each message carries the addresses
// of both, so the buttons must be made after the copy has been settled and made again whenever it
// is replaced.
void UIPhraseGeneratorInspector::BuildButtons(UIView* page) {
    const uint32 flags = mSelected->definition.flags;
    const GeneratorDescriptor* rhythm = mSelected->definition.rgenerator.get();
    auto* row = new UIView(UIView::kKindRow, "generatorbuttons", 0, 0);
    row->SetSpacing(4);
    auto button = [this, row](const char* name, const char* label, uint32 code, const char* help) {
        CxMessage message(code);
        message.AddPointer("phrase", mSelected);
        message.AddPointer("renderedphrase", mWorking.get());
        auto* made = new UIControl(name, label, uint32(0), nullptr);
        made->SetMessage(&message);
        made->SetSizeLimits(10, 300, 10, 50, -2, 0);
        made->SetHelpText(help);
        made->SetTarget(nullptr, this);
        row->AddChild(made);
        return made;
    };
    // A phrase with 0x800 set still gets the button if its rhythm has 0x20000; with 0x800 and no
    // such rhythm it gets none.
    if ((flags & kNoEditRestricted) == 0 || (rhythm != nullptr && (rhythm->flags & kRhythmRegenerates) != 0))
        button("regenp", "Regenerate!", FourCC("ReGP"), "Regenerate phrase");
    if ((flags & kNoPreview) == 0) {
        // A square play toggle, lit while the working phrase plays (ShowPreviewState).
        UIControl* preview = button("previewm", "Preview", FourCC("PrVP"),
                                    "Preview phrase using the current track instrument.");
        preview->SetStyle(UIControl::kToggle);
        preview->SetValue(0);
        preview->SetFaceStyle(UIControl::kFaceImageButton);
        preview->SetIcon(FourCC("play"), kPlayIconColor, kPreviewIconSize);
        // Overrides the 10 to 300 by 10 to 50 limits that the helper gives each button, holding
        // this one to a 23 by 23 square.
        preview->SetSizeLimits(kPreviewSide, kPreviewSide, kPreviewSide, kPreviewSide, UIView::kWeightFixed,
                               0.5f);
        preview->SetPreferredSize(kPreviewSide, kPreviewSide);
    }
    button("applyp", "Apply Changes", FourCC("AplP"),
           "Replace the selected phrase in the list\nwith the edited phrase.");
    page->AddChild(row);
    auto* gap = new UIView(UIView::kKindColumn, "gap", 0, 0);
    gap->SetSizeLimits(1, 6, 6, 6, 0, 0);
    page->AddChild(gap);
}
