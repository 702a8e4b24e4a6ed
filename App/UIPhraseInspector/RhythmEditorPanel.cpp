// The Generator tab's rhythm editor: a hand-drawn rhythm's snap buttons and editable pattern (hosting the
// piano roll's rhythm tools), or the rhythm generator's own parameter rows; the "Rhythm Processing:"
// section; and a read-only preview of the processed rhythm. Every control edits the inspector's copy
// under the edit lock and asks for a regeneration; nothing here touches the composition.
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIButtonList2.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/MusicControls/UIValuePopup.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Builds the rhythm controls of the Generator tab and carries their edits back into the
// inspector's working phrase. The controls post messages that RhythmCommand checks, stores through
// StoreRhythmSetting under the edit lock and follows with a regeneration; a drawn pattern is
// stored directly by the element's callback and only then announced by message. What the pattern
// elements show are separate phrases made by RhythmCopy, so rendering never alters the working
// phrase. A shared rhythm is edited in a private copy or in the drawing element, and reaches the
// song only through ApplySharedRhythm and WriteSharedRhythm.
constexpr uint32 kChoiceMode = 3;
// Tested in a generator's flags: only generators that carry this bit get the "Regenerate Rhythm!"
// button under their rows.
constexpr uint32 kOffersRhythmRegenerate = 0x20000;
// Raised on a shared rhythm only while WriteSharedRhythm invalidates and renders the song, then
// lowered again.
constexpr uint32 kRhythmChanged = 0x40000;
// The editor's and the preview's option words differ in a single bit, 0x40000000, which only the
// preview has.
constexpr uint64 kEditorFlags = 0x881280A3ull;
constexpr uint64 kPreviewFlags = 0xC81280A3ull;
constexpr uint32 kNoteColorMode = 0x8B;
constexpr float kCaptionWidth = 80;

struct SnapChoice {
    const char* label;
    int32 ticks;
};
// A quarter note is 256 ticks. Triplets are two thirds of the plain value, cut to whole ticks: 256
// * 2 / 3 gives 170, 128 gives 85 and 64 gives 42. The snap index stored by the buttons is a
// position in this table, so reordering it changes what a stored index means.
constexpr std::array<SnapChoice, 7> kSnapChoices = {{{"1/4", 256},
                                                     {"1/8", 128},
                                                     {"1/16", 64},
                                                     {"1/32", 32},
                                                     {"Triplet", 170},
                                                     {"1/8 Triplet", 85},
                                                     {"1/16 Triplet", 42}}};

// The settings a rhythm-processing message names; the handler switches on them.
enum Setting : int32 {
    // Numbering starts at 1 so that 0, the value read when a message has no "setting", matches no
    // case and is turned down.
    kRotate = 1,
    kRotateSnap,
    kAccent4,
    kAccent8,
    kAccent16,
    kHumanizePosition,
    kHumanizeLength,
    kHumanizeVelocity,
    kDotted,
};

// The settings off: the pattern shows (and edits write back) the rhythm as drawn, so a rotation or a
// humanizing is never folded into the stored pattern edit after edit.
void ClearRhythmSettings(PhraseDefinition& definition) {
    // Only the switches and strengths go to 0; amounts such as restsstart or notelengthamount
    // stay. This is meant for a copy about to be rendered, since on the working phrase it would
    // wipe the user's choices.
    definition.notelengthmode = 0;
    definition.restsmode = 0;
    definition.rotate = 0;
    definition.accent4 = definition.accent8 = definition.accent16 = 0;
    definition.humanizepositions = definition.humanizelengths = definition.humanizevelocities = 0;
    definition.dottednotes = 0;
}

// The phrase pointer marks which working copy the control was built for, and RhythmCommand
// compares it before storing anything. The setting number picks the field in StoreRhythmSetting.
CxMessage SettingMessage(Phrase* edited, int32 setting) {
    CxMessage message(FourCC("REst"));
    message.AddPointer("phrase", edited);
    message.AddInt32("setting", setting);
    return message;
}

SliderControl* SettingSlider(const char* name, const char* label, const char* format, float minimum,
                             float maximum, const char* left, const char* middle, const char* right,
                             const CxMessage& message, float value, const char* help, Context* target) {
    auto* slider = new SliderControl(CxRect(0, 0, 120, 20), name, label, format, minimum, maximum, left,
                                     middle, right, &message, 0);
    slider->SetSizeLimits(100, 4000, 16, 30, -2, 0);
    // The starting value is set silently, and before the target is known, so building a page does
    // not count as an edit.
    slider->SetValue(value, SliderControl::kSilent);
    slider->SetHelpText(help);
    slider->SetTarget(target);
    return slider;
}

UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetSpacing(4);
    return row;
}

// A "Note Length:" or "Rests:" menu: each item posts 'regn' carrying the mode to store; a mode no item
// names falls back to 0.
UIPopupField* ModeField(const char* caption, const char* help, const char* modeField, int32& mode,
                        const std::initializer_list<const char*> labels, Context* target) {
    // The mode is taken by reference because a value out of range is corrected in the caller's
    // settings too: with five labels, a stored 7 becomes 0. Code that shows extra controls by mode
    // has to run after this call.
    auto* field = new UIPopupField(CxRect(), "REnotelen", caption, UIPopupField::kSelectText, -1.0f, nullptr,
                                   kChoiceMode, nullptr);
    field->SetSizeLimits(10, 300, 10, 50, -2, 0);
    field->SetHelpText(help);
    field->SetTarget(nullptr, target);
    if (mode < 0 || mode >= int32(labels.size()))
        mode = 0;
    // The position in the label list is the value stored as the mode, so "Sustain Notes", second
    // in its list, stores 1. The order of the labels is thus part of the saved data's meaning.
    int32 index = 0;
    for (const char* label : labels) {
        CxMessage message(FourCC("regn"));
        message.AddInt32(modeField, index);
        auto* item = new UIMenuItem(label, &message, 0, 0);
        item->SetMarked(index == mode);
        field->Menu()->AddItem(item);
        ++index;
    }
    return field;
}

// An option below the modes: choosing it flips its own check mark and leaves the mode's mark and the face
// text as they were (the field marks a choice alone otherwise), then sends as any item does.
void AddToggleItem(UIPopupField* field, const char* label, uint32 code, const char* flagField, bool on,
                   int32 mode) {
    // The modes must already be in the menu, from position 0 and without gaps, because the
    // callback below finds the mode's item by using the mode as an index. With five modes at 0 to
    // 4, the separator is at 5 and the toggle at 6.
    field->Menu()->AddSeparator();
    CxMessage message(code);
    // The 1 is not the new state. StoreRhythmSetting looks only for the field's presence and flips
    // the stored flag, which keeps it in step with the check mark flipped here.
    message.AddInt32(flagField, 1);
    auto* toggle = new UIMenuItem(label, &message, 0, 0);
    toggle->SetMarked(on);
    field->Menu()->AddItem(toggle);
    // The option's state since the build: a choice that does not rebuild the page flips it again.
    auto state = std::make_shared<bool>(on);
    // The state sits behind a shared pointer so that each copy of this function object flips the
    // same value, and so that it can change although the lambda's captures are constant.
    field->selectionFunctionObject = [toggle, mode, state](UIPopupField* chosenIn, UIMenuItem* chosen) {
        UIWindow* window = chosenIn->Window();
        if (chosen == toggle) {
            // The lock is released below only if it was gained here, and a field without a window
            // is changed without one.
            const bool locked = window != nullptr && window->LockViews();
            *state = !*state;
            UIMenu* menu = chosenIn->Menu();
            // Clears the mark the field gave to the toggle and restores the one on the current
            // mode. The toggle's own mark comes after the loop, which would otherwise wipe it.
            for (int32 i = 0; i < menu->CountItems(); ++i)
                menu->ItemAt(i)->SetMarked(i == mode);
            toggle->SetMarked(*state);
            chosenIn->UpdateLabel();
            chosenIn->Invalidate(0);
            if (locked)
                window->UnlockViews();
        }
        if (chosen->Message() == nullptr)
            return;
        CxMessage copy(*chosen->Message());
        // The field's own target comes first and the window's looper second; with neither, the
        // choice is not sent.
        CxLooper* looper = chosenIn->Target() != nullptr ? chosenIn->Target() : window;
        if (looper != nullptr)
            looper->PostMessageTo(&copy, chosenIn->TargetHandler());
    };
}

} // namespace

// The rhythm is remade by whoever handles 'ReRh' at the target; RhythmCommand does not take this
// code and returns 0 for it.
UIControl* RegenerateRhythmButton(Phrase* edited, Context* target) {
    CxMessage message(FourCC("ReRh"));
    message.AddPointer("phrase", edited);
    auto* button = new UIControl("regenr", "Regenerate Rhythm!", uint32(0), nullptr);
    button->SetMessage(&message);
    button->SetHelpText("Regenerate the rhythm only, leaving the phrase parameters intact.\nPlease note "
                        "if the phrase generator uses positions and/or accents\nfor randomness, the "
                        "phrase may look very different.\nIt will still have a weaker effect than the "
                        "\"Regenerate!\" button.");
    button->SetTarget(nullptr, target);
    return button;
}

// The name alone decides, compared with its exact case. It works alike on a phrase's own generator
// and on a shared one, and its answer chooses between the drawing editor and the parameter rows.
bool IsManualEditingRhythm(const GeneratorDescriptor& rhythm) {
    return std::strcmp(rhythm.GetName(), kManualEditingName) == 0;
}

// Gives an address and not a value, because the snap buttons keep it and write through it later.
// The host's index, where there is one, takes precedence over the inspector's own.
int32* UIPhraseInspector::SnapIndex() {
    int32* shared = mHost != nullptr ? mHost->RhythmGridIndex() : nullptr;
    return shared != nullptr ? shared : &rhythmSnapIndex;
}

int32 RhythmSnapTicks(int32 index) {
    // A stored grid past the buttons counts as the last; one below them (never written) as 1/16.
    if (index < 0)
        return 64;
    // The negative case has to be gone before the cast, as -1 would turn into a huge size_t and
    // select the last entry. An index of 9 is cut to 6 and gives 42 ticks.
    return kSnapChoices[std::min(size_t(index), kSnapChoices.size() - 1)].ticks;
}

// Both are defined where GeneratorDescriptor is a complete type, which the owning pointer needs in
// order to delete it.
SharedRhythmCopy::SharedRhythmCopy() = default;
SharedRhythmCopy::~SharedRhythmCopy() = default;

// The copy is handed out only to a reference with the same id: one made for shared rhythm 3 is not
// returned for a phrase that now plays 5. Null also means that the phrase has a rhythm of its own
// or that nothing has been edited yet.
GeneratorDescriptor* SharedRhythmCopy::For(const GeneratorDescriptor* reference) const {
    if (reference == nullptr || reference->referencedRhythmId <= 0 || mCopy == nullptr ||
        mCopy->sharedRhythmId != reference->referencedRhythmId)
        return nullptr;
    return mCopy.get();
}

// Repeated calls for the same rhythm return the existing copy and ignore the song's version, so
// unapplied edits survive a rebuild of the page. A call for another rhythm replaces the copy: its
// edits are lost and references to it end. The shared descriptor must carry the id the reference
// names, or For will not find the copy again.
GeneratorDescriptor& SharedRhythmCopy::Take(const GeneratorDescriptor& reference,
                                            const GeneratorDescriptor& shared) {
    if (GeneratorDescriptor* edited = For(&reference))
        return *edited;
    mCopy = std::make_unique<GeneratorDescriptor>(shared);
    return *mCopy;
}

// Drops unapplied edits; the next Take starts again from the descriptor it is given.
void SharedRhythmCopy::Reset() {
    mCopy.reset();
}

// An explanation of "Verse" and a generator named "Manual Editing" give "Shared rhythm: Verse
// (Manual Editing)".
CxString SharedRhythmCaption(const GeneratorDescriptor& shared) {
    return CxString(
        (std::string("Shared rhythm: ") + shared.explanation.Text() + " (" + shared.GetName() + ")").c_str());
}

// Exactly one source is used: parameters when given, else the drawn phrase. False means the song
// was not touched, because the id is not positive, the song has no such rhythm, or both sources
// are null. The caller must hold the song for writing, as this changes it and renders its tracks.
bool WriteSharedRhythm(Song& song, int32 id, const GeneratorDescriptor* parameters, Phrase* drawn) {
    GeneratorDescriptor* shared = id > 0 ? song.FindSharedRhythm(id) : nullptr;
    if (shared == nullptr || (parameters == nullptr && drawn == nullptr))
        return false;
    if (parameters != nullptr) {
        // The shared rhythm keeps its id and the name the composition lists it by; the edited copy came
        // from it.
        const CxString listed = shared->explanation;
        // Assign overwrites the whole descriptor, so the id and the explanation, the latter copied
        // beforehand, are put back after it.
        shared->Assign(*parameters);
        shared->sharedRhythmId = id;
        shared->explanation = listed;
    } else {
        StoreDrawnRhythm(*shared, *drawn);
    }
    // The flag has to stay up through both the invalidation and the rendering; lowering it earlier
    // would hide the change from them. The other bits are kept, so 0x20000 becomes 0x60000 and
    // then 0x20000 again.
    shared->flags |= kRhythmChanged;
    song.InvalidateRange(0, 0x7FFFFF, true);
    song.RenderChangedTracks();
    shared->flags &= ~kRhythmChanged;
    return true;
}

// Reads the working phrase's generator and the private copy, both of which change under mEditLock.
// RhythmCopy and ApplySharedRhythm therefore call it with that lock held.
GeneratorDescriptor* UIPhraseInspector::EditedSharedRhythm() {
    return mSharedRhythmCopy.For(workingPhrase.definition.rgenerator.get());
}

// The working phrase must have a rhythm generator that refers to this shared rhythm, since it is
// dereferenced untested; BuildRhythmEditorPanel checks this first.
void UIPhraseInspector::BuildSharedRhythmParameters(UIView* page, const GeneratorDescriptor& shared) {
    GeneratorDescriptor* edited = nullptr;
    {
        // The rows edit a copy: the composition's shared rhythm changes only by "Apply Changes To Shared
        // Rhythm", as one step, for every phrase that plays it.
        std::lock_guard edit(mEditLock);
        edited = &mSharedRhythmCopy.Take(*workingPhrase.definition.rgenerator, shared);
    }
    auto* column = new UIView(UIView::kKindColumn, "rhythmparameters", 0, 0);
    column->SetSpacing(4);
    column->AddChild(new UITextView(SharedRhythmCaption(shared).Text(), nullptr, 0xFFFFFFFF, false));
    BuildParameterRows(*edited, column, true);
    auto* buttons = Row("rhythmsharedbuttons");
    if ((edited->flags & kOffersRhythmRegenerate) != 0)
        buttons->AddChild(RegenerateRhythmButton(&workingPhrase, this));
    // A null editor leaves "reditor" out of the button's message, and this is how
    // ApplySharedRhythm knows to write the edited parameters and not a drawn pattern.
    buttons->AddChild(ApplySharedRhythmButton(nullptr, this));
    column->AddChild(buttons);
    page->AddChild(column);
}

// Takes a snapshot of everything it needs under the lock and renders it after the lock is
// released, so a long generator run does not block other edits. With processedSettings false the
// result is the rhythm as drawn, else as it sounds after processing. Null means there is no rhythm
// to show.
std::unique_ptr<Phrase> UIPhraseInspector::RhythmCopy(bool processedSettings) {
    // A result handed back rewrites the copy under the edit lock, from another thread.
    std::unique_ptr<Phrase> copy;
    std::unique_ptr<GeneratorDescriptor> edited;
    {
        std::lock_guard edit(mEditLock);
        copy = std::make_unique<Phrase>(workingPhrase, false);
        // A shared rhythm's parameters as edited here, not yet in the composition.
        if (const GeneratorDescriptor* shared = EditedSharedRhythm())
            edited = std::make_unique<GeneratorDescriptor>(*shared);
    }
    return RhythmCopyOf(std::move(copy), mHost != nullptr ? mHost->CurrentSong() : nullptr, processedSettings,
                        edited.get());
}

std::unique_ptr<Phrase> RhythmCopyOf(std::unique_ptr<Phrase> copy, Song* song, bool processedSettings,
                                     const GeneratorDescriptor* editedShared) {
    // Cut loose from its track and moved to 0, the copy is shown from the left edge wherever the
    // phrase lies in the song.
    copy->track = nullptr;
    copy->start = 0;
    copy->selected = false;
    GeneratorDescriptor* rhythm = copy->definition.rgenerator.get();
    if (rhythm == nullptr)
        return nullptr;
    // A shared rhythm is held by the composition: the copy takes the shared descriptor's pattern, or the
    // parameters edited in an inspector.
    if (rhythm->referencedRhythmId > 0) {
        // Edits not yet applied win over the song's version, but only if they belong to the same
        // id. An inspector holding edits of rhythm 3 must not show them for a phrase that refers
        // to 5.
        const GeneratorDescriptor* shared =
            editedShared != nullptr && editedShared->sharedRhythmId == rhythm->referencedRhythmId
                ? editedShared
                : (song != nullptr ? song->FindSharedRhythm(rhythm->referencedRhythmId) : nullptr);
        if (shared == nullptr)
            return nullptr;
        // The copy now holds the pattern itself. The reference is cleared after Assign, which
        // could otherwise bring in another value, so that the run below uses these contents.
        rhythm->Assign(*shared);
        rhythm->referencedRhythmId = 0;
    }
    // This has to come before the rendering, which would otherwise work the settings into the
    // notes.
    if (!processedSettings)
        ClearRhythmSettings(copy->definition);
    // The generator counts its length in beats and the phrase in ticks: 4 beats become 1024. A
    // length of 0 leaves the phrase's own length in place.
    if (rhythm->length > 0)
        copy->SetLength(rhythm->length * 256);
    RenderRhythmCopy(*copy);
    return copy;
}

// The order matters: notes are generated first, thinned to one voice, and then all moved to one
// pitch so that they lie in a single row.
void RenderRhythmCopy(Phrase& copy) {
    copy.RunRhythmGenerator(nullptr, nullptr, nullptr);
    copy.definition.ToMonophonicRhythm();
    for (int32 i = 0; i < copy.definition.CountNotes(); ++i)
        copy.definition.NoteAt(i).pitch = 60;
    // The processed and flattened versions are copied last and so match the definition, pitch
    // included, whichever of them is read for display.
    copy.processed.Copy(copy.definition);
    copy.flattened.Copy(copy.definition);
}

// The snap index is read once, here. The snap buttons reach only the editing element, so an
// element made this way keeps its grid until it is built again.
PhraseEditorElement* UIPhraseInspector::RhythmElement(uint64 flags, const char* name,
                                                      std::unique_ptr<Phrase> shown) {
    return RhythmPatternElement(flags, name, std::move(shown), *SnapIndex());
}

// The phrase must not be null, because its length is read straight away. Ownership passes to the
// element with AddPhrase.
PhraseEditorElement* RhythmPatternElement(uint64 flags, const char* name, std::unique_ptr<Phrase> shown,
                                          int32 snapIndex, float height) {
    auto* element = new PhraseEditorElement(flags, PhraseEditorElement::kModeRhythm);
    element->SetName(name);
    element->SetNoteColorMode(kNoteColorMode);
    // The visible range is rounded up to whole beats and is at least one beat: 600 ticks give (600
    // + 255) / 256 = 3 beats, or 768, and an empty phrase gives 256.
    const int32 length = std::max(256, (shown->Length() + 255) / 256 * 256);
    element->SetVisibleRange(0, length);
    element->SetSnap(RhythmSnapTicks(snapIndex));
    element->SetGrid(RhythmSnapTicks(snapIndex));
    element->SetSizeLimits(260, 6000, height, height, -2, 0);
    // The element owns what it shows (its option word holds the owning bit).
    element->AddPhrase(shown.release());
    return element;
}

// The pattern is shown without processing, since what is drawn here is what gets stored. If no
// copy can be made, for instance when the shared rhythm is gone, the page gets no editor.
void UIPhraseInspector::BuildManualRhythm(UIView* page, bool shared) {
    std::unique_ptr<Phrase> shown = RhythmCopy(false);
    if (shown == nullptr)
        return;
    // Runs inside the element's press, under the view lock: the pattern goes into the copy's rhythm
    // generator at once; the history step and the regeneration follow from a posted message. A shared
    // rhythm's pattern stays in the element until "Apply Changes To Shared Rhythm".
    auto edited = [this, shared](Phrase* drawn) {
        if (!shared) {
            // The lock covers only the store. A missing generator or phrase ends the callback
            // here, so no message announces an edit that was not stored.
            std::lock_guard edit(mEditLock);
            GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
            if (rhythm == nullptr || drawn == nullptr)
                return;
            StoreDrawnRhythm(*rhythm, *drawn);
        }
        CxMessage changed(FourCC("GMa!"));
        // The address lets RhythmCommand tell that the edit belongs to its own working phrase
        // before it adds a history step.
        changed.AddPointer("phrase", &workingPhrase);
        // Through the window's looper, like the controls' messages, so it follows what they sent.
        if (UIWindow* window = mGeneratorPage->Window())
            window->PostMessageTo(&changed, this);
    };
    // The address of mRhythmEditor is passed, not its value: the builder fills it in, and the snap
    // buttons read it again at each press.
    BuildManualRhythmEditor(page, std::move(shown), SnapIndex(), &mRhythmEditor, edited, this, shared);
}

// The editor's address travels in the message only to identify it. ApplySharedRhythm compares it
// with the current editor, so a button outliving its page cannot write a pattern.
UIControl* ApplySharedRhythmButton(PhraseEditorElement* editor, Context* target) {
    CxMessage apply(FourCC("acRh"));
    // Without a drawing element the button applies the edited parameters.
    if (editor != nullptr)
        apply.AddPointer("reditor", editor);
    auto* button = new UIControl("applyrg", "Apply Changes To Shared Rhythm", uint32(0), nullptr);
    button->SetMessage(&apply);
    button->SetHelpText("Overwrite the currently selected shared rhythm.\nPlease note this will cause the "
                        "regeneration of all phrases\nthat use this rhythm!");
    button->SetTarget(nullptr, target);
    return button;
}

void UIPhraseInspector::ApplySharedRhythm(const CxMessage& message) {
    void* editor = nullptr;
    // The field's presence tells a drawn pattern from edited parameters. A field that is there but
    // holds null fits neither case, and the command ends.
    const bool drawn = message.FindPointer("reditor", &editor, 0) == kCxOk;
    if (drawn && editor == nullptr)
        return;
    int32 id = 0;
    // The id and the parameters are copied under mEditLock, which is released before the
    // composition is edited. The two locks are thus not nested, and later edits cannot alter what
    // is being written.
    std::unique_ptr<GeneratorDescriptor> parameters;
    {
        std::lock_guard edit(mEditLock);
        const GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
        id = rhythm != nullptr ? rhythm->referencedRhythmId : 0;
        if (!drawn) {
            const GeneratorDescriptor* edited = EditedSharedRhythm();
            if (edited == nullptr)
                return;
            parameters = std::make_unique<GeneratorDescriptor>(*edited);
        }
    }
    // The phrase may have been given a rhythm of its own since the button was built; then there is
    // no shared rhythm to overwrite.
    if (id <= 0)
        return;
    // The element is read under the view lock, the shared rhythm written under the song lock: every
    // phrase that plays it is made again.
    const bool written =
        EditComposition("Shared rhythm changed", [this, editor, id, &parameters](Song& song) {
            // The pointer from the message is compared and not followed, as its element may be
            // gone by now. A message editor is never null here, so a null mRhythmEditor fails the
            // comparison before it could be dereferenced.
            if (parameters == nullptr && (editor != mRhythmEditor || mRhythmEditor->PhraseAt(0) == nullptr))
                return false;
            return WriteSharedRhythm(song, id, parameters.get(),
                                     parameters == nullptr ? mRhythmEditor->PhraseAt(0) : nullptr);
        });
    // The inspector's own copy is made again only when the song was changed, so a refused write
    // has no further effect.
    if (written)
        RequestRegenerate(true, false);
}

void StoreDrawnRhythm(GeneratorDescriptor& rhythm, Phrase& drawn) {
    // The pattern's length is the "Length:" menu's choice, not the drawn copy's.
    const int32 lengthBeats = rhythm.length;
    // SetPointsFromNotes may set the length from the drawn phrase, which RhythmPatternElement and
    // the generator can show at another size, so the saved value is restored after it. A rhythm of
    // 4 beats stays at 4 even if the drawn phrase is 2048 ticks long.
    rhythm.SetPointsFromNotes(0, drawn.definition, drawn.Length());
    rhythm.length = lengthBeats;
}

// snapIndex and editor are kept by the buttons' callbacks and must stay valid as long as the page
// does. The shown phrase must not be null; the edited callback is moved into the element.
void BuildManualRhythmEditor(UIView* page, std::unique_ptr<Phrase> shown, int32* snapIndex,
                             PhraseEditorElement** editor, std::function<void(Phrase*)> edited,
                             Context* target, bool shared) {
    // Seven grids do not fit one row of a narrow page: they wrap.
    auto* group = new UIButtonList2(UIButtonList2::kWrapWidest, true, false, 0, 2, 300, false, true);
    for (size_t i = 0; i < kSnapChoices.size(); ++i) {
        // The element does not exist yet when the buttons are made, so they capture the address of
        // its pointer and look it up when pressed. The index is stored first and stays chosen even
        // when the lock is not gained.
        auto* button = new UIControl(kSnapChoices[i].label, [snapIndex, editor, i](UIControl*) {
            *snapIndex = int32(i);
            if (*editor != nullptr) {
                // The press runs on the mouse worker; the window thread paints the grid under the view lock.
                const UIViewLock lock((*editor)->Window(), UIViewLock::kWait, true);
                if (!lock.Held())
                    return;
                (*editor)->SetSnap(kSnapChoices[i].ticks);
                (*editor)->SetGrid(kSnapChoices[i].ticks);
                (*editor)->Invalidate(0);
            }
        });
        button->SetName(kSnapChoices[i].label);
        button->SetValue(int32(i) == *snapIndex ? 1 : 0);
        group->AddChild(button);
    }
    UIView* snapRow = Row("rhythmsnap");
    snapRow->AddChild(new UITextView("Snap&Grid: ", nullptr, 0xFFFFFFFF, false));
    snapRow->AddChild(group);
    page->AddChild(snapRow);

    PhraseEditorElement* element = RhythmPatternElement(kEditorFlags, "rhythm_editing", std::move(shown),
                                                        *snapIndex, kRhythmEditorHeight);
    *editor = element;
    element->SetHelpText(
        "Edit rhythm pattern. Note lengths belong to the pattern.\n• Create Note: Ctrl+click or left "
        "double-click\n• Move Note: drag note horizontally\n• Change Length: drag note at the right edge\n• "
        "Split Note: left double-click at split position\n• Delete Note: Ctrl+click or right double-click\n• "
        "Delete All Notes: right click on the background\n• Change Note Accent: right click on note\n    "
        "Note "
        "accents are: strong/medium/weak.\n• Change Note Velocity: Ctrl+right click on note");
    element->SetEditedCallback(std::move(edited));
    page->AddChild(element);
    CxMessage previewRhythm(FourCC("prRh"));
    previewRhythm.AddPointer("reditor", element);
    auto* preview = new UIControl("previewr", "Preview Rhythm", uint32(0), nullptr);
    preview->SetMessage(&previewRhythm);
    preview->SetHelpText("Play the rhythm pattern (press again to stop).");
    preview->SetTarget(nullptr, target);
    // A phrase's own rhythm needs no apply button, because each drawing edit is already stored in
    // the working phrase by the callback.
    if (!shared) {
        page->AddChild(preview);
        return;
    }
    UIView* buttons = Row("rhythmbuttons");
    buttons->AddChild(preview);
    buttons->AddChild(ApplySharedRhythmButton(element, target));
    page->AddChild(buttons);
}

void UIPhraseInspector::BuildRhythmEditorPanel(UIView* page) {
    // Both pointers are cleared before any early return, since the old page's elements must not be
    // reached through them. UpdateGeneratorEditors and ApplySharedRhythm rely on null meaning that
    // there is no such element.
    mRhythmEditor = nullptr;
    mRhythmPreview = nullptr;
    GeneratorDescriptor* rhythm = workingPhrase.definition.rgenerator.get();
    // A generator object alone is not enough: the definition's flag must also say that the phrase
    // uses one.
    if (rhythm == nullptr || (workingPhrase.definition.flags & PhraseDefinition::kHasRhythmGenerator) == 0)
        return;
    if (rhythm->referencedRhythmId > 0) {
        // A shared rhythm the composition no longer holds: no panel at all.
        Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
        const GeneratorDescriptor* shared =
            song != nullptr ? song->FindSharedRhythm(rhythm->referencedRhythmId) : nullptr;
        if (shared == nullptr)
            return;
        // The test is made on the song's descriptor, not on the phrase's reference, because the
        // shared rhythm decides which kind of editor fits.
        if (IsManualEditingRhythm(*shared)) {
            BuildManualRhythm(page, true);
        } else {
            BuildSharedRhythmParameters(page, *shared);
        }
    } else if (IsManualEditingRhythm(*rhythm)) {
        BuildManualRhythm(page);
    } else {
        auto* column = new UIView(UIView::kKindColumn, "rhythmparameters", 0, 0);
        column->SetSpacing(4);
        // These rows edit the working phrase's generator directly, unlike those of a shared
        // rhythm, which work on a private copy.
        BuildParameterRows(*rhythm, column, true);
        if ((rhythm->flags & kOffersRhythmRegenerate) != 0) {
            column->AddChild(RegenerateRhythmButton(&workingPhrase, this));
        }
        page->AddChild(column);
    }
    // Closes the rhythm generator's area.
    auto* end = new UIFrameView(CxRect(0, 0, 280, 12), "rgensend", 0, 0, 0, 0);
    // Shared in the page's column with its height held at 12: the column counts the bar's room.
    end->SetSizeLimits(280, 4380, 12, 12, 0, 0);
    page->AddChild(end);
    BuildRhythmProcessing(page);
    // The preview is rendered with the processing settings on, to show their effect beside the
    // pattern as drawn. Without a copy there is no preview and its pointer stays null.
    if (std::unique_ptr<Phrase> shown = RhythmCopy(true)) {
        mRhythmPreview = RhythmElement(kPreviewFlags, "rhythm_preview_editor", std::move(shown));
        mRhythmPreview->SetHelpText("Rhythm preview (not editable)");
        // The preview cannot be edited but still takes drops, which replace the rhythm in the
        // working copy.
        TakeDroppedRhythms(mRhythmPreview,
                           [this](const PhraseDefinition& dropped) { TakeRhythmIntoCopy(dropped); });
        page->AddChild(mRhythmPreview);
    }
}

// The section gets the addresses of the phrase and of the open state, both members of the
// inspector, so that they outlast the controls built around them.
void UIPhraseInspector::BuildRhythmProcessing(UIView* page) {
    BuildRhythmProcessingSection(page, &workingPhrase, &rhythmProcessingOpen, this);
}

// The settings are read here once to fill the controls, and later changes go out as messages to
// the target. The phrase pointer goes into the messages of most controls as their mark of origin.
void BuildRhythmProcessingSection(UIView* page, Phrase* edited, int32* openState, Context* target) {
    PhraseDefinition& settings = edited->definition;
    auto* column = new UIView(UIView::kKindColumn, "rhythmprocessing", 0, 0);
    column->SetSpacing(4);
    column->SetInsets(12, 2, 0, 2);

    UIView* header = Row("rhythmprocessingheader");
    // The toggle is tied to the column before the column has any content; the column is filled
    // below and joins the page under the header at the end.
    auto* toggle = new UIDisclosureToggle(column, *openState != 0, openState);
    toggle->SetName("rhythmprocessingtoggle");
    header->AddChild(toggle);
    header->AddChild(new UITextView("Rhythm Processing:", nullptr, 0xFFFFFFFF, false));
    page->AddChild(header);

    // Dotted notes: a row of buttons where the section is wide enough, else the same choices as a pop-up.
    auto* dotted =
        new UIUniversalController(UIUniversalController::kKindOneValue,
                                  UIUniversalController::kRowOneLine | UIUniversalController::kPopup);
    dotted->SetName("REdotted");
    // The number stored is the one paired with the label, not its position: "Dotted 1/2" comes
    // second but stores 7. Entries can be moved around as long as the pairs stay intact.
    static constexpr std::pair<const char*, int32> kDottedChoices[] = {{"None", 0},
                                                                       {"Dotted 1/2", 7},
                                                                       {"Dotted 1/4", 1},
                                                                       {"Dotted 1/8", 2},
                                                                       {"Dotted 1/16", 3},
                                                                       {"Double Dotted 1/2", 8},
                                                                       {"Double Dotted 1/4", 4},
                                                                       {"Double Dotted 1/8", 5},
                                                                       {"Double Dotted 1/16", 6}};
    for (const auto& [label, value] : kDottedChoices)
        dotted->AddChoice(label, value);
    CxMessage dottedMessage = SettingMessage(edited, kDotted);
    dottedMessage.target = target;
    dotted->SetMessage(dottedMessage);
    dotted->SetValue(settings.dottednotes);
    dotted->SetHelpText("Use dotted notes when possible.\nThis option will convert two neighboring "
                        "quarter/eighth/sixteenth notes\nto dotted notes, that is the first note duration is "
                        "increased\nto 1.5x for dotted, and 1.75x for a double dotted note.");
    column->AddChild(new UILabelView("Dotted Notes:", kCaptionWidth, dotted, 0, nullptr, 0xFFFFFFFF));

    // Note length.
    UIView* lengthRow = Row("REnotelenrow");
    UIPopupField* lengthField = ModeField(
        "Note Length:", "Note length options for the rhyhtm", "notelengthmode", settings.notelengthmode,
        {"No Change", "Sustain Notes", "Set Equal Length:", "Change By Percentage:", "Change By Offset:"},
        target);
    // Modes 2 to 4 have an amount, and these same modes offer overlapping. ModeField has already
    // corrected the mode, so the tests from here on see a valid one.
    if (settings.notelengthmode > 1)
        AddToggleItem(lengthField, "Allow Notes To Overlap", FourCC("regn"), "overlap",
                      settings.allowoverlap != 0, settings.notelengthmode);
    lengthField->UpdateLabel();
    lengthRow->AddChild(lengthField);
    if (settings.notelengthmode > 1) {
        CxMessage message(FourCC("REn!"));
        message.AddPointer("phrase", edited);
        const int32 mode = settings.notelengthmode;
        // One stored amount has three meanings. In modes 2 and 4 it counts sixteenths, four to a
        // beat, so 32 is labelled "8" and -16 is labelled "-4"; in mode 3 it is a factor, where 1
        // is 100% and 4 is 400%.
        SliderControl* slider = mode == 2 ? SettingSlider("REnotelenslider", "", "%4B", 0, 32, "0", "", "8",
                                                          message, settings.notelengthamount, "", target)
                                : mode == 3
                                    ? SettingSlider("REnotelenslider", "", "%0F %%", 0, 4, "0", "", "400%",
                                                    message, settings.notelengthamount, "", target)
                                    : SettingSlider("REnotelenslider", "", "%4B", -16, 16, "-4", "", "+4",
                                                    message, settings.notelengthamount,
                                                    "Specify note duration in beats (quarter notes)", target);
        slider->SetColors(0xFFFFFF, 0xFFFFFF);
        lengthRow->AddChild(slider);
    }
    column->AddChild(lengthRow);

    // Rotation.
    UIView* rotateRow = Row("RErotaterow");
    rotateRow->AddChild(new UILabelView(
        "Rotate:", kCaptionWidth,
        SettingSlider("RErotate", "Rotate", "%.0f %%", -100, 100, "-100%", "0", "+100%",
                      SettingMessage(edited, kRotate), settings.rotate,
                      "Move rhythm notes to the left or right, using a snap setting.", target),
        0, nullptr, 0xFFFFFFFF));
    // Arrows, and the list on a click; each choice is the rotation's snap in ticks.
    auto* snap = new UIValuePopup(ValueSelector::kArrows | ValueSelector::kLeftClickMenu | 0x1);
    snap->SetName("RErotatesnap");
    static constexpr std::pair<int32, const char*> kRotateSnaps[] = {
        {256, "1/4"},  {128, "1/8"}, {64, "1/16"},  {32, "1/32"}, {16, "1/64"},
        {170, "1/4T"}, {85, "1/8T"}, {42, "1/16T"}, {1, "None"}};
    for (const auto& [ticks, label] : kRotateSnaps)
        snap->AddItem(ticks, label);
    snap->SelectValue(settings.rotatesnap);
    const CxMessage snapMessage = SettingMessage(edited, kRotateSnap);
    // The template message is copied at each change, so "value" is added to a fresh one and does
    // not pile up over several choices.
    snap->AddChangeCallback([snapMessage, target](UIValuePopup* chosen) {
        CxMessage message(snapMessage);
        // Sent as a float because StoreRhythmSetting reads values that way and casts this one
        // back: 42 ticks travel as 42.0 and are stored as 42.
        message.AddFloat("value", float(chosen->Value()));
        // After the press has returned: the page it sits on is built again.
        if (UIWindow* window = chosen->Window(); window != nullptr && target != nullptr)
            window->PostMessageTo(&message, target);
        else if (target != nullptr)
            target->Deliver(&message);
    });
    rotateRow->AddChild(new UILabelView("Snap:", -1, snap, 0, nullptr, 0xFFFFFFFF));
    column->AddChild(rotateRow);

    // Rests.
    UIPopupField* restsField =
        ModeField("Rests:", "Add rests in the rhyhtm", "restsmode", settings.restsmode,
                  {"None", "Remove Notes After:", "Remove Notes Before:", "Clear Section:"}, target);
    // Only "Clear Section:" has the restart option. Its code is 'rego', which does not rebuild the
    // page as 'regn' does, so the check mark depends on the state kept by AddToggleItem.
    if (settings.restsmode == 3)
        AddToggleItem(restsField, "Allow Notes To Restart After A Cleared Section", FourCC("rego"), "restart",
                      settings.restsrestart != 0, settings.restsmode);
    restsField->UpdateLabel();
    column->AddChild(restsField);
    // Start, length and repeat apply to each mode except "None". They count sixteenths, so the
    // slider's maximum of 64 stands for 16 beats, as its end text shows.
    if (settings.restsmode > 0) {
        // Each of these sliders has a message code of its own, which replaces the setting number
        // the other sliders use.
        auto rest = [edited](uint32 code) {
            CxMessage message(code);
            message.AddPointer("phrase", edited);
            return message;
        };
        auto indent = [] {
            auto* gap = new UIView(UIView::kKindRow, "indent", 0, 0);
            gap->SetSizeLimits(40, 40, 1, 1, 0, 0);
            return gap;
        };
        UIView* first = Row("RErestsrow1");
        first->AddChild(indent());
        first->AddChild(SettingSlider("RErestsslider1", "Start:", "+%4B", 0, 64, "0", "", "+16",
                                      rest(FourCC("REr1")), settings.restsstart,
                                      "Rest start position in quarter notes (beats).\nIncrements are 1/16.",
                                      target));
        first->AddChild(SettingSlider("RErestsslider2", "Length:", "%4B", 0, 64, "0", "", "16",
                                      rest(FourCC("REr2")), settings.restslength,
                                      "Rest length in quarter notes (beats).\nIncrements are 1/16.", target));
        column->AddChild(first);
        UIView* second = Row("RErestsrow2");
        second->AddChild(indent());
        second->AddChild(SettingSlider(
            "RErestsslider3", "Repeat:", "%4B", 0, 64, "0", "", "16", rest(FourCC("REr3")),
            settings.restsrepeat, "Rest repetition in quarter notes (beats).\nIncrements are 1/16.", target));
        auto* filler = new UIView(UIView::kKindRow, "filler", 0, 0);
        filler->SetSizeLimits(100, 6000, 1, 1, 1, 0);
        second->AddChild(filler);
        column->AddChild(second);
    }

    // Accents and humanizing.
    struct Trio {
        // One slider of a row of three. The caption, format and limits are common to the row, so
        // only what differs is listed here.
        const char* name;
        const char* label;
        Setting setting;
        float value;
        const char* help;
        // The right end's text where it differs from the row's.
        const char* rightEnd = nullptr;
    };
    // The maximum is 100 for both rows; the minimum tells them apart. Accents run from -100 to 100
    // and can weaken a note, while humanizing runs from 0.
    auto trioRow = [&](const char* caption, const char* format, float minimum, const char* left,
                       const char* right, std::initializer_list<Trio> sliders) {
        UIView* row = Row(caption);
        for (const Trio& one : sliders)
            row->AddChild(SettingSlider(one.name, one.label, format, minimum, 100, left, "",
                                        one.rightEnd != nullptr ? one.rightEnd : right,
                                        SettingMessage(edited, one.setting), one.value, one.help, target));
        column->AddChild(
            new UILabelView(caption, kCaptionWidth, row, UILabelView::kStyleAbove, nullptr, 0xFFFFFFFF));
    };
    trioRow(
        "Accents:", "%+.0f %%", -100, "-", "+",
        {{"REaccent4", "1/4", kAccent4, settings.accent4, "Increase or decrease 4th note accents."},
         {"REaccent8", "1/8", kAccent8, settings.accent8, "Increase or decrease 8th note accents."},
         {"REaccent16", "1/16", kAccent16, settings.accent16, "Increase or decrease 16th note accents."}});
    // "Pos" has an end text of its own because its full strength spreads notes from -1/32 to
    // +1/32, a span of 1/16.
    trioRow(
        "Humanize:", "%.0f %%", 0, "0", "100%",
        {{"REhumanpos", "Pos", kHumanizePosition, settings.humanizepositions,
          "Humanize note positions.\n100% means a new random position between -1/32 to +1/32.", "1/16"},
         {"REhumanlen", "Len", kHumanizeLength, settings.humanizelengths,
          "Humanize note lengths.\n100% means a new length between -50% and +50% of the original length."},
         {"REhumanvelo", "Velo", kHumanizeVelocity, settings.humanizevelocities,
          "Humanize note velocities.\n100% means a new velocity value between -50% and +50% of the "
          "original velocity."}});
    page->AddChild(column);
    // A closed section is still built in full and only hidden, so opening it needs no new page.
    if (*openState == 0)
        column->Hide();
}

// Changes the settings and nothing else; the caller provides the lock and the regeneration. False
// means that neither the code nor the setting number was known and nothing was stored. rebuild is
// only ever set to true, so the caller has to start it at false.
bool StoreRhythmSetting(PhraseDefinition& settings, uint32 code, const CxMessage& message, bool* rebuild) {
    float value = 0;
    int32 whole = 0;
    // The value may come as a float or as an int32, and the float is preferred. With neither it is
    // 0, which is fine for menu messages, as they carry other fields.
    if (message.FindFloat("value", &value, 0) != kCxOk && message.FindInt32("value", &whole, 0) == kCxOk)
        value = float(whole);
    int32 number = 0;
    switch (code) {
    case FourCC("regn"):
        // A mode's items also set the amount its slider starts from.
        if (message.FindInt32("notelengthmode", &number, 0) == kCxOk) {
            // Each mode needs a start that suits its unit: 8 sixteenths are two beats, a factor of
            // 1 leaves lengths at 100%, and an offset of 0 changes nothing. Keeping 8 when
            // switching to percentage would mean 800%. Modes 0 and 1 leave the amount alone.
            settings.notelengthmode = number;
            if (number == 2)
                settings.notelengthamount = 8;
            else if (number == 3)
                settings.notelengthamount = 1;
            else if (number == 4)
                settings.notelengthamount = 0;
        }
        if (message.FindInt32("restsmode", &number, 0) == kCxOk)
            settings.restsmode = number;
        // The number sent is ignored; finding the field is enough to flip the flag between 0 and
        // 1.
        if (message.FindInt32("overlap", &number, 0) == kCxOk)
            settings.allowoverlap = settings.allowoverlap != 0 ? 0 : 1;
        *rebuild = true;
        break;
    case FourCC("rego"):
        if (message.FindInt32("restart", &number, 0) == kCxOk)
            settings.restsrestart = settings.restsrestart != 0 ? 0 : 1;
        break;
    case FourCC("REn!"):
        settings.notelengthamount = value;
        break;
    case FourCC("REr1"):
        settings.restsstart = value;
        break;
    case FourCC("REr2"):
        settings.restslength = value;
        break;
    case FourCC("REr3"):
        settings.restsrepeat = value;
        break;
    default: {
        int32 setting = 0;
        // If the field is missing, setting stays 0 and ends in the inner default.
        message.FindInt32("setting", &setting, 0);
        switch (setting) {
        case kRotate:
            settings.rotate = value;
            break;
        case kRotateSnap:
            // The cast drops any fraction; the values offered by the menu are whole ticks.
            settings.rotatesnap = int32(value);
            break;
        case kAccent4:
            settings.accent4 = value;
            break;
        case kAccent8:
            settings.accent8 = value;
            break;
        case kAccent16:
            settings.accent16 = value;
            break;
        case kHumanizePosition:
            settings.humanizepositions = value;
            break;
        case kHumanizeLength:
            settings.humanizelengths = value;
            break;
        case kHumanizeVelocity:
            settings.humanizevelocities = value;
            break;
        case kDotted:
            settings.dottednotes = int32(value);
            break;
        default:
            return false;
        }
    }
    }
    return true;
}

// Returns 1 when the message was dealt with, even if it was dropped, and 0 when the code belongs
// to someone else. It must run with mEditLock free, since the lock is taken inside.
int32 UIPhraseInspector::RhythmCommand(uint32 code, CxMessage* message) {
    const bool mine = code == FourCC("REst") || code == FourCC("REn!") || code == FourCC("REr1") ||
                      code == FourCC("REr2") || code == FourCC("REr3") || code == FourCC("GMa!") ||
                      code == FourCC("regn") || code == FourCC("rego");
    if (code == FourCC("acRh")) {
        ApplySharedRhythm(*message);
        return 1;
    }
    if (!mine)
        return 0;
    void* phrase = nullptr;
    // A control's message names the copy it was built for; one left from an earlier copy is dropped.
    if (message->FindPointer("phrase", &phrase, 0) == kCxOk && phrase != &workingPhrase)
        return 1;
    // The pattern itself was stored by the drawing callback before this message was posted, so
    // only the history step and the regeneration remain.
    if (code == FourCC("GMa!")) {
        if (mHost != nullptr) {
            // Held to the end of the block, so that it spans the history step.
            const OwnEdit own(*this);
            mHost->AddHistoryStep("*Phrase rhythm changed");
        }
        RequestRegenerate(true, false);
        return 1;
    }
    int32 event = -1;
    // Messages from menus and pop-ups may have no "event". They count as finished edits and end
    // any hold on Auto-Apply, as does a slider event other than 0 or 1.
    const bool hasEvent = message->FindInt32("event", &event, 0) == kCxOk;
    bool rebuild = false;
    {
        // The lock is dropped before the regeneration and the rebuild, which read the working
        // phrase again.
        std::lock_guard edit(mEditLock);
        if (!StoreRhythmSetting(workingPhrase.definition, code, *message, &rebuild))
            return 1;
    }
    // A moving slider holds Auto-Apply back until its release.
    holdAutoApply = hasEvent && (event == 0 || event == 1);
    RequestRegenerate(true, false);
    // A mode decides which sliders and options exist, so the page has to be built again and not
    // just refreshed.
    if (code == FourCC("regn"))
        RebuildPage();
    else if (rebuild)
        RebuildGeneratorPanel();
    return 1;
}

void UIPhraseInspector::UpdateGeneratorEditors() {
    // Read once: the caller holds the view lock, under which the tab is rebuilt.
    PhraseEditorElement* preview = mRhythmPreview;
    if (preview == nullptr)
        return;
    // The new copy is made before the old one is removed, so if it fails the preview keeps showing
    // the last good rhythm.
    std::unique_ptr<Phrase> shown = RhythmCopy(true);
    if (shown == nullptr)
        return;
    // Takes over the phrase shown so far and frees it when the method ends, after the element has
    // been cleared and given the new one. Freeing it sooner would leave the element pointing at a
    // deleted phrase.
    std::unique_ptr<Phrase> old(preview->PhraseAt(0));
    preview->ClearContents();
    preview->AddPhrase(shown.release());
    preview->Invalidate(0);
}
