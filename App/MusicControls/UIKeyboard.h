#pragma once
// UIKeyboard: a small piano keyboard showing a range of MIDI notes as white and black keys. It highlights
// keys, marks a root and a bass key in colours of their own, can colour and label keys by chord degree or
// note name, and can let the user toggle keys. Owners write labelMode, keyDegrees and the two actions
// directly. Notes outside 0..127 are refused by every setter; heights below 4 (keys without width) are
// refused.

#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class Chord;
class CxFont;
class CxMessage;
class CxTextLayout;
class Scale;

class UIKeyboard : public UIView {
public:
    using Action = std::function<void(UIKeyboard*)>;

    static constexpr int32 kNoteCount = 128;
    static constexpr uint8 kNoKey = 255;
    static constexpr int32 kMinHeight = 4;
    // Label modes.
    static constexpr int32 kLabelNone = 0;
    static constexpr int32 kLabelOctaves = 1;
    static constexpr int32 kLabelDegrees = 3;
    static constexpr int32 kLabelNoteNames = 4;
    static constexpr const char* kTwoNotesText = "Please select at least 2 notes!";

    // The message is copied (none for null); it is posted to the keyboard's target after every toggle.
    UIKeyboard(int32 firstNote, int32 lastNote, int32 height, bool clickable, const CxMessage* message);
    ~UIKeyboard() override;

    void SetHeight(int32 newHeight);
    // The last note is at least 11.
    void SetRange(int32 first, int32 last);
    void EnableRangeMenu(int32 lowestShift, int32 highestShift);
    void ShowOctaveRow() { octaveRow = true; }
    void RequireTwoNotes() { twoNoteRule = true; }

    void SetKey(int32 note, bool on);
    void ClearKeys();
    void SetKeyStates(const uint8 (&states)[kNoteCount]);
    // Bit i (0..11) is the key first + i.
    void SetKeyMask(uint16 mask);
    uint32 GetKeyMask() const;
    int32 CountKeys() const;
    bool IsKeyOn(int32 note) const { return note >= 0 && note < kNoteCount && keyStates[note] != 0; }
    // Appended in ascending note order.
    void GetSelectedNotes(std::vector<uint8>& out) const;
    void GetKeyDegrees(std::vector<uint8>& out) const;
    void SetKeysFromScale(const Scale& scale);
    void SetKeysFromChord(const Chord& chord);
    void SetRootKey(uint8 note, bool on);
    void SetBassKey(uint8 note, bool on);
    void ClearPitchClass(int32 note);
    void SetKeyDegree(int32 note, uint8 degree, bool allOctaves);

    int32 FirstNote() const { return firstNote; }
    int32 LastNote() const { return lastNote; }
    int32 Height() const { return height; }
    int32 WhiteKeyWidth() const { return whiteWidth; }
    int32 BlackKeyWidth() const { return blackWidth; }
    int32 BlackKeyZone() const { return blackZone; }
    uint8 RootKey() const { return rootKey; }
    uint8 BassKey() const { return bassKey; }
    uint32 DegreeColor(int32 degree) const { return degree >= 0 && degree < 14 ? degreeColors[degree] : 0; }
    // The key under a point in window coordinates; -1 when none.
    int32 KeyAt(CxPoint point) const;
    // The colour a white key gets drawn in (the view's state, label mode and options applied).
    uint32 WhiteKeyColor(int32 note) const;
    // The font of the key labels, made by the first draw that shows one; null before.
    CxFont* KeyLabelFont() const;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void UpdatePreferredSize() override;

    uint8 keyDegrees[kNoteCount] = {};
    int32 labelMode = kLabelNone;
    Action onToggle;
    Action onClick;

private:
    void DeriveSizes();
    void FitWidth();
    uint32 BlackKeyBase(int32 note) const;
    void DrawLabel(CxBufferWindow& target, int32 note, int32 left, int32 width, int32 bottom, bool on);
    CxTextLayout* KeyLabel();
    void RunRangeMenu(CxPoint point);
    void ToggleAt(CxPoint point);

    uint8 keyStates[kNoteCount] = {};
    uint32 degreeColors[14] = {};
    uint8 rootKey = kNoKey;
    uint8 bassKey = kNoKey;
    int32 whiteWidth = 0;
    int32 blackWidth = 0;
    int32 blackZone = 0;
    uint32 whiteOn = 0xF10000;
    uint32 blackOn = 0xF10260;
    uint32 rootWhite = 0xF10BF0;
    uint32 rootBlack = 0xF10BF0;
    uint32 bassWhite = 0xF10BB0;
    uint32 bassBlack = 0xF10BB0;
    int32 firstNote = 0;
    int32 lastNote = 11;
    int32 height = 20;
    bool clickable = false;
    bool rangeMenu = false;
    bool octaveRow = false;
    bool twoNoteRule = false;
    int32 rangeBase[4] = {48, 96, -1, 1};
    std::unique_ptr<CxMessage> message;
    std::unique_ptr<CxTextLayout> keyLabel;
    std::unique_ptr<CxTextLayout> octaveLabel;
};
