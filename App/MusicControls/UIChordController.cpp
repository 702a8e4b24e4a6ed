/*
 * Shows and edits one chord, either as a single popup-like face or, in the full form, as selectors
 * with an optional voicing menu and keyboard. Picks in the parts write into the shared chord, then
 * tell the owner through onChange, a posted message or both. Chords from outside (a setter, a
 * drop, a recorded take) replace the chord and refresh the face or the parts. Parts are recognised
 * by a common name, which lets any of them be traced back to its controller. Most methods branch
 * on mFull, because the face form builds no parts.
 */
#include "App/MusicControls/UIChordController.h"

#include "BaseClasses/Harmony/VoicingString.h"

#include "App/MusicControls/MidiChordRecorder.h"
#include "App/MusicControls/PickerLibraries.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr const char* kNone = "<none>";
constexpr uint32 kSelectorFlags = 138;
constexpr uint32 kOctaveFlags = 394;
constexpr uint32 kChordDragColor = 0xFF99BBDD;
constexpr uint32 kOtherDragColor = 0xFFDDBBBB;

// Without a window the message is dropped. The sender may be a part or the controller itself:
// FromView finds the controller around it, whose postsToWindow picks the route.
void Post(UIView* from, CxMessage& message) {
    UIWindow* window = from->Window();
    if (window == nullptr)
        return;
    // A controller of the window's own commands leaves the message to the window's handlers.
    UIChordController* owner = nullptr;
    if (UIChordController::FromView(from, &owner) && owner->postsToWindow)
        window->PostMessage(&message);
    else
        window->PostMessageTo(&message, from->Target());
}

// Both face forms look like a popup field and post to their target.
void LookAsPopup(UIControl* control, Context* target) {
    control->SetFaceStyle(UIControl::kFacePopup);
    // The qualified call runs UIView's own SetTarget even where a derived class overrides it.
    control->UIView::SetTarget(target);
    control->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
}

// PickerAround climbs from part to part by this name, so each view placed inside a controller
// needs it; an unnamed one in between would end the climb too early.
UIView* Part(UIView* view) {
    view->SetName(UIChordController::kPartName);
    return view;
}

UIView* Group(int32 kind, float spacing) {
    auto* group = new UIView(kind, UIChordController::kPartName, 1.0f, 0.0f);
    group->SetSpacing(spacing);
    return group;
}

UIView* Caption(const char* text) {
    auto* label = new UITextView(text, nullptr, 0xFF787878, false);
    return Part(label);
}

UIView* Gap(float width, float height) {
    return Part(
        new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0));
}

UIMenuSelector2* Selector(const char* sizing, uint32 flags, std::function<void(UIMenuSelector2*)> change) {
    auto* selector = new UIMenuSelector2("", "", nullptr, flags, nullptr);
    selector->SetName(UIChordController::kPartName);
    // The width is measured from a sample text that is never shown and serves as both minimum and
    // maximum, so the selector keeps its width whatever is picked.
    const float width = TextMeasure::Width(sizing);
    selector->SetSizeLimits(width, width, 10, 50, UIView::kWeightFixed, 0);
    selector->changeFunctionObject = std::move(change);
    return selector;
}

// A press on a toggle posts its message with the new state to the controller's target, its owner, as
// the controller's other parts report their changes; the release posts nothing.
bool PostToOwner(UIControl* toggle, CxPoint, uint32 buttons, int32, uint32) {
    if (buttons == 0 || toggle->Message() == nullptr)
        return true;
    // The state goes into a copy; the toggle's own message stays as it was built.
    CxMessage message(*toggle->Message());
    message.ReplaceInt32("state", toggle->Value());
    Post(toggle, message);
    return true;
}

UIControl* SmallToggle(const CxMessage& message, float alignment, const char* help) {
    auto* toggle =
        new UIControl(CxRect(0, 0, 9, 9), UIChordController::kPartName, "", &message, &PostToOwner);
    toggle->SetStyle(UIControl::kToggle);
    toggle->SetSizeLimits(9, 9, 9, 9, UIView::kWeightFixed, alignment);
    toggle->SetHelpText(help);
    return toggle;
}

void AddChildIfAny(UIView* parent, UIView* child) {
    if (child != nullptr)
        parent->AddChild(child);
}

// The window tells the deepest view under the pointer of its moves: over a part the controller hears of a
// drag too, so it lights over its menus as over its gaps. The part still gets the move.
bool TellControllerOfMove(UIView*, CxPoint point, int32 transit, const CxMessage* drag, void* controller) {
    static_cast<UIChordController*>(controller)->MouseMoved(point, transit, drag);
    return false;
}

// Goes through all descendants depth first. A part added after this has run gets no hook, so
// BuildParts calls it last.
void HookMoves(UIView* view, UIChordController* controller) {
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        UIView* part = view->ChildAt(i);
        part->SetMouseMovedHook(&TellControllerOfMove, controller);
        HookMoves(part, controller);
    }
}

} // namespace

UIChordController::UIChordController(const char* name, uint32 changeCode, uint32 previewCode, Context* target)
    : UIControl(CxRect(0, 0, 1, 1), name, kNone, nullptr, nullptr), changeCode(changeCode),
      previewCode(previewCode) {
    LookAsPopup(this, target);
    AddAcceptedCode(kChordDrop);
}

// Builds the full form. The kind must be set before BuildParts, which reads it to choose the
// arrangement, and the flags before that, because they decide which parts exist.
UIChordController::UIChordController(uint32 flags, uint32 changeCode, uint32 previewCode)
    : UIControl(CxRect(0, 0, 100, 20), nullptr, "", nullptr, nullptr), changeCode(changeCode),
      previewCode(previewCode), mFull(true), mFlags(flags) {
    SetFaceStyle(kFaceNoFace);
    SetStyle(kIgnoresMouse);
    SetSizeLimits(-1, -1, -1, -1, UIView::kWeightFixed, 0);
    constrain = (flags & kAlwaysConstrain) != 0;
    // Both low bits are needed for a row: flags of 3 or 7 give a row, 1 or 2 a column.
    SetKind((flags & 3) == 3 ? UIView::kKindRow : UIView::kKindColumn);
    SetSpacing(0);
    BuildParts();
    AddAcceptedCode(kChordDrop);
    chord = Chord::ChordFromText("tmp");
    scale.SetByName("Major", 0);
    // Listening starts last, when the parts and the chord a refresh works on exist. The hook may
    // be empty, in which case the controller simply gets no library reports.
    if (PickerLibraries::Get().listen)
        PickerLibraries::Get().listen(this, true, &UIChordController::OnLibraryChanged);
}

UIChordController::~UIChordController() {
    // The voicing editor works for this controller: it closes first, without showing anything here.
    mGoing = true;
    // The member is emptied before the call, so nothing that runs during the closing can call the
    // same function a second time.
    if (std::function<void()> close = std::exchange(closeVoicingEditor, nullptr))
        close();
    if (mFull) {
        // The library waits for a report in flight, which only posts; then no refresh runs any more.
        if (PickerLibraries::Get().stopListening)
            PickerLibraries::Get().stopListening(this, true);
        mLibraryRefresh.Stop();
        // A take still running for this controller must not be delivered to it.
        MidiChordRecorder::Withdraw(this);
    }
}

// Creates the parts first and arranges them afterwards. What the flags leave out stays null
// (voicing popup, keyboard, and in compact form the record and preview toggles), so other methods
// must test those pointers before use.
void UIChordController::BuildParts() {
    const bool compact = (mFlags & kCompact) != 0;
    mChordPopup = new UIPopupField(nullptr, 0, nullptr);
    mChordPopup->SetName(kPartName);
    mChordPopup->SetLabel(UIPopupField::kSelectText);
    mChordPopup->SetSizeLimits(10, 300, 10, 50, UIView::kWeightFixed, 0);
    mChordPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        OnChordTypeSelected(item);
    };

    mRoot = Selector("bVIIXXXXX", kSelectorFlags, [this](UIMenuSelector2* s) { OnRootSelected(s->Value()); });
    mRoot->SetHelpText("Root note of the chord.\nRoman numerals mean scale degrees.");
    mOctave = Selector("F#/GbXX", kOctaveFlags, [this](UIMenuSelector2* s) { OnOctaveSelected(s->Value()); });
    // OnOctaveSelected takes values from -1 to 9 as octaves and anything else, such as the -200
    // below, as no octave.
    mOctave->AddItem("Octave Not Specified", kOctaveUnsetValue, "-");
    mOctave->AddItem("-", -200);
    mOctave->AddItem(" -1", -1);
    for (int32 octave = 0; octave <= 9; ++octave) {
        char text[12];
        std::snprintf(text, sizeof(text), "%d", octave);
        mOctave->AddItem(text, octave);
    }
    mOctave->SetHelpText("Optional octave");
    mOctave->SetValue(0);
    mBass =
        Selector("F#/GbXXXXX", kSelectorFlags, [this](UIMenuSelector2* s) { OnBassSelected(s->Value()); });
    mBass->SetHelpText("Bass note of the chord.\nRoman numerals mean scale degrees.");
    FillBassSelector();
    const int32 noCounts[12] = {};
    FillRootSelector(noCounts);
    if ((mFlags & kNoVoicing) == 0) {
        mVoicingPopup = new UIPopupField(nullptr, UIPopupField::kSingleChoice, nullptr);
        mVoicingPopup->SetName(kPartName);
        mVoicingPopup->SetLabel(UIPopupField::kSelectText);
        mVoicingPopup->SetSizeLimits(10, 300, 10, 50, UIView::kWeightFixed, 0);
        mVoicingPopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
            OnVoicingSelected(item);
        };
    }
    if ((mFlags & kNoKeyboard) == 0) {
        mKeyboard = new UIKeyboard(0, 35, 48, false, nullptr);
        mKeyboard->SetName(kPartName);
    }

    UIView* chordGroup = nullptr;
    if (compact) {
        chordGroup = Group(UIView::kKindRow, 2);
        chordGroup->AddChildren(mRoot, mOctave, mChordPopup);
    } else {
        // The request carries this controller and a static function as raw pointers, and
        // RecorderCallback gets the first one back as its instance. They hold only while the
        // controller lives, which is why the destructor withdraws a running take.
        CxMessage record(kRecordRequest);
        record.AddPointer("recorder_instance", this);
        record.AddPointer("recorder_callback", reinterpret_cast<void*>(&UIChordController::RecorderCallback));
        record.AddInt32("auto_start", 1);
        record.AddInt32("stop_seconds", 1);
        mRecordButton = SmallToggle(record, 0.7f, "Record chord from MIDI input");
        UIControl::SetDotFaces(mRecordButton, 0xFFC46464, 0xFFF41414);
        CxMessage preview(previewCode);
        preview.AddPointer("chordcontroller", this);
        mPreviewButton = SmallToggle(preview, 0.5f, "Preview chord using the chord preview instrument");
        UIControl::SetTriangleFaces(mPreviewButton, 0xFF808080, 0xFF000000);
        chordGroup = Group(UIView::kKindColumn, 0);
        UIView* caption = Group(UIView::kKindRow, 4);
        caption->AddChildren(Caption("Chord"), mPreviewButton, mRecordButton);
        UIView* pickers = Group(UIView::kKindRow, 2);
        pickers->AddChildren(mRoot, mOctave, mChordPopup);
        chordGroup->AddChildren(caption, pickers);
    }
    // In compact form the bare selector and popup stand in for their captioned groups. The voicing
    // group stays null when there is no voicing popup, and both arrangements below allow for that.
    UIView* bassGroup = mBass;
    UIView* voicingGroup = mVoicingPopup;
    if (!compact) {
        bassGroup = Group(UIView::kKindColumn, 0);
        UIView* bassRow = Group(UIView::kKindRow, 2);
        bassRow->AddChild(mBass);
        bassGroup->AddChildren(Caption("Bass"), bassRow);
        if (mVoicingPopup != nullptr) {
            voicingGroup = Group(UIView::kKindColumn, 0);
            voicingGroup->AddChildren(Caption("Voicing"), mVoicingPopup);
        }
    }
    // Both arrangements add the chord group first. That position matters: PickerAround recognises
    // a controller by its first child's name, and MouseMoved and FieldTakesDrops read that child's
    // enabled state.
    if (Kind() == UIView::kKindRow) {
        AddChild(chordGroup);
        AddChild(Gap(4, 1));
        AddChild(Caption("/"));
        AddChild(Gap(4, 1));
        AddChild(bassGroup);
        if (voicingGroup != nullptr) {
            AddChild(Gap(4, 1));
            AddChild(voicingGroup);
        }
    } else {
        AddChild(chordGroup);
        UIView* row = Group(UIView::kKindRow, 2);
        row->AddChild(bassGroup);
        AddChildIfAny(row, voicingGroup);
        AddChild(row);
        AddChild(Gap(1, 6));
        AddChildIfAny(this, mKeyboard);
    }
    HookMoves(this, this);
}

// Works for both forms, but does not tell the owner itself; MessageDropped follows it with
// SendChange for that.
void UIChordController::ShowChord(const Chord& shown) {
    if (mFull) {
        SetChord(&shown);
        return;
    }
    chord = shown;
    UpdateFace();
}

// The full form replaces a scale without notes by Major on 0 and refreshes its parts only while
// constrained. The face form keeps the empty scale, and UpdateFace then names the chord without
// one.
void UIChordController::SetScale(const Scale& shownScale) {
    scale = shownScale;
    if (mFull) {
        if (!scale.HasNotes())
            scale.SetByName("Major", 0);
        if (constrain)
            UpdateFromChord(&chord);
        return;
    }
    UpdateFace();
}

void UIChordController::SetChord(const Chord* shown) {
    // Null gives the same placeholder chord the constructor starts with. Working from a local copy
    // also lets a caller pass a pointer to this controller's own chord.
    const Chord given = shown != nullptr ? *shown : Chord::ChordFromText("tmp");
    UpdateFromChord(&given);
    // A drop on the full form ends here too, so this also removes the drag colour.
    mRestColor = 0xFFFFFF;
    Invalidate();
}

// The pointer leads into the controller and is not the caller's to free. When the chord has no
// fixed octave it points to mWithOctave, which the next such call overwrites; the stored chord
// stays without an octave.
Chord* UIChordController::GetChordWithOctave() {
    if (chord.HasFixedOctave())
        return &chord;
    mWithOctave = chord;
    mWithOctave.EnsureOctave();
    return &mWithOctave;
}

void UIChordController::ToggleConstrain() {
    if ((mFlags & kAlwaysConstrain) != 0)
        return;
    constrain = !constrain;
    // The copy keeps the argument apart from the member that the update is about to replace.
    const Chord current = chord;
    UpdateFromChord(&current);
}

void UIChordController::SetChordMenuMaxWidth(float width) {
    if (mChordPopup != nullptr)
        mChordPopup->SetSizeLimits(10, width, 10, 50, UIView::kWeightFixed, 0);
}

// In the full form the state goes to the parts, skipping those the flags left out; the
// controller's own state is not touched.
void UIChordController::SetEnabled(bool enabled) {
    if (!mFull) {
        UIControl::SetEnabled(enabled);
        return;
    }
    for (UIView* part : std::initializer_list<UIView*>{mChordPopup, mRoot, mOctave, mKeyboard, mPreviewButton,
                                                       mRecordButton, mBass, mVoicingPopup})
        if (part != nullptr)
            part->SetEnabled(enabled);
}

// In the full form only a drag entering over an enabled first child, or the pointer leaving,
// changes the colour. Any other move returns before Invalidate, so plain pointer movement causes
// no redraw. 0xFFFFFF means at rest, and Draw paints nothing for it.
void UIChordController::MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) {
    if (!mFull) {
        UIControl::MouseMoved(point, transit, drag);
        return;
    }
    UIView* first = ChildAt(0);
    if (transit == kTransitEntered && drag != nullptr && first != nullptr && first->IsEnabled())
        mRestColor = drag->what == FourCC("DRch") ? kChordDragColor : kOtherDragColor;
    else if (transit == kTransitExited)
        mRestColor = 0xFFFFFF;
    else
        return;
    Invalidate();
}

// A view with children, such as the full form, answers by its first child; a childless control
// answers by its own state, and a childless view that is no control accepts.
bool FieldTakesDrops(const UIView* field) {
    if (field->CountChildren() > 0)
        return field->ChildAt(0)->IsEnabled();
    const auto* control = dynamic_cast<const UIControl*>(field);
    return control == nullptr || control->IsEnabled();
}

// The message holds a bare pointer to a chord, which is read only during this call and copied into
// the controller. A wrong code, a missing or null pointer, or no window ends it before anything
// changes.
void UIChordController::MessageDropped(CxPoint, CxMessage* message) {
    void* dropped = nullptr;
    UIWindow* window = Window();
    if (message == nullptr || message->what != kChordDrop ||
        message->FindPointer("chord", &dropped) != kCxOk || dropped == nullptr || window == nullptr)
        return;
    // Drops arrive on the drag's own thread: the field changes under its window's view lock, as a pick does.
    if (!window->LockViews())
        return;
    // The enabled state is read under the lock, together with the change that depends on it. Code
    // added in this block must not return early, or the views would stay locked.
    if (FieldTakesDrops(this)) {
        ShowChord(*static_cast<const Chord*>(dropped));
        SendChange();
    }
    window->UnlockViews();
}

void UIChordController::Draw(CxBufferWindow& target, CxRect area) {
    if (!mFull) {
        UIControl::Draw(target, area);
        return;
    }
    // Only the drag feedback is painted: at rest the owner's background shows through.
    if (mRestColor != 0xFFFFFF)
        FillRect(target, mFrame, kFillBlend, mRestColor);
}

// From a part, climbs while the parent bears the part name too, then takes one step more. In the
// full form the root selector leads through the pickers row and the chord group to the controller.
// A view with another name is itself the candidate. Either way the first child must bear the part
// name, otherwise the result is null, as it is for a topmost part without a parent.
UIView* PickerAround(UIView* view, const char* partName) {
    if (view == nullptr)
        return nullptr;
    UIView* candidate = view;
    if (view->Name() != nullptr && std::strcmp(view->Name(), partName) == 0) {
        while (candidate->Parent() != nullptr && candidate->Parent()->Name() != nullptr &&
               std::strcmp(candidate->Parent()->Name(), partName) == 0)
            candidate = candidate->Parent();
        candidate = candidate->Parent();
    }
    UIView* first = candidate != nullptr ? candidate->ChildAt(0) : nullptr;
    if (first == nullptr || first->Name() == nullptr || std::strcmp(first->Name(), partName) != 0)
        return nullptr;
    return candidate;
}

bool UIChordController::FromView(UIView* view, UIChordController** out) {
    return FindPickerAround(view, out);
}

void UIChordController::UpdateFace() {
    if (chord.notecount <= 0) {
        SetLabel(kNone, true);
        return;
    }
    Chord named = chord;
    const char* text = named.NameText(notation, scale.HasNotes() ? &scale : nullptr);
    SetLabel(text != nullptr && text[0] != '\0' ? text : kNone, true);
}

// onChange runs first and does not depend on the change code. With a code of 0 nothing is posted
// and fill is never called, so fill must do no more than add fields to the message.
void UIChordController::Notify(const std::function<void(CxMessage&)>& fill) {
    if (onChange)
        onChange(this);
    if (changeCode == 0)
        return;
    CxMessage message(changeCode);
    message.AddPointer("chordcontroller", this);
    fill(message);
    Post(this, message);
}

// Values from 0 up are plain notes and negative ones scale degrees, with 100 subtracted when
// lowered. A value of 5 sets root 5. A value of -4 sets root 2 with the degree mark, and -104
// becomes -4 again, giving the same root with basealter -1. Values up to kHeaderValues are
// ignored.
void UIChordController::OnRootSelected(int32 value) {
    if (value <= kHeaderValues)
        return;
    const bool lowered = value < -100;
    const int32 shown = lowered ? value + 100 : value;
    if (shown < 0) {
        chord.degree = 1;
        chord.SetRoot(int16(-2 - shown));
        chord.basealter = lowered ? -1 : 0;
    } else {
        chord.degree = 0;
        chord.SetRoot(int16(shown));
        chord.basealter = 0;
    }
    if (mFull) {
        FillBassSelector();
    } else {
        UpdateFace();
    }
    // The note is sent in the selector's coding, so a degree arrives as a negative number (-4, not
    // root 2) and its lowering separately in relnotemod.
    Notify([&](CxMessage& message) {
        message.AddInt32("note", shown);
        message.AddInt32("relnotemod", lowered ? -1 : 0);
    });
}

void UIChordController::OnBassSelected(int32 value) {
    if (value <= kHeaderValues)
        return;
    const bool lowered = value < -100;
    const int32 shown = lowered ? value + 100 : value;
    // Values below kNoBassValue are degrees, coded as for the root: a shown -4 gives bass 2.
    // kNoBassValue itself and everything above it go through SetBass.
    if (shown < kNoBassValue) {
        chord.bass = int16(-shown - 2);
        chord.bassalter = lowered ? -1 : 0;
    } else {
        chord.SetBass(int16(shown));
        chord.bassalter = 0;
    }
    if (!mFull)
        UpdateFace();
    Notify([&](CxMessage& message) {
        message.AddInt32("bass", shown);
        message.AddInt32("relnotemod", lowered ? -1 : 0);
    });
}

void UIChordController::OnOctaveSelected(int32 value) {
    // Octaves are stored one higher than shown, so -1 to 9 become 0 to 10 and a pick of 4 stores
    // 5. Any other value clears the octave. The message carries the picked value unshifted.
    if (value >= -1 && value <= 9)
        chord.SetOctave(value + 1);
    else
        chord.ClearOctave();
    if (!mFull)
        UpdateFace();
    Notify([&](CxMessage& message) { message.AddInt32("octave", value); });
}

// Items without a message, or with "constrain" set to true, are no chord types and leave
// everything as it is.
void UIChordController::OnChordTypeSelected(UIMenuItem* item) {
    CxMessage* message = item != nullptr ? item->Message() : nullptr;
    bool constrainItem = false;
    if (message == nullptr || (message->FindBool("constrain", &constrainItem) == kCxOk && constrainItem))
        return;
    mChordPopup->SetLabel(item->Label());
    const char* name = nullptr;
    Chord type;
    ChordLibrary* library = ChordLibrary::Current();
    if (message->FindString("name", &name) == kCxOk && library != nullptr &&
        library->GetChord(name, type) == 0) {
        // Only the names and the notes come from the library type, so the root, bass and octave
        // already picked stay. A non-zero degree stays as well; only a zero one takes the type's.
        std::snprintf(chord.name, sizeof(chord.name), "%s", type.name);
        std::snprintf(chord.shortname, sizeof(chord.shortname), "%s", type.shortname);
        chord.notecount = type.notecount;
        std::memcpy(chord.notes, type.notes, sizeof(chord.notes));
        chord.degree = chord.degree != 0 ? chord.degree : type.degree;
    }
    if (onChange)
        onChange(this);
    // The item's own message code is sent here, not changeCode, and a code of 0 posts nothing. The
    // controller pointer goes into a copy, so the menu item's message does not gather one with
    // each pick.
    if (message->what != 0) {
        CxMessage sent(*message);
        sent.AddPointer("chordcontroller", this);
        Post(mChordPopup, sent);
    }
}

// The item's string value selects one of three cases: no voicing, the editor, or a voicing to
// store. An item without a string value changes no voicing and posts nothing, though the old marks
// are already cleared by then.
void UIChordController::OnVoicingSelected(UIMenuItem* item) {
    if (item == nullptr || mVoicingPopup == nullptr)
        return;
    UIMenu* menu = mVoicingPopup->Menu();
    const CxString* value = item->Value().String();
    CxMessage message(changeCode);
    message.AddPointer("chordcontroller", this);
    menu->ClearMarks();
    if (value != nullptr && std::strcmp(value->Text(), "CVNone") == 0) {
        if (menu->ItemAt(0) != nullptr)
            menu->ItemAt(0)->SetMarked(true);
        mVoicingPopup->UpdateLabel();
        message.AddString("voicing", "");
    } else if (value != nullptr && std::strcmp(value->Text(), "CVEdit") == 0) {
        if (menu->ItemAt(1) != nullptr)
            menu->ItemAt(1)->SetMarked(true);
        const CxString name = VoicingName(chord.VoicingText().Text());
        mVoicingPopup->SetLabel(name.Length() > 0 ? name.Text() : "Custom Voicing");
        const CxRect frame = mVoicingPopup->Frame();
        const CxPoint anchor((frame.left + frame.right) / 2, frame.bottom);
        // The controller's own editor takes precedence over the shared default. An earlier default
        // editor is closed before the new one opens: VoicingEditorClosed empties
        // closeVoicingEditor, so closing it afterwards could wipe out the new editor's close
        // function.
        if (voicingEditor) {
            voicingEditor(this, anchor);
        } else if (DefaultVoicingEditor()) {
            if (std::function<void()> close = std::exchange(closeVoicingEditor, nullptr))
                close();
            closeVoicingEditor = DefaultVoicingEditor()(this, anchor);
        }
        // Opening the editor changes no voicing yet, so the message prepared above is not sent.
        return;
    } else if (value != nullptr) {
        chord.SetVoicing(*value);
        item->SetMarked(true);
        mVoicingPopup->UpdateLabel();
        message.AddString("voicing", *value);
    } else {
        return;
    }
    if (changeCode != 0)
        Post(mVoicingPopup, message);
}

// One editor hook shared by all controllers, created empty on first use. It is returned by
// reference so that it can be assigned, and callers must test it before calling. The function it
// returns closes the editor it opened.
std::function<std::function<void()>(UIChordController*, CxPoint)>& UIChordController::DefaultVoicingEditor() {
    static std::function<std::function<void()>(UIChordController*, CxPoint)> editor;
    return editor;
}

void UIChordController::VoicingEditorClosed() {
    // The stored function belongs to an editor that has closed, so it is dropped before anything
    // else. During destruction the method stops right after that and leaves the chord and menu
    // alone.
    closeVoicingEditor = nullptr;
    if (mGoing)
        return;
    // Each change was posted as it was made, so the closing posts nothing: the owner would record it twice.
    chord.SetVoicing(CxString(chord.VoicingText()));
    FillVoicingMenu();
}

// The chord takes the voicing even without a popup or a change code; only the label and the
// message need them. onChange is not called on this path. A voicing without a name is labelled
// "Closed".
void UIChordController::ApplyVoicing(const CxString& voicing) {
    chord.SetVoicing(voicing);
    if (mVoicingPopup != nullptr) {
        const CxString name = VoicingName(voicing.Text());
        mVoicingPopup->SetLabel(name.Length() > 0 ? name.Text() : "Closed");
    }
    if (changeCode == 0 || mVoicingPopup == nullptr)
        return;
    CxMessage message(changeCode);
    message.AddPointer("chordcontroller", this);
    message.AddString("voicing", voicing);
    Post(mVoicingPopup, message);
}

// Turns a recorded take into a chord: finds the keys held at the last key press, looks them up in
// the library or adds them to it, shows the result and tells the owner. The status is in the
// lowest byte, then note and velocity: 0x643C90 is a note-on for note 60 at velocity 100. Masking
// with 0xF0 ignores the channel.
void UIChordController::RecorderCallback(void* instance, MidiTakeEvent* events, uint32 count, int64) {
    auto* controller = static_cast<UIChordController*>(instance);
    bool held[128] = {};
    int32 lastOn = -1;
    // Finds the last real note-on, as one with velocity 0 is a release. Whatever follows it is
    // ignored, so letting go of the keys at the end does not empty the chord. For 60, 64 and 67
    // pressed and then released, lastOn is 2 and all three count as held. Without a note-on it
    // stays -1 and the next loop does not run.
    for (uint32 i = 0; i < count; ++i)
        if ((events[i].message & 0xF0) == 0x90 && ((events[i].message >> 16) & 0x7F) != 0)
            lastOn = int32(i);
    for (int32 i = 0; i <= lastOn; ++i) {
        const uint32 status = events[i].message & 0xF0;
        const int32 note = int32((events[i].message >> 8) & 0x7F);
        const bool on = status == 0x90 && ((events[i].message >> 16) & 0x7F) != 0;
        if (on)
            held[note] = true;
        else if (status == 0x80 || status == 0x90)
            held[note] = false;
    }
    // The callback owns the event array and frees it before the first return, so no path keeps it.
    // Nothing below may read the events.
    delete[] events;
    int16 pitches[Chord::kMaxNotes];
    int32 found = 0;
    // Collects the held notes from low to high; when there are more than kMaxNotes, the highest
    // are left out.
    for (int32 note = 0; note < 128 && found < Chord::kMaxNotes; ++note)
        if (held[note])
            pitches[found++] = int16(note);
    // A single note makes no chord, so the controller keeps the one it has.
    if (controller == nullptr || found < 2)
        return;
    Chord raw = Chord::ChordFromNotes("", found, pitches, Chord::kKeyboardChord, Chord::kNoBass, true);
    ChordLibrary* library = ChordLibrary::Current();
    uint8 played[Chord::kMaxNotes];
    for (int32 i = 0; i < found; ++i)
        played[i] = uint8(pitches[i]);
    // An inversion or a doubled note of a library chord is that chord, rooted where it belongs.
    Chord named;
    const bool known = library != nullptr && library->FindByIntervals(played, found, named, true) == 0;
    if (!known) {
        // Notes the library lacks become a chord of its own, kept under "User Defined".
        if (library != nullptr)
            library->AddUserChordFromPitches(played, found, named, true, false, false);
        else
            named = raw;
        // The octave comes from the notes as played, whether the chord was added to the library or
        // taken from raw.
        named.octave = raw.octave;
    }
    // Only a chord the library lacked asks the window to scroll to its name.
    if (!known && library != nullptr && controller->Window() != nullptr) {
        CxMessage reveal(kRevealChord);
        reveal.AddString("scrollto", named.name);
        controller->Window()->PostMessage(&reveal);
    }
    // The chord and the record toggle are brought up to date before the owner hears of the change,
    // so a callback that reads the controller finds the new state. The toggle is null in compact
    // form.
    controller->SetChord(&named);
    if (controller->mRecordButton != nullptr) {
        controller->mRecordButton->SetValue(0);
        controller->mRecordButton->Invalidate();
    }
    if (controller->onChange)
        controller->onChange(controller);
    if (controller->changeCode != 0) {
        CxMessage changed(controller->changeCode);
        changed.AddPointer("chordcontroller", controller);
        Post(controller, changed);
    }
}

// The message carries only the controller pointer, with no note, bass or octave field, so a
// receiver has to read the chord from the controller.
void UIChordController::SendChange() {
    // A chord set from outside (a drop) reaches the owner as a pick does, whichever way it listens.
    Notify([](CxMessage&) {});
}

// The cookie is the controller pointer that the constructor passed to listen.
void UIChordController::OnLibraryChanged(void* cookie) {
    // The controller may be going on the thread that holds the view lock, waiting for this report.
    static_cast<UIChordController*>(cookie)->mLibraryRefresh.Report();
}

// The view must be a UIChordController, as the cast is unchecked. The current chord is applied
// again from a copy, so the parts are refreshed without telling the owner from here.
void UIChordController::RefreshFromLibrary(UIView* view, uint32) {
    auto* controller = static_cast<UIChordController*>(view);
    const Chord current = controller->chord;
    controller->UpdateFromChord(&current);
}

void UIChordController::AttachedToWindow(UIWindow*) {
    mLibraryRefresh.Attached();
}
