// The chord selector's buttons as the song editor's pop-ups use them.
#include "App/Shell/Hosting/SongEditorChordButtons.h"

#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/OpenUrl.h"

#include <algorithm>
#include <map>

namespace {

// end drops this registration by its code after its loop, so it goes even if a column with the
// same code exists, which the loop would have spared.
constexpr uint32 kSlashButtonsCode = FourCC("slsh");
// A clicked chord sounds this long unless its press is held longer.
constexpr int64 kClickPreviewLength = 3000000;

} // namespace

namespace SongEditorChordButtons {

// Built on the first call and kept until the program exits. begin registers the address of its
// button list with Settings, so the group has to stay where it is between pop-ups.
ChordButtonGroup& Group() {
    static ChordButtonGroup group;
    return group;
}

// A map keeps its entries in place as others are added, so the list address that beginColumn
// registers for one column stays good while more columns open. Columns are emptied when they end,
// but their entries remain.
std::map<uint32, ChordButtonGroup>& Columns() {
    static std::map<uint32, ChordButtonGroup> columns;
    return columns;
}

ChordButtonSettings& Settings() {
    static ChordButtonSettings settings;
    return settings;
}

// The chord-preview options of the selector's buttons, which the pop-ups' buttons copy as they open.
static uint32 PreviewFlagsInUse() {
    // The selector is asked afresh each time, so a change made there counts at once. Without a
    // selector, the flags last stored in the pop-ups' own settings serve instead.
    if (ChordPalette* palette = ChordPalette::Instance())
        return palette->Settings().PreviewFlags();
    return Settings().PreviewFlags();
}

// The services reach their state through Group, Columns and Settings, so they can be called at any
// later time. The shared group is made ready by begin, filled by create and emptied by end; a
// column goes through beginColumn, createInColumn and endColumn in the same way.
void Install() {
    ChordButtonServices& services = ChordButtonServices::Get();
    // The caller receives the new button as a plain view, while the group keeps a second pointer
    // to it that owns nothing. A button deleted before its group is emptied must therefore go
    // through forget first, or the group would hold a dead pointer.
    services.create = [](const Chord& chord, uint32 style, ChordButtonServices::Click click) -> UIView* {
        auto* button = new UIChordButton(&chord, style);
        button->SetClickCallback([click = std::move(click)](UIChordButton* pressed) { click(pressed); });
        button->SetGroup(&Group());
        Group().buttons.push_back(button);
        return button;
    };
    // Null or a view of another class gives null. The chord is not copied, so the pointer is good
    // no longer than the button is.
    services.chordOf = [](UIView* view) -> const Chord* {
        auto* button = dynamic_cast<UIChordButton*>(view);
        return button != nullptr ? &button->GetChord() : nullptr;
    };
    services.isSelected = [](UIView* view) {
        auto* button = dynamic_cast<UIChordButton*>(view);
        return button != nullptr && button->IsSelected() != 0;
    };
    services.setSelected = [](UIView* view, bool selected) {
        if (auto* button = dynamic_cast<UIChordButton*>(view))
            button->SetSelected(selected ? 1 : 0);
    };
    services.setChord = [](UIView* view, const Chord& chord) {
        if (auto* button = dynamic_cast<UIChordButton*>(view))
            button->SetChord(&chord);
    };
    services.setWeight = [](UIView* view, float weight) {
        if (auto* button = dynamic_cast<UIChordButton*>(view))
            button->SetWeight(weight);
    };
    // The caller need not know which group holds the view: the shared one and every column are
    // searched. The view is compared by address without the cast the other services make, because
    // that cast would fail on a button already partly destroyed.
    services.forget = [](UIView* view) {
        auto forgetIn = [view](ChordButtonGroup& group) {
            std::erase(group.buttons, view);
            if (group.anchor == view)
                group.anchor = nullptr;
        };
        forgetIn(Group());
        for (auto& [code, column] : Columns())
            forgetIn(column);
    };
    // All columns share one settings record with the main group, so the choices copied here apply
    // to every open pop-up button. Unlike begin, this leaves the preview voicing as it was.
    services.beginColumn = [](uint32 code, const Chord& current) {
        ChordButtonSettings& settings = Settings();
        if (ChordPalette* palette = ChordPalette::Instance()) {
            settings.SetColorMode(palette->Settings().ColorMode());
            settings.SetPreviewFlags(palette->Settings().PreviewFlags());
        }
        // The first use of a code creates its column; later uses take up the emptied one again.
        ChordButtonGroup& column = Columns()[code];
        column.Reset(&settings, nullptr, nullptr);
        column.TakeCurrentChord(current);
        settings.RegisterGroup(code, &column.buttons);
    };
    // beginColumn must have run for this code. Otherwise the lookup would quietly make a column
    // that has no settings and is not registered, so colour updates would pass its buttons by.
    services.createInColumn = [](uint32 code, const Chord& chord, uint32 style,
                                 ChordButtonServices::Click click) -> UIView* {
        ChordButtonGroup& column = Columns()[code];
        auto* button = new UIChordButton(&chord, style);
        button->SetClickCallback([click = std::move(click)](UIChordButton* pressed) { click(pressed); });
        button->SetGroup(&column);
        column.buttons.push_back(button);
        return button;
    };
    // The registration goes before the list is emptied. The column is looked up with find, so an
    // unknown code does not create one, and clearing the list deletes no buttons: they belong to
    // their views' owner.
    services.endColumn = [](uint32 code) {
        Settings().UnregisterGroup(code);
        if (auto found = Columns().find(code); found != Columns().end()) {
            found->second.buttons.clear();
            found->second.anchor = nullptr;
        }
    };
    services.begin = [](uint32 code, const Chord& current) {
        // The selector's own settings belong to its window's thread: only its choices are copied.
        ChordButtonSettings& settings = Settings();
        // Without a selector the settings keep the colour mode and preview flags they already
        // have.
        if (ChordPalette* palette = ChordPalette::Instance()) {
            settings.SetColorMode(palette->Settings().ColorMode());
            settings.SetPreviewFlags(palette->Settings().PreviewFlags());
        }
        Group().Reset(&settings, nullptr, nullptr);
        Group().TakeCurrentChord(current);
        Chord voiced = current;
        // Previews start from the voicing of the chord being edited; setPreviewVoicing replaces it
        // while the pop-up is open.
        settings.SetVoicing(voiced.VoicingText());
        settings.RegisterGroup(code, &Group().buttons);
    };
    // The loop walks a copy of the registrations, because UnregisterGroup changes the list it
    // would otherwise be walking.
    services.end = [] {
        ChordButtonSettings& settings = Settings();
        // The larger pop-up's columns, which it opens as this one closes, stay.
        for (const auto& registration : std::vector(settings.Groups()))
            if (!Columns().contains(registration.code))
                settings.UnregisterGroup(registration.code);
        settings.UnregisterGroup(kSlashButtonsCode);
        Group().buttons.clear();
        Group().anchor = nullptr;
    };
    services.selectorShown = [] {
        ChordPalette* palette = ChordPalette::Instance();
        UIWindow* window = palette != nullptr ? palette->Window() : nullptr;
        return window != nullptr && !window->IsHidden();
    };
    // This uses the flags copied when the pop-up opened or changed by its own options, whereas the
    // click services below ask the selector first.
    services.preview = [](const Chord& chord, const Scale* scale) {
        PreviewCounter::PreviewChord(Settings().PreviewFlags(), chord, scale);
    };
    // The circle's clicks: as a chord button's, with the options the selector's buttons preview with.
    services.clickPreview = [](const Chord& chord, const Scale* scale) {
        // The flags are read once, so the preview and the record of it agree even if the selector
        // changes meanwhile. The end is set only when a preview began: a start of 5000000 gives an
        // end of 8000000.
        const uint32 flags = PreviewFlagsInUse();
        if (PreviewCounter::PreviewChord(flags, chord, scale))
            PreviewCounter::SetChordPreviewEnd(PreviewCounter::previewStart.load() + kClickPreviewLength);
        PreviewCounter::lastPreviewFlags.store(flags);
    };
    services.stopPreview = [] { PreviewCounter::StopChordPreview(PreviewFlagsInUse()); };
    services.releasePreview = [] { UIChordButton::EndClickPreview(PreviewFlagsInUse()); };
    services.openUrl = [](const std::string& url) { OpenUrl(url); };
    services.voicingEditor = [](const Chord& chord, const Scale* scale,
                                std::function<void(const CxString& voicing)> changed) -> UIView* {
        return ShowVoicingInversionDialog(true, &chord, scale, nullptr, std::move(changed));
    };
    services.setPreviewVoicing = [](const CxString& voicing) { Settings().SetVoicing(voicing); };
    services.createOptions = [](uint32 sections) -> UIView* {
        auto* options = new ChordButtonOptions(sections);
        options->SetName("options");
        options->SetSettings(&Settings());
        // The callback is stored in the view it captures, so the pointer lives as long as the
        // callback can be called.
        options->onChoice = [options](uint32 code) {
            // The pop-up's buttons change at once, under the view lock their window paints them with.
            UIWindow* window = options->Window();
            // The order of the tests matters: Apply always runs, and the lock is tried last, so it
            // is held exactly when the block that releases it is entered.
            if (ChordButtonOptions::Apply(Settings(), code) && window != nullptr && window->LockViews()) {
                Settings().UpdateAllColors();
                options->ShowLegend(Settings().ColorMode());
                window->UnlockViews();
            }
            options->RefreshMarks();
            // The selector keeps the choice, for its own buttons and the pop-ups opened later, on its
            // window's thread.
            ChordPalette* palette = ChordPalette::Instance();
            if (UIWindow* selector = palette != nullptr ? palette->Window() : nullptr) {
                CxMessage choice(ChordPalette::kOption);
                choice.AddInt32("code", int32(code));
                selector->PostMessage(&choice);
            }
        };
        return options;
    };
    services.openSelector = [](SongFragment* section, CxPoint screen) {
        if (ChordPalette* palette = ChordPalette::Instance())
            palette->Open(section, true, screen);
    };
}

} // namespace SongEditorChordButtons
