/*
 * Fills a popup menu from one table of entries, marks those that match the bound
 * ChordButtonSettings, and writes a chosen entry back to them. The constructor's section mask
 * decides which entries exist, and the four-character code of an entry links its menu item, its
 * mark and its effect. A choice goes through OnMenuItem to Apply, unless onChoice is set and takes
 * it instead. A new colour mode also recolours the buttons and shows a timed legend. The field
 * stays disabled until SetSettings gives it settings.
 */
#include "App/ChordSelector/ChordButtonOptions.h"

#include "App/ChordSelector/ChordButtonSettings.h"
#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace {

// One menu entry. The section is tested as a bit against the constructor's mask, and the code must
// be unique because items are looked up by it.
struct Item {
    uint32 section;
    bool separatorBefore;
    const char* label;
    uint32 code;
};

// Table order is menu order only. 'col5' stands before 'col3', so a colour mode must be read from
// the code and not from the position.
constexpr Item kItems[] = {
    {ChordButtonOptions::kColors, false, "Color: None", FourCC("col0")},
    {ChordButtonOptions::kColors, false, "Color: By Consonance", FourCC("col1")},
    {ChordButtonOptions::kColors, false, "Color: By Tonality", FourCC("col2")},
    {ChordButtonOptions::kColors, false, "Color: By Distance From Tonal Center", FourCC("col5")},
    {ChordButtonOptions::kCommonNotes, false, "Color: By Common Notes", FourCC("col3")},
    {ChordButtonOptions::kSuggestion, false, "Color: By Chord Suggestion", FourCC("col4")},
    {ChordButtonOptions::kPreview, true, "Preview Off", FourCC("pOff")},
    {ChordButtonOptions::kPreview, false, "Preview Using Chord Preview Instrument", FourCC("pPre")},
    {ChordButtonOptions::kPreview, false, "Preview Using Active Track Instrument", FourCC("pAct")},
    {ChordButtonOptions::kPreview, true, "Preview: Chord", FourCC("pCho")},
    {ChordButtonOptions::kPreview, false, "Preview: Chord+Bass", FourCC("pChB")},
    {ChordButtonOptions::kPreview, false, "Preview: Phrase In Phrase Editor", FourCC("pPhr")},
    {ChordButtonOptions::kPreview, false, "Preview: Selected Phrase In Composition", FourCC("pSel")},
    {ChordButtonOptions::kPreview, false, "Preview: Phrase Browser Selection", FourCC("pBro")},
    {ChordButtonOptions::kPreview, true, "Preview: Play Root Position", FourCC("pRoo")},
    {ChordButtonOptions::kMidiIn, true, "Enable MIDI In", FourCC("midi")},
    {ChordButtonOptions::kNameEntry, true, "Allow Entering Chord Name By Double-click", FourCC("allw")},
};

// The position is the stored source value: 'pOff' is 0, 'pPre' 1 and 'pAct' 2. Reordering would
// change what existing flags mean.
constexpr uint32 kSources[] = {FourCC("pOff"), FourCC("pPre"), FourCC("pAct")};
// The position i selects the bit 4 << i: 'pCho' is 4, 'pChB' 8, 'pPhr' 16, 'pSel' 32 and 'pBro'
// 64. Here too the order must stay.
constexpr uint32 kContents[] = {FourCC("pCho"), FourCC("pChB"), FourCC("pPhr"), FourCC("pSel"),
                                FourCC("pBro")};

// 'col0'..'col5' give the colour mode by their last character.
int32 ColorModeOf(uint32 code) {
    // The upper three bytes must match "col"; 'col5' then gives '5' - '0' = 5. A code such as
    // 'midi' gives -1.
    return (code & 0xFFFFFF00u) == (FourCC("col0") & 0xFFFFFF00u) ? int32(code & 0xFF) - '0' : -1;
}

// Tells whether a code's entry matches the settings. The source is compared as a number and the
// content as a single bit, so at most one entry of each group is marked; the last three are
// independent switches.
bool Marked(const ChordButtonSettings& settings, uint32 code) {
    const int32 mode = ColorModeOf(code);
    if (mode >= 0)
        return settings.ColorMode() == mode;
    const uint32 flags = settings.PreviewFlags();
    for (uint32 i = 0; i < 3; ++i) {
        if (code == kSources[i])
            return (flags & ChordButtonSettings::kPreviewSourceMask) == i;
    }
    for (uint32 i = 0; i < 5; ++i) {
        if (code == kContents[i])
            return (flags & ChordButtonSettings::kPreviewWhatMask) == (4u << i);
    }
    if (code == FourCC("pRoo"))
        return (flags & ChordButtonSettings::kPreviewRootPosition) != 0;
    if (code == FourCC("midi"))
        return settings.MidiInEnabled();
    if (code == FourCC("allw"))
        return settings.NameEntryAllowed();
    return false;
}

} // namespace

ChordButtonOptions::ChordButtonOptions(uint32 sections)
    : UIPopupField(nullptr, 0, nullptr), mSections(sections) {
    SetLabel("Options");
    SetHelpText(HelpFor(sections).Text());
    UIMenu* menu = Menu();
    for (const Item& item : kItems) {
        if ((sections & item.section) == 0)
            continue;
        // The count check keeps a separator off the top of the menu when the sections before it
        // were left out.
        if (item.separatorBefore && menu->CountItems() > 0)
            menu->AddSeparator();
        menu->AddItem(new UIMenuItem(item.label, item.code, 0, 0));
    }
    SetEnabled(false);
    // Marks are worked out again at each opening, so settings changed elsewhere since the last one
    // show correctly.
    openingFunction = [this](UIMenu*) { RefreshMarks(); };
    selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) { OnMenuItem(item); };
}

// Joins the words of the sections present: colours and preview give "Chord display/preview
// options.", and no sections give "Chord options.". Sections without a word here, such as name
// entry, add nothing.
CxString ChordButtonOptions::HelpFor(uint32 sections) {
    std::string text = "Chord ";
    const auto part = [&text](const char* name) {
        // The text ends in a space only before the first part, so the slash goes between parts and
        // never in front of them.
        if (text.back() != ' ')
            text += '/';
        text += name;
    };
    if (sections & kColors)
        part("display");
    if (sections & kPreview)
        part("preview");
    if (sections & kMidiIn)
        part("MIDI input");
    if (text.back() != ' ')
        text += ' ';
    text += "options.";
    return CxString(text.c_str());
}

// A row with swatch 0 is text without a coloured dot. A mode without a legend gives no rows, which
// ShowLegend takes as nothing to show.
std::vector<ChordButtonOptions::LegendRow> ChordButtonOptions::LegendRows(int32 mode) {
    static constexpr const char* kGradient = "(Continuous color gradient)";
    switch (mode) {
    case ChordButtonSettings::kColorConsonance:
        return {{0xFF5BEF71, ": Consonant"},
                {0xFFFFE800, ": Less Consonant"},
                {0xFFFF0000, ": Dissonant"},
                {0, kGradient}};
    case ChordButtonSettings::kColorTonality:
        // The colours come from a sample chord of each quality, so the legend follows whatever
        // TonalityColor returns.
        return {{Chord::ChordFromText("I").TonalityColor(), ": Major quality"},
                {Chord::ChordFromText("Im").TonalityColor(), ": Minor quality"},
                {Chord::ChordFromText("Idim").TonalityColor(), ": Diminished quality"},
                {Chord::ChordFromText("Iaug").TonalityColor(), ": Augmented quality"},
                {Chord::ChordFromText("Isus2").TonalityColor(), ": Suspended quality"},
                {0, "(Colors are mixed)"}};
    case ChordButtonSettings::kColorCommonNotes:
        return {{0xFF64E400, ": Includes current chord notes"},
                {0xFF64E8FF, ": Contains some chord notes but also non-chord notes"},
                {0xFF6464FF, ": Contains only non-chord notes"},
                {0, kGradient}};
    case ChordButtonSettings::kColorSuggestion:
        return {{0xFFFFFFFF, ": Not suggested (outside of chord rules)"},
                {0xFFA0F0A0, ": Weak suggestion (unusual or small probability)"},
                {0xFF00D000, ": Strong suggestion (usual or high probability)"},
                {0, kGradient}};
    case ChordButtonSettings::kColorDistance:
        return {{0xFF5BEF71, ": Close to tonal center"},
                {0xFFFFE800, ": Farther from tonal center"},
                {0xFFFF0000, ": Very far from tonal center"},
                {0, kGradient}};
    default:
        return {};
    }
}

// Returns null when there is no window, no legend for the mode, or the panel could not be opened.
UILayer* ChordButtonOptions::ShowLegend(int32 mode) {
    UIWindow* window = Window();
    const std::vector<LegendRow> rows = LegendRows(mode);
    if (window == nullptr || rows.empty())
        return nullptr;
    constexpr uint32 kTextRole = 0x00F30000;
    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    for (const LegendRow& row : rows) {
        if (row.swatch == 0) {
            content->AddChild(new UITextView(row.text, nullptr, kTextRole, false));
            continue;
        }
        auto* line = new UIView(UIView::kKindRow, nullptr, 0, 0);
        line->AddChildren(new UITextView("\u2B24", nullptr, row.swatch, false),
                          new UITextView(row.text, nullptr, kTextRole, false));
        content->AddChild(line);
    }
    // The panel is placed at the middle of the field's lower edge: a frame from 100 to 180 with
    // its bottom at 40 gives the point (140, 40).
    const CxRect f = Frame();
    UILayer* layer = window->OpenPopupPanel(CxPoint((f.left + f.right) * 0.5f, f.bottom), 1, CxString(""),
                                            content, 0xF00130, nullptr);
    if (layer == nullptr)
        return nullptr;
    // The window's own deadline closes it: a layer a click closed meanwhile takes its deadline with it,
    // so a later layer at the same address is never closed by this one.
    const CxRect none;
    // The deadline is an absolute time, the present clock value plus the hold.
    const uint64 due = uint64(SystemTime()) + kLegendHold;
    if (window->AnimateView(layer, due, 1, false, 0, 0, false, false, none, none, true, true, false) ==
        nullptr)
        window->RemoveLayer(layer, true);
    return layer;
}

// The settings are kept by pointer, so they must outlive the binding; null unbinds them and
// disables the field.
void ChordButtonOptions::SetSettings(ChordButtonSettings* settings) {
    mSettings = settings;
    RefreshMarks();
}

void ChordButtonOptions::RefreshMarks() {
    SetEnabled(mSettings != nullptr);
    if (mSettings == nullptr)
        return;
    for (const Item& item : kItems) {
        // Entries whose section was left out are not in the menu, so the lookup may find nothing.
        if (UIMenuItem* entry = Menu()->FindItemByWhat(item.code))
            entry->SetMarked(Marked(*mSettings, item.code));
    }
}

// True only for a colour mode, which tells the caller that buttons need new colours; preview, MIDI
// and name entry changes are written too but return false.
bool ChordButtonOptions::Apply(ChordButtonSettings& settings, uint32 code) {
    const int32 mode = ColorModeOf(code);
    // The upper bound keeps a code like 'col9' from being stored as a mode.
    if (mode >= 0 && mode <= ChordButtonSettings::kColorDistance) {
        settings.SetColorMode(mode);
        return true;
    }
    // Read once before the changes; a code matches at most one entry of the two tables, so no
    // later write undoes an earlier one. Only the chosen group's bits are replaced: with flags 9
    // (source 1, content 8), 'pAct' gives 10 and 'pPhr' gives 17.
    uint32 flags = settings.PreviewFlags();
    for (uint32 i = 0; i < 3; ++i) {
        if (code == kSources[i])
            settings.SetPreviewFlags((flags & ~ChordButtonSettings::kPreviewSourceMask) | i);
    }
    for (uint32 i = 0; i < 5; ++i) {
        if (code == kContents[i])
            settings.SetPreviewFlags((flags & ~ChordButtonSettings::kPreviewWhatMask) | (4u << i));
    }
    // The remaining three are toggles: choosing the same entry again restores the former state.
    if (code == FourCC("pRoo"))
        settings.SetPreviewFlags(flags ^ ChordButtonSettings::kPreviewRootPosition);
    else if (code == FourCC("midi"))
        settings.SetMidiIn(settings.MidiInEnabled() ? 0 : 1);
    else if (code == FourCC("allw"))
        settings.SetNameEntry(settings.NameEntryAllowed() ? 0 : 1);
    return false;
}

void ChordButtonOptions::OnMenuItem(UIMenuItem* item) {
    if (item == nullptr || item->Message() == nullptr || mSettings == nullptr)
        return;
    const uint32 code = item->Message()->what;
    // With onChoice set, the owner does all the work: the settings are not written here and the
    // marks wait for the next opening.
    if (onChoice) {
        onChoice(code);
        return;
    }
    if (Apply(*mSettings, code)) {
        UIWindow* window = Window();
        // The mode is already stored by now. If the lock is refused, only the recolouring and the
        // legend are left out.
        if (window != nullptr && window->LockViews()) {
            mSettings->UpdateAllColors();
            ShowLegend(mSettings->ColorMode());
            window->UnlockViews();
        }
    }
    // Runs for every code handled here, so toggles and preview choices update their marks as well.
    RefreshMarks();
}
