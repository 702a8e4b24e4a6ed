#pragma once
// ChordButtonSettings: the chord-button choices one owner's button groups share (colour mode, preview
// flags, name entry by double-click, MIDI input) with the voicing previews apply, and the registry of the
// owner's button groups by four-character code, so that a colour or current-chord change reaches every
// button at once. Stored as the 'ChSt' record; the registry and the voicing are not stored.
//
// Used on the thread that owns the buttons' window (its looper); no lock.

#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class Chord;
class CxBuffer;
class UIChordButton;

class ChordButtonSettings : public Object {
public:
    static constexpr uint32 kTag = FourCC("ChSt");
    static constexpr int32 kVersion = 1;

    // Colour modes.
    static constexpr int32 kColorNone = 0;
    static constexpr int32 kColorConsonance = 1;
    static constexpr int32 kColorTonality = 2;
    static constexpr int32 kColorCommonNotes = 3;
    static constexpr int32 kColorSuggestion = 4;
    static constexpr int32 kColorDistance = 5;

    // Preview flags: the source (bits 0-1) and what is previewed (bits 2-6).
    static constexpr uint32 kPreviewSourceMask = 0x3;
    static constexpr uint32 kPreviewChordInstrument = 0x1;
    static constexpr uint32 kPreviewTrackInstrument = 0x2;
    static constexpr uint32 kPreviewWhatMask = 0x7C;
    static constexpr uint32 kPreviewChord = 0x4;
    static constexpr uint32 kPreviewChordAndBass = 0x8;
    static constexpr uint32 kPreviewBrowserPhrase = 0x40;
    static constexpr uint32 kPreviewRootPosition = 0x8000;

    struct Registration {
        uint32 code = 0;
        std::vector<UIChordButton*>* buttons = nullptr;
    };

    ChordButtonSettings() = default;
    ChordButtonSettings(int32 colorMode, uint32 previewFlags, int32 nameEntry, int32 midiS, int32 reserved,
                        int32 midiIn);
    ~ChordButtonSettings() override = default;

    // The six values as 32-bit words after the tag and version, each through its bound value when set.
    virtual void Write(CxBuffer& buffer) const;
    // 0, or -1 (nothing stored, the offset past what was read) for another tag or version or a record
    // cut short.
    virtual int32 Read(CxBuffer& buffer);
    // The preference store keeps the record in its 'ChSt' form.
    void Flatten(CxBuffer& target) const override { Write(target); }
    int32 Unflatten(CxBuffer& source) override { return Read(source); }

    // Accessors that honour the bound values.
    int32 ColorMode() const { return Value(0); }
    void SetColorMode(int32 mode) { SetValue(0, mode); }
    uint32 PreviewFlags() const { return uint32(Value(1)); }
    void SetPreviewFlags(uint32 flags) { SetValue(1, int32(flags)); }
    bool NameEntryAllowed() const { return Value(2) != 0; }
    void SetNameEntry(int32 value) { SetValue(2, value); }
    int32 MidiFlagS() const { return Value(3); }
    void SetMidiFlagS(int32 value) { SetValue(3, value); }
    bool MidiInEnabled() const { return Value(5) != 0; }
    void SetMidiIn(int32 value) { SetValue(5, value); }
    // Points value index (0 colour mode .. 5 MIDI in) at outside storage; null goes back to the field.
    void Bind(int32 index, int32* value);

    // A preview needs a source and something to play: bit 0 when neither source bit is set, bit 3 when
    // none of bits 2 to 6 is.
    void SanitisePreviewFlags();

    void SetVoicing(const CxString& text) { voicing = text; }
    const CxString& Voicing() const { return voicing; }

    // Replaces the list of the first entry with the code, or appends one.
    void RegisterGroup(uint32 code, std::vector<UIChordButton*>* buttons);
    void UnregisterGroup(uint32 code);
    const std::vector<Registration>& Groups() const { return mGroups; }
    // Every registered button recomputes its colour; every grouped button's group takes a copy of the chord
    // as its current chord.
    void UpdateAllColors();
    void SetCurrentChord(const Chord& chord);

    int32 colorMode = kColorTonality;
    uint32 previewFlags = kPreviewChordInstrument | kPreviewChordAndBass;
    int32 nameEntryByDoubleClick = 1;
    int32 midiFlagS = 0;
    int32 reserved = 1;
    int32 midiIn = 1;

private:
    int32 Value(int32 index) const;
    void SetValue(int32 index, int32 value);
    int32* Field(int32 index);

    int32* mBound[6] = {};
    CxString voicing;
    std::vector<Registration> mGroups;
};
