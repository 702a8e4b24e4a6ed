#pragma once
// ChordButtonOptions: the "Options" field beside a grid of chord buttons. Its menu edits a
// ChordButtonSettings record: the colour mode, the preview source and content, root-position previews,
// MIDI input and the double-click name entry; the sections given choose which of these it offers.
//
// The menu runs on the mouse worker. An owner whose settings belong to another thread sets onChoice and
// applies the code there (Apply); without one the field applies it at once.

#include "Duolith/Widgets/UIPopupField.h"

#include <functional>
#include <vector>

class ChordButtonSettings;
class UILayer;

class ChordButtonOptions : public UIPopupField {
public:
    // Sections.
    static constexpr uint32 kColors = 0x1;
    static constexpr uint32 kCommonNotes = 0x2;
    static constexpr uint32 kSuggestion = 0x4;
    static constexpr uint32 kPreview = 0x8;
    static constexpr uint32 kMidiIn = 0x10;
    static constexpr uint32 kNameEntry = 0x20;

    // A legend stays this long on the window's clock unless a click closes it first.
    static constexpr uint64 kLegendHold = 5000000;

    struct LegendRow {
        uint32 swatch; // 0: a closing line without a swatch
        const char* text;
    };

    explicit ChordButtonOptions(uint32 sections);

    // "Chord ", the offered parts joined by "/", " options.".
    static CxString HelpFor(uint32 sections);
    // The legend of a colour mode: empty for mode 0 and unknown modes.
    static std::vector<LegendRow> LegendRows(int32 mode);
    // Opens the mode's legend below the field; its window closes it after kLegendHold. Call with the
    // window's views lockable from this thread.
    UILayer* ShowLegend(int32 mode);

    // Binds the record (enabling the field) and sets the check marks.
    void SetSettings(ChordButtonSettings* settings);
    void RefreshMarks();
    // The settings after the item of that code; true when the colour mode changed (the owner recolours).
    static bool Apply(ChordButtonSettings& settings, uint32 code);
    uint32 Sections() const { return mSections; }

    std::function<void(uint32 code)> onChoice;

private:
    void OnMenuItem(UIMenuItem* item);

    ChordButtonSettings* mSettings = nullptr;
    uint32 mSections = 0;
};
