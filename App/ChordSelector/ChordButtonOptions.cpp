#include "App/ChordSelector/ChordButtonOptions.h"

#include "App/ChordSelector/ChordButtonSettings.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

struct Item {
    uint32 section;
    bool separatorBefore;
    const char* label;
    uint32 code;
};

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

constexpr uint32 kSources[] = {FourCC("pOff"), FourCC("pPre"), FourCC("pAct")};
constexpr uint32 kContents[] = {FourCC("pCho"), FourCC("pChB"), FourCC("pPhr"), FourCC("pSel"),
                                FourCC("pBro")};

// 'col0'..'col5' give the colour mode by their last character.
int32 ColorModeOf(uint32 code) {
    return (code & 0xFFFFFF00u) == (FourCC("col0") & 0xFFFFFF00u) ? int32(code & 0xFF) - '0' : -1;
}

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
    SetHelpText(kHelp);
    UIMenu* menu = Menu();
    for (const Item& item : kItems) {
        if ((sections & item.section) == 0)
            continue;
        if (item.separatorBefore && menu->CountItems() > 0)
            menu->AddSeparator();
        menu->AddItem(new UIMenuItem(item.label, item.code, 0, 0));
    }
    SetEnabled(false);
    openingFunction = [this](UIMenu*) { RefreshMarks(); };
    selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) { OnMenuItem(item); };
}

void ChordButtonOptions::SetSettings(ChordButtonSettings* settings) {
    mSettings = settings;
    RefreshMarks();
}

void ChordButtonOptions::RefreshMarks() {
    SetEnabled(mSettings != nullptr);
    if (mSettings == nullptr)
        return;
    for (const Item& item : kItems) {
        if (UIMenuItem* entry = Menu()->FindItemByWhat(item.code))
            entry->SetMarked(Marked(*mSettings, item.code));
    }
}

bool ChordButtonOptions::Apply(ChordButtonSettings& settings, uint32 code) {
    const int32 mode = ColorModeOf(code);
    if (mode >= 0 && mode <= ChordButtonSettings::kColorDistance) {
        settings.SetColorMode(mode);
        return true;
    }
    uint32 flags = settings.PreviewFlags();
    for (uint32 i = 0; i < 3; ++i) {
        if (code == kSources[i])
            settings.SetPreviewFlags((flags & ~ChordButtonSettings::kPreviewSourceMask) | i);
    }
    for (uint32 i = 0; i < 5; ++i) {
        if (code == kContents[i])
            settings.SetPreviewFlags((flags & ~ChordButtonSettings::kPreviewWhatMask) | (4u << i));
    }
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
    if (onChoice) {
        onChoice(code);
        return;
    }
    if (Apply(*mSettings, code)) {
        UIWindow* window = Window();
        if (window != nullptr && window->LockViews()) {
            mSettings->UpdateAllColors();
            window->UnlockViews();
        }
    }
    RefreshMarks();
}
