#pragma once
// The chord buttons of the song editor's pop-ups belong to the chord selector; the main window lends
// them through these services, so that the song editor never reaches into the selector's classes.
// Everything here runs on the thread that handles the editor window's presses, with its view lock held.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>

class Chord;
class CxString;
class Scale;
class SongFragment;
class UIView;

struct ChordButtonServices {
    using Click = std::function<void(UIView* button)>;

    // A new button showing the chord (the selector's button style bits), joined to the pop-up's group so
    // that it is coloured with it; the click runs after a primary press.
    std::function<UIView*(const Chord& chord, uint32 style, Click click)> create;
    // The chord a button shows; null for a view that is no such button.
    std::function<const Chord*(UIView* button)> chordOf;
    std::function<bool(UIView* button)> isSelected;
    std::function<void(UIView* button, bool selected)> setSelected;
    std::function<void(UIView* button, const Chord& chord)> setChord;
    // The weight a button with the weight indicator style shows (a rule's weight, a suggestion's score).
    std::function<void(UIView* button, float weight)> setWeight;
    // A button about to leave the pop-up: the group forgets it.
    std::function<void(UIView* button)> forget;
    // A pop-up opens for a chord (the group's current chord, the previews' voicing) and registers its
    // buttons under the code; end removes every registration and forgets every button.
    std::function<void(uint32 code, const Chord& current)> begin;
    std::function<void()> end;
    // The columns of the larger chord suggestions: each a group of its own (its current chord, its
    // colours) registered under its code; endColumn removes the registration and forgets its buttons.
    std::function<void(uint32 code, const Chord& current)> beginColumn;
    std::function<UIView*(uint32 code, const Chord& chord, uint32 style, Click click)> createInColumn;
    std::function<void(uint32 code)> endColumn;
    // Whether the chord selector's window is shown; opening it for a section at a screen point.
    std::function<bool()> selectorShown;
    std::function<void(SongFragment* section, CxPoint screen)> openSelector;
    // Sounds the chord as the pop-up's buttons would (nothing while playing or with previews off).
    std::function<void(const Chord& chord, const Scale* scale)> preview;
    // Opens a web address in the user's browser (the church modes panel's link).
    std::function<void(const std::string& url)> openUrl;
    // The embedded voicing and inversion editor for the chord and scale; each voicing chosen in it is
    // reported as its text.
    std::function<UIView*(const Chord& chord, const Scale* scale,
                          std::function<void(const CxString& voicing)> changed)>
        voicingEditor;
    // The voicing the pop-up's previews play.
    std::function<void(const CxString& voicing)> setPreviewVoicing;
    // A clicked chord's preview with the chord-preview options, sounding for three seconds; silencing it;
    // and the release rule (a short click lets it sound on, a longer press ends it).
    std::function<void(const Chord& chord, const Scale* scale)> clickPreview;
    std::function<void()> stopPreview;
    std::function<void()> releasePreview;
    // The chord-button options field (its sections as the selector's options field takes them), bound to
    // the settings the pop-ups' buttons share; null without a selector.
    std::function<UIView*(uint32 sections)> createOptions;

    bool Available() const { return create && chordOf && forget; }
    static ChordButtonServices& Get();
};
