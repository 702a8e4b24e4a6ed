#pragma once
// UIChordController and ScaleController: the chord and scale pickers.
//
// Each comes in two forms. The face form (constructed with a name and a target) is one popup-looking
// control showing the chord or scale by name; owners set what it shows and send its change themselves.
// The full form (constructed with layout flags) is a compound control whose sub-controls (root, octave,
// bass, chord type and voicing for the chord; base note and scale for the scale; a keyboard picture, a
// preview toggle and, for the chord, a MIDI record toggle) edit the value it holds and report every pick
// by its change function and its change message. Every view inside a full controller is named
// "UICC" (chord) or "UISC" (scale), which is how FromView finds the controller around a view.

#include "App/MusicControls/LibraryRefresh.h"
#include "App/MusicControls/MidiChordRecorder.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "Duolith/Views/UIControl.h"

#include <functional>

class Context;
class CxMessage;
class UIKeyboard;
class UIMenu;
class UIMenuItem;
class UIMenuSelector2;
class UIPopupField;

// A chord, scale or instrument field takes a drop while it can be used: its first child (a row of its
// parts) enabled, or the field itself when it has no children.
bool FieldTakesDrops(const UIView* field);

class UIChordController : public UIControl {
public:
    // Layout flags.
    static constexpr uint32 kNoKeyboard = 0x1;
    static constexpr uint32 kHorizontal = 0x2; // with kNoKeyboard
    static constexpr uint32 kAlwaysConstrain = 0x4;
    static constexpr uint32 kMarkOutsideScale = 0x8;
    static constexpr uint32 kNoVoicing = 0x10;
    static constexpr uint32 kCompact = 0x20;
    // The record toggle's request to the main window, and the chord browser's reveal of a new chord.
    static constexpr uint32 kRecordRequest = FourCC("MREC");
    static constexpr uint32 kRevealChord = FourCC("Chdb");
    // A chord dragged from a browser or a chord button.
    static constexpr uint32 kChordDrop = FourCC("DRch");
    static constexpr const char* kPartName = "UICC";

    // The face form: changeCode goes with "chordcontroller" when the chord changes, previewCode from the
    // preview button.
    UIChordController(const char* name, uint32 changeCode, uint32 previewCode, Context* target);
    // The full form.
    UIChordController(uint32 flags, uint32 changeCode, uint32 previewCode);
    ~UIChordController() override;

    // An empty chord (no notes) shows none.
    void ShowChord(const Chord& shown);
    void SetScale(const Scale& shownScale);
    void SetConstrain(bool on) { constrain = on; }
    // Tells the owner of the chord it holds as a pick does: the change function, then the change message
    // (none for change code 0).
    void SendChange();

    // ---- The full form ----
    // Copies the chord (the plain major triad for null) and refreshes; posts nothing.
    void SetChord(const Chord* shown);
    Chord* GetChord() { return &chord; }
    // The chord when its octave is fixed, else a copy with the default octave.
    Chord* GetChordWithOctave();
    void ToggleConstrain();
    // Every sub-control shows the chord (copied first; null does nothing). Takes the window's view lock
    // itself, so any thread may call it.
    void UpdateFromChord(const Chord* shown);
    static bool FromView(UIView* view, UIChordController** out);
    void SetEnabled(bool enabled) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    // A dragged chord ('DRch' with "chord") is shown and told to the owner as a pick is, in whichever
    // window the controller lives: a docked panel's layer or a window of its own keeps the drop from the
    // main window.
    void MessageDropped(CxPoint point, CxMessage* message) override;
    void SetChordMenuMaxWidth(float width);
    void Draw(CxBufferWindow& target, CxRect area) override;
    // 0xFFFFFF at rest; the drag colours while something is dragged over the controller.
    uint32 Background() const { return mRestColor; }

    // Values of the root and bass choices: a pitch class 0..11, -2 - d the scale degree d, -102 - d the
    // lowered degree d; the bass also -1 for none. Values below -999 are the menus' headers.
    static constexpr int32 kHeaderValues = -999;
    static constexpr int32 kNoBassValue = -1;
    // The octave choice: -1..9 as shown, anything else "Octave Not Specified".
    static constexpr int32 kOctaveUnsetValue = -100;
    // Each changes the chord, calls onChange and posts the change code with "chordcontroller" and its
    // own fields ("note" or "bass" with "relnotemod", "octave").
    void OnRootSelected(int32 value);
    void OnBassSelected(int32 value);
    void OnOctaveSelected(int32 value);
    // The chord-type menu's choice: the library chord named by the item's "name" (kept root, octave, bass
    // and voicing); the item's own message is posted.
    void OnChordTypeSelected(UIMenuItem* item);
    // "CVNone", a preset voicing string, or "CVEdit" (the voicing dialog through voicingEditor).
    void OnVoicingSelected(UIMenuItem* item);
    // Delivery of a MIDI take (the main window's 'MREC' handling): the notes held after the last note-on
    // become the chord. The events are the callee's to free (delete[]).
    static void RecorderCallback(void* instance, MidiTakeEvent* events, uint32 count, int64 unused);

    std::function<void(UIChordController*)> onChange;
    // Its messages go to the window's own handlers, untargeted (a field of the main window's commands,
    // whose default target takes none), rather than to the target.
    bool postsToWindow = false;
    // Opens the voicing and inversion editor for "Edit Voicing..." (owners that offer it set it).
    std::function<void(UIChordController*, CxPoint anchor)> voicingEditor;
    // The editor of a controller whose owner set none (the main window installs it); what it returns
    // closes that editor, which the controller does when it goes.
    static std::function<std::function<void()>(UIChordController*, CxPoint anchor)>& DefaultVoicingEditor();
    // A voicing chosen in the editor: the chord takes it and the change is posted as a menu choice's is.
    void ApplyVoicing(const CxString& voicing);
    // Closes the editor the default opened for this controller (empty when none is open).
    std::function<void()> closeVoicingEditor;
    // That editor has closed: the popup shows the chord's own voicing again, marked as the menu marks it,
    // and the closer is forgotten (it names a layer and a window that may go before the controller).
    void VoicingEditorClosed();

    Chord chord;
    Scale scale;
    int32 notation = 0;
    bool constrain = false;
    uint32 changeCode;
    uint32 previewCode;

    UIMenuSelector2* RootSelector() const { return mRoot; }
    UIMenuSelector2* BassSelector() const { return mBass; }
    UIMenuSelector2* OctaveSelector() const { return mOctave; }
    UIPopupField* ChordPopup() const { return mChordPopup; }
    UIPopupField* VoicingPopup() const { return mVoicingPopup; }
    UIKeyboard* Keyboard() const { return mKeyboard; }
    UIControl* PreviewButton() const { return mPreviewButton; }
    UIControl* RecordButton() const { return mRecordButton; }
    uint32 Flags() const { return mFlags; }
    bool IsFullForm() const { return mFull; }
    int32 LastRoot() const { return mLastRoot; }

private:
    void UpdateFace();
    // onChange, then the change message (none for change code 0) with the fields set by fill.
    void Notify(const std::function<void(CxMessage&)>& fill);
    void BuildParts();
    void FillRootSelector(const int32 chordCounts[12]);
    void FillChordMenu();
    void FillBassSelector();
    void FillVoicingMenu();
    void ShowOnKeyboard();
    // Replaces a chord outside the scale by one inside it (constrain mode); true when it did.
    bool FitToScale(const int32 chordCounts[12]);
    // The chord library's report, on the thread that changed it: the refresh is posted to the window.
    static void OnLibraryChanged(void* cookie);
    static void RefreshFromLibrary(UIView* view, uint32 reasons);
    void AttachedToWindow(UIWindow* window) override;

    bool mFull = false;
    uint32 mFlags = 0;
    int32 mLastRoot = -100;
    Chord mWithOctave;
    UIMenuSelector2* mRoot = nullptr;
    UIMenuSelector2* mBass = nullptr;
    UIMenuSelector2* mOctave = nullptr;
    UIPopupField* mChordPopup = nullptr;
    UIPopupField* mVoicingPopup = nullptr;
    bool mGoing = false;
    UIKeyboard* mKeyboard = nullptr;
    UIControl* mPreviewButton = nullptr;
    UIControl* mRecordButton = nullptr;
    uint32 mRestColor = 0xFFFFFF;
    LibraryRefresh mLibraryRefresh{this, &UIChordController::RefreshFromLibrary};
};

class ScaleController : public UIControl {
public:
    // Layout flags of the full form.
    static constexpr uint32 kNoKeyboard = 0x1;
    static constexpr uint32 kCompact = 0x2;
    static constexpr const char* kPartName = "UISC";
    // The background at rest (nothing painted) and while a scale or anything else is dragged over it.
    static constexpr uint32 kRestColor = 0x00FFFFFF;
    static constexpr uint32 kScaleDragColor = 0xFF99BBDD;
    static constexpr uint32 kOtherDragColor = 0xFFDDBBBB;
    // A scale dragged from the scale browser.
    static constexpr uint32 kScaleDrop = FourCC("DRsc");
    using DeliveryCallback = bool (*)(void* cookie, CxMessage* message);

    // Messages go to the delivery callback when one is given, else to the target chain.
    ScaleController(uint32 flags, uint32 changeCode, uint32 previewCode, DeliveryCallback callback,
                    void* callbackArgument);
    ~ScaleController() override;

    // A scale without notes shows none; one named "None" is held and shown as "Chromatic".
    void ShowScale(const Scale& shown);
    void SendChange();

    // Null empties only the held name ("Not Set!"). Calls no change function and posts nothing.
    void SetScale(const Scale* shown);
    const Scale* GetScale() const { return &scale; }
    void SetChangeFunction(std::function<void(ScaleController*)> function) { mChange = std::move(function); }
    void OnScaleChosen(UIMenuItem* item);
    void OnBaseNoteChosen(int32 note);
    // The library's change report, from any thread: the menu is rebuilt on the window's looper under the
    // view lock (posted, so the report waits for no lock).
    static void OnScaleLibraryChanged(void* cookie);
    static bool FromView(UIView* view, ScaleController** out);
    void SetEnabled(bool enabled) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    // A dragged scale ('DRsc' with "scale") is shown and told to the owner, as the chord controller's drop.
    void MessageDropped(CxPoint point, CxMessage* message) override;
    void Draw(CxBufferWindow& target, CxRect area) override;

    Scale scale;
    uint32 changeCode;
    uint32 previewCode;

    UIPopupField* ScalePopup() const { return mPopup; }
    UIMenuSelector2* BaseSelector() const { return mBase; }
    UIKeyboard* Keyboard() const { return mKeyboard; }
    UIControl* PreviewButton() const { return mPreviewButton; }
    uint32 Background() const { return mBackground; }

private:
    void BuildParts();
    void FillMenu(const char* selected);
    void ShowOnKeyboard();
    void Post(CxMessage& message, UIView* from);
    static void RefreshFromLibrary(UIView* view, uint32 reasons);
    void AttachedToWindow(UIWindow* window) override;

    uint32 mFlags = 0;
    DeliveryCallback mCallback = nullptr;
    void* mCallbackArgument = nullptr;
    std::function<void(ScaleController*)> mChange;
    UIPopupField* mPopup = nullptr;
    UIMenuSelector2* mBase = nullptr;
    UIKeyboard* mKeyboard = nullptr;
    UIControl* mPreviewButton = nullptr;
    uint32 mBackground = kRestColor;
    LibraryRefresh mLibraryRefresh{this, &ScaleController::RefreshFromLibrary};
};

// The picker of that type around a view: from a view named partName up through its ancestors of that
// name to the first one that is not; a view of another name is itself the candidate. The candidate is the
// picker when its first child carries the part name.
UIView* PickerAround(UIView* view, const char* partName);
template <typename TPicker> bool FindPickerAround(UIView* view, TPicker** out) {
    auto* picker = dynamic_cast<TPicker*>(PickerAround(view, TPicker::kPartName));
    if (picker != nullptr && out != nullptr)
        *out = picker;
    return picker != nullptr;
}

// Adds the library menu entries (grouped when the real library is installed, else the chords or scales of
// the current library in order) to the menu; each item carries a copy of the template with "name".
// Returns the number of items added.
int32 FillChordTypeMenu(UIMenu* menu, const CxMessage& templateMessage, const char* selected,
                        const Scale* filter, int16 root, bool markOutside);
int32 FillScaleMenu(UIMenu* menu, const CxMessage& templateMessage, const char* selected);
