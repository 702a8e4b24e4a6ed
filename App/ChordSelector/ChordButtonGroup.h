#pragma once
// ChordButtonGroup: the chord buttons of one panel, in display order, with what their clicks change (the
// anchor, the current chord) and what their colours compare with (scale, rules). The owner creates,
// fills and empties it; buttons only point to it, and the buttons list holds no ownership (the views own
// the buttons).

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <vector>

class ChordButtonSettings;
class Context;
class UIView;
class UIWindow;
class ChordProgression;
class ChordProgressionRule;
class Scale;
class UIChordButton;

struct ChordButtonGroup {
    ChordButtonSettings* settings = nullptr;
    std::vector<UIChordButton*> buttons;
    // The most recently clicked button that is selected; null when none is.
    UIChordButton* anchor = nullptr;
    // Called with the button's index in buttons, or -1 for the selected ones.
    std::function<void(int32 index)> onDelete;
    // Called after the chord length menu changed the lengths of the group's chords.
    std::function<void()> onLengthsChanged;
    // The owner's services: the input panel over a window (title, buttons 1 "OK" | 2 "Cancel", the
    // content it takes, the point, the callback with the button pressed; it returns the panel, which
    // takes 'butt' with "which" as a press, or null), and how it tells the user of a fault.
    using UserInput =
        std::function<Context*(UIWindow* host, const char* title, int32 buttons, UIView* content,
                               CxPoint point, std::function<void(int32 which)> callback)>;
    UserInput userInput;
    std::function<void(const char* text)> alert;
    // What the common-notes colour compares with: the owner's chord, or the group's copy of the chord
    // clicked last (a copy, so that it outlives the buttons of a rebuilt grid).
    Chord* currentChord = nullptr;
    Chord clickedChord;
    Scale* scale = nullptr;
    ChordProgressionRule* rules = nullptr;

    // Forgets the buttons (their views have gone or are going) and points the group at its context.
    void Reset(ChordButtonSettings* newSettings, Chord* chord, Scale* newScale) {
        buttons.clear();
        anchor = nullptr;
        settings = newSettings;
        currentChord = chord;
        scale = newScale;
    }
    void TakeCurrentChord(const Chord& chord) {
        clickedChord = chord;
        currentChord = &clickedChord;
    }
    int32 IndexOf(const UIChordButton* button) const {
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] == button)
                return int32(i);
        }
        return -1;
    }
    // The progression becomes the buttons' chords in list order.
    void FillProgression(ChordProgression& progression) const;
};
