#pragma once
// The "Note" inspector: shows the notes selected in a piano roll and edits their kind, pitch fields,
// offsets, accent and velocity all at once; its actions page sends the note commands to the editor that
// owns it. Mode 1 serves the song editor's lanes, mode 2 the Phrase Editor tab.

#include "App/Inspectors/UIInspector.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <mutex>
#include <vector>

class Chord;
class Phrase;
class PhraseDefinition;
class Scale;
class SliderControl;
class Track;
class UIControl;
class UIMenu;
class UIPopupField;
class UIView;
struct PhraseNote;

class NoteInspector : public UIInspector {
public:
    struct NoteRef {
        Phrase* phrase = nullptr;
        PhraseDefinition* definition = nullptr;
        int32 index = 0;
    };
    // No common value, and values that differ between the selected notes.
    static constexpr int32 kUnset = -100;
    static constexpr int32 kMixed = -99;
    // Kind codes of one note, OR-ed over a selection.
    static constexpr int32 kKindChord = 1;
    static constexpr int32 kKindScale = 2;
    static constexpr int32 kKindBass = 4;
    static constexpr int32 kKindAbsolute = 8;

    struct Summary {
        int32 count = 0;
        int32 kind = 0;
        int32 index = kUnset;
        int32 steps = kUnset;
        int32 semitones = kUnset;
        int32 octave = kUnset;
        int32 level = kUnset;
        bool allFromTop = true;
        bool allIgnoreMissing = true;
        bool allLocked = true;
        bool someVelocity = false;
        bool someStrong = false;
        bool someMedium = false;
        bool someWeak = false;
        std::vector<int32> indexesFromRoot;
        std::vector<int32> indexesFromTop;
        std::vector<int32> octaves;
    };

    // Note commands go to the owner; the harmony the owner's editor uses converts kinds (mode 2).
    using CommandSink = std::function<void(uint32 code, NoteInspector& inspector)>;
    using HarmonySource = std::function<void(const Chord** chord, const Scale** scale)>;

    NoteInspector(Context* parent, bool mainEditor);
    ~NoteInspector() override;

    int32 Mode() const { return mMode; }
    void SetChangeCallback(std::function<void()> callback) { mChanged = std::move(callback); }
    // Runs each edit of the notes with the change callback after it; the owner whose notes another thread
    // draws or plays gives one that holds what guards them.
    using EditFrame = std::function<void(const std::function<void()>& edit)>;
    void SetEditFrame(EditFrame frame) { mEditFrame = std::move(frame); }
    void SetCommandSink(CommandSink sink) { mCommands = std::move(sink); }
    void SetHarmonySource(HarmonySource source) { mHarmony = std::move(source); }
    // Mode 1: the owner converts its selected notes to chord (3), scale (0) or bass (4) notes and records
    // the step; the change callback is then not called.
    void SetKindConverter(std::function<void(int32 conversion)> converter) {
        mConvert = std::move(converter);
    }
    // Opens the panel at a point (only called while it is closed).
    void SetOpener(std::function<void(CxPoint)> opener) { mOpener = std::move(opener); }
    // The track whose articulations the notes may take; null: none (the pop-ups show "N/A").
    void SetTrack(Track* track) { mTrack = track; }
    Track* GetTrack() const { return mTrack; }

    // Replaces the notes shown and rebuilds both pages.
    void ShowNotes(const std::vector<NoteRef>& notes);
    void Refresh();
    int32 CountNotes() const { return int32(mNotes.size()); }
    const std::vector<NoteRef>& Notes() const { return mNotes; }
    Summary Summarize() const;

    // Property edits, each on every selected note, then the change callback.
    void SetKind(int32 kind);
    void SetIndex(int32 index, bool fromTop);
    void SetIgnoreMissing(bool on);
    void SetNoteName(int32 pitchClass);
    void SetAbsoluteOctave(int32 octave);
    void SetLocked(bool on);
    void SetStepOffset(int32 steps);
    void SetSemitoneOffset(int32 semitones);
    void SetOctaveOffset(int32 octave);
    // 'stro', 'medi', 'weak' (the slider shows 100, 80, 60 without notifying), or 'velo' with the
    // velocity.
    void SetAccent(uint32 code, int32 velocity);
    // A velocity slider notification: drag positions are not written; any other presses "Velocity:" and
    // writes the value to every note.
    void VelocityChanged(int32 event, float value);
    // A first (or second) articulation menu item's fields; an item without a message does nothing.
    void ChooseArticulation(bool second, const CxMessage* item);
    SliderControl* VelocitySlider() const { return mVelocity; }
    // Weak, Medium, Strong, "Velocity:".
    UIControl* AccentButton(int32 which) const { return mAccent[which]; }
    UIPopupField* QuantizePopup() const { return mQuantizePopup; }

    // Options of the actions page.
    int32 QuantizeOption() const { return mQuantizeOption; }
    void SetQuantizeOption(int32 option);
    int32 StartFactor() const { return mStartFactor; }
    int32 DurationFactor() const { return mDurationFactor; }
    void SetStartFactor(int32 factor);
    void SetDurationFactor(int32 factor);
    bool PreserveStartTimes() const { return mPreserveStarts; }
    void SetPreserveStartTimes(bool on) { mPreserveStarts = on; }
    static const char* QuantizeOptionName(int32 option);
    // The remove button's text for the selection, null without one.
    static const char* RemoveLabel(int32 selected, char* buffer, int32 capacity);

    int32 MessageReceived(CxMessage* message) override;
    // Takes the docked panel out of its window, which is about to close and would otherwise keep it.
    void ReleaseFromWindow();

    UIView* PropertiesPage() const { return mProperties; }
    UIView* ActionsPage() const { return mActions; }

private:
    // One edit of the shown notes and the change callback, inside the owner's edit frame.
    void Edit(const std::function<void()>& edit);
    void Apply(const std::function<void(PhraseNote&)>& change);
    void BuildPropertiesPage();
    void BuildActionsPage();
    UIView* Row(const char* label);
    UIControl* ChoiceButton(UIView* row, const char* label, uint32 code, int32 value, bool pressed,
                            bool highlighted, const char* help);
    UIView* CheckBox(const char* label, bool on, const char* help, std::function<void(bool)> change);
    SliderControl* Slider(const char* label, int32 minimum, int32 maximum, int32 value,
                          std::function<void(int32 event, int32 value)> change);
    UIPopupField* ArticulationPopup(bool second, uint32 currentHash);
    // Every note's level, then the change callback; in the main phrase editor a processed note's level
    // goes to the stored note of the same index too.
    void ApplyLevel(int8 level);

    int32 mMode;
    std::vector<NoteRef> mNotes;
    // Keeps two threads from rebuilding the pages at once while the panel has no window whose view
    // lock would.
    std::recursive_mutex mUnshownLock;
    std::function<void()> mChanged;
    EditFrame mEditFrame;
    CommandSink mCommands;
    HarmonySource mHarmony;
    std::function<void(CxPoint)> mOpener;
    std::function<void(int32)> mConvert;
    Track* mTrack = nullptr;
    SliderControl* mVelocity = nullptr;
    UIControl* mAccent[4] = {};
    UIPopupField* mQuantizePopup = nullptr;
    int32 mQuantizeOption = 0;
    int32 mStartFactor = 1;
    int32 mDurationFactor = 1;
    bool mPreserveStarts = false;
    UIView* mProperties = nullptr;
    UIView* mActions = nullptr;
};
