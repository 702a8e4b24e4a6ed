// The real program: the track page opened for a track, "Add MIDI Track" clicked, a SoundFont preset chosen
// in the page's picker, the name typed, "Transpose" moved, the kind, the channel and a volume lane (which
// the synthesiser gets) set; the saved file holds it all and undo takes the last step back.
#include "App/Browsers/UIRhythmSelector.h"
#include "App/Inspectors/StructureInspector.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/SliderControl.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/HistorySteps.h"
#include "support/PaintingThread.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/TextInput.h"
#include "support/TrackPageDriving.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using viewsearch::Centre;
using viewsearch::FindIn;
using viewsearch::Labelled;

// Reads the composition as the window does: under its lock (the page's thread writes it under that lock).
template <typename Read> auto UnderSong(Read read) {
    Song* song = GetSong(VARNEditor::Instance());
    CxLockGuard hold(song->GetLock());
    return read();
}

// The composition in force, read under its lock: an undo may put a new one in between a look-up and the lock.
Track* TrackAt(int32 index) {
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    if (song == nullptr)
        return nullptr;
    Track* track = song->TrackAt(index);
    VARNEditor::UnlockSong(song);
    return track;
}

bool ShowTab(UIWindow* window, TrackInspector* page, const char* label) {
    for (int32 i = 0; i < page->CountTabs(); ++i) {
        if (std::string(page->TabAt(i)->Label()) != label)
            continue;
        if (!window->LockViews())
            return false;
        const CxPoint tab = Centre(page->TabAt(i));
        window->UnlockViews();
        return UIDriver::Click(window, tab) &&
               UIDriver::WaitUntil([&] { return page->CurrentPage() == i; }) && UIDriver::WaitIdle(window);
    }
    return false;
}

// The slider of the "Transpose" variation's first parameter in the page's variation list.
UIView* FindTransposeSlider(TrackInspector* page) {
    UIListView* list = page->VariationList();
    for (int32 i = 0; i + 1 < list->CountItems(); ++i) {
        auto* variation = static_cast<GeneratorDescriptor*>(list->ItemAt(i)->Data());
        if (variation == nullptr || std::string(variation->GetName()) != "Transpose")
            continue;
        UIView* panel = list->ItemAt(i + 1)->ContentView();
        return panel != nullptr ? panel->FindChild("uisc") : nullptr;
    }
    return nullptr;
}

// Pressed on the popup's face (its left end: the row may give the field more room than its face takes),
// the menu opens and holds the press until the item of that path is chosen. A press the page's relayout
// overtook opens nothing: it is made again, after settle, where the field then is.
bool ChooseFromPopup(UIWindow* window, const std::function<UIView*()>& field, const char* path,
                     const std::function<bool()>& settle) {
    NativeWindowHeadless* headless = UIDriver::Headless(window);
    CxPoint face;
    bool opened = false;
    for (int32 attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (!settle() || !window->LockViews())
            return false;
        UIView* popup = field();
        const CxRect frame = popup != nullptr ? popup->Frame() : CxRect();
        window->UnlockViews();
        if (popup == nullptr)
            return false;
        face = CxPoint(frame.left + 15, (frame.top + frame.bottom) / 2);
        headless->InjectMotion(int32(face.x), int32(face.y), 0);
        headless->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, true, 0);
        opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }, 2);
        if (!opened)
            headless->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, false, 0);
    }
    const bool chosen = opened && UIDriver::ChooseMenuItem(path);
    if (opened)
        headless->InjectButton(int32(face.x), int32(face.y), UIDriver::kPrimary, false, 0);
    return chosen;
}

// The name typed into the Properties tab's "Name:" field over what it held, and Enter pressed; true once
// the track carries it.
bool TypeTrackName(UIWindow* window, TrackInspector* page, Track* track, const char* text) {
    UIView* name = FindIn(window, page->PropertiesView(),
                          [](UIView* view) { return std::string(view->Name()) == "TRname"; });
    if (name == nullptr || !UIDriver::Click(window, Centre(name)) || !UIDriver::WaitIdle(window) ||
        !UIDriver::Key(window, textinput::kEnd))
        return false;
    for (int32 i = 0; i < 40; ++i)
        if (!UIDriver::Key(window, textinput::kBackSpace))
            return false;
    return UIDriver::TypeText(window, text) && UIDriver::Key(window, textinput::kReturn) &&
           UIDriver::WaitUntil([&] { return UnderSong([&] { return track->GetName() == text; }); });
}

// The path to the preset of that name in the menu of presets ("Bank>Name" or "Name"); empty when the menu
// has none. Read under the view lock.
std::string PresetPath(UIPopupField* presets, const char* name) {
    for (int32 i = 0; presets != nullptr && i < presets->Menu()->CountItems(); ++i) {
        UIMenuItem* item = presets->Menu()->ItemAt(i);
        if (item->Submenu() != nullptr && item->Submenu()->FindItem(name) != nullptr)
            return std::string(item->Label()) + ">" + name;
        if (std::string(item->Label()) == name)
            return name;
    }
    return {};
}

// The panel's background as the window presents it: a point in its margins, left of and below the page.
uint32 PanelBackground(UIWindow* window, UIInspector* inspector) {
    if (!UIDriver::WaitIdle(window) || !window->UpdateNow() || !window->LockViews())
        return 0;
    const CxRect frame = PanelLinkBounds(inspector->Link());
    window->UnlockViews();
    return UIDriver::Headless(window)->PresentedPixel(int32(frame.left) + 6, int32(frame.bottom) - 5) |
           0xFF000000u;
}

// The panel's close button clicked; true once its layer has left the window, the close animation done.
bool CloseWithItsButton(UIWindow* window, UIInspector* inspector) {
    if (!SettlePage(window, inspector) || !window->LockViews())
        return false;
    UIView* panel = inspector->Link().panelView;
    UIView* close = panel != nullptr ? panel->FindChild("close") : nullptr;
    const CxPoint at = close != nullptr ? Centre(close) : CxPoint();
    window->UnlockViews();
    const auto gone = [&] {
        if (PanelLinkIsShown(inspector->Link()) || !window->LockViews())
            return false;
        const bool left = window->FindLayer(panel) == nullptr;
        window->UnlockViews();
        return left;
    };
    return close != nullptr && UIDriver::Click(window, at) && UIDriver::WaitUntil(gone) &&
           UIDriver::WaitIdle(window);
}

bool OpenStructurePage(UIWindow* window, StructureInspector* structure) {
    CxMessage open(StructureInspector::kOpen);
    open.AddPoint("pos", CxPoint(300, 120));
    open.AddPointer("window", window);
    window->PostMessageTo(&open, structure);
    return UIDriver::WaitUntil([&] { return PanelLinkIsShown(structure->Link()); }) &&
           SettlePage(window, structure);
}

bool Near(uint32 a, uint32 b) {
    for (int32 shift : {0, 8, 16})
        if (std::abs(int32((a >> shift) & 0xFF) - int32((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

constexpr uint32 kInspectorBackground = 0x300000;

// A theme kept in the settings file whose inspector background is a blue of its own.
constexpr uint32 kStoredInspectorBackground = 0xFF2A4A6A;
void StoreBlueInspectorTheme(CxSettings& store) {
    ProgramHarness::WithoutPanelAnimation(store);
    ColorManager table;
    table.BuildScheme();
    SongEditorContext::RegisterColorRoles(table);
    table.SetRoleValue(kInspectorBackground, kStoredInspectorBackground);
    StoreColorTable(store, table);
}

} // namespace

// The inspectors' panels take the "Inspector Background " colour of the theme from their first showing on,
// with the theme built in and with one kept in the settings file: each tab of the track page as the page
// first opens, and again after closing it, and the Structure page at both showings, show the colour the
// role resolves to.
TEST(TrackInspectorProgram, InspectorsShowTheirBackgroundColourFromTheFirstShowing) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "theme kept in the settings" : "theme built in");
        ProgramHarness program(stored ? &StoreBlueInspectorTheme : &ProgramHarness::WithoutPanelAnimation);
        UIWindow* window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        const uint32 role = ColorManager::Instance()->ResolveColor(kInspectorBackground);
        ASSERT_GT(role, 0xFFFFFFu) << "the role is registered and resolves to a colour";
        const uint32 expected = role | 0xFF000000u;
        if (stored) {
            ASSERT_EQ(expected, kStoredInspectorBackground);
        }
        TrackInspector* page = TrackInspectorLink::Get()->Page();
        auto* structure = dynamic_cast<StructureInspector*>(Context::Find(StructureInspector::kContextName));
        ASSERT_NE(structure, nullptr);
        Track* first = TrackAt(0);
        ASSERT_NE(first, nullptr);
        for (const char* showing : {"first showing", "opened again"}) {
            SCOPED_TRACE(showing);
            ASSERT_TRUE(OpenTrackPage(window, page, first) && SettlePage(window, page));
            for (const char* tab : {"Properties", "Actions", "Variations", "Controllers", "Help"}) {
                SCOPED_TRACE(tab);
                ASSERT_TRUE(ShowTab(window, page, tab) && SettlePage(window, page));
                const uint32 shown = PanelBackground(window, page);
                EXPECT_TRUE(Near(shown, expected)) << std::hex << shown << " for " << expected;
            }
            ASSERT_TRUE(CloseWithItsButton(window, page));
            ASSERT_TRUE(OpenStructurePage(window, structure));
            const uint32 shown = PanelBackground(window, structure);
            EXPECT_TRUE(Near(shown, expected)) << "Structure: " << std::hex << shown << " for " << expected;
            ASSERT_TRUE(CloseWithItsButton(window, structure));
        }
        EXPECT_TRUE(program.Quit());
    }
}

// The "Hue" slider of the track page: a press on its bar gives the track the pale colour of that hue, and
// the change is a step of the history (the colour is saved with the composition).
TEST(TrackInspectorProgram, TheHueSliderColoursTheTrackAsAStep) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    ASSERT_TRUE(SettlePage(window, page));
    // The page colours the track under the composition's lock; the slider moves under the window's views.
    const uint32 before = UnderSong([&] { return first->GetColor(); });
    const size_t versions = HistoryDescriptions().size();
    ASSERT_TRUE(window->LockViews());
    auto* hue = dynamic_cast<SliderControl*>(FindIn(
        window, page->PropertiesView(), [](UIView* view) { return std::string(view->Name()) == "trkcol"; }));
    const CxRect bar = hue != nullptr ? hue->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(hue, nullptr);
    ASSERT_TRUE(UIDriver::Click(
        window, CxPoint(bar.left + (bar.right - bar.left) * 0.7f, (bar.top + bar.bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UnderSong([&] { return first->GetColor(); }) != before; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    float chosen = 0;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        chosen = hue->GetValue();
        return true;
    }));
    uint8 red = 0, green = 0, blue = 0;
    HsvToRgb(uint8(chosen), 40, 245, red, green, blue);
    EXPECT_EQ(UnderSong([&] { return first->GetColor(); }),
              0xFF000000u | (uint32(red) << 16) | (uint32(green) << 8) | blue);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() > versions; }));
    EXPECT_EQ(NewestHistoryStep(), "Track color changed");
}

// A track the page adds shows its notes, phrases and piano roll as the settings' new-track defaults say
// (the stored registry keys keep their first 31 characters).
TEST(TrackInspectorProgram, AnAddedTrackTakesTheNewTrackDefaultsOfTheSettings) {
    // The process-wide defaults come back when the test ends: later tests of the process make tracks.
    std::vector<std::unique_ptr<ScopedModelSetting>> kept;
    for (int32 which = int32(ModelSetting::kDefaultTrackNoteColoring);
         which <= int32(ModelSetting::kDefaultTrackAllNoteNamesShown); ++which)
        kept.push_back(std::make_unique<ScopedModelSetting>(ModelSetting(which),
                                                            ModelSettings::Get(ModelSetting(which))));
    ProgramHarness program([](CxSettings& store) {
        ProgramHarness::WithoutPanelAnimation(store);
        store.SetInt32("default_track_note_coloring", 140);
        store.SetInt32("default_track_is_phrase_name_di", 2);
        store.SetInt32("default_track_are_chord_notes_s", 0);
        store.SetInt32("default_track_are_chord_notes_e", 1);
        store.SetInt32("default_track_note_shading_opti", 3);
        store.SetInt32("default_track_phrase_shading_op", 1);
        store.SetInt32("default_track_are_note_paramete", 1);
        store.SetInt32("default_track_is_cpe_shown", 1);
        store.SetInt32("default_track_are_all_notes_nam", 1);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    UIControl* add = Labelled(window, page->ActionsView(), "Add MIDI Track");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(add)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TrackAt(1) != nullptr; }));
    Track* added = TrackAt(1);
    const std::vector<int32> shown = UnderSong([&] {
        return std::vector<int32>{
            added->noteColoring,        added->phraseNameDisplay, added->chordNotesShown,
            added->chordNotesEditable,  added->noteShading,       added->phraseShading,
            added->noteParametersShown, added->cpeShown,          added->allNoteNamesShown};
    });
    EXPECT_EQ(shown, (std::vector<int32>{140, 2, 0, 1, 3, 1, 1, 1, 1}));
    ASSERT_TRUE(program.Quit());
}

// The browser's length selector changes the generated-phrase length as the program runs: the track page's
// generator fills and the phrase page's possible phrases take the length in force, not the start-up one.
TEST(TrackInspectorProgram, TheInspectorsTakeTheGeneratedPhraseLengthInForce) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    ASSERT_NE(PhraseInspectorLink::Get(), nullptr);
    for (const int32 length : {3, 104}) {
        ScopedModelSetting inForce(ModelSetting::kGenLength, length);
        EXPECT_EQ(TrackInspectorLink::Get()->Preference("genlength", -1), length);
        EXPECT_EQ(PhraseInspectorLink::Get()->GeneratedLengthPreference(), length);
    }
    EXPECT_TRUE(program.Quit());
}

TEST(TrackInspectorProgram, AddChooseRenameSaveAndUndo) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(OpenTrackPage(window, page, first));

    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    UIControl* add = Labelled(window, page->ActionsView(), "Add MIDI Track");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(add)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return TrackAt(1) != nullptr && page->CurrentTrack() == TrackAt(1); }));
    Track* added = TrackAt(1);
    EXPECT_TRUE(added->IsMidiInputEnabled());
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // A preset of the test SoundFont from the picker's preset menu (the new track plays that SoundFont).
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    ASSERT_TRUE(window->LockViews());
    InstrumentController* picker = page->InstrumentPicker();
    UIPopupField* presets = picker != nullptr ? picker->PresetPopup() : nullptr;
    const std::string path = PresetPath(presets, "Saw");
    window->UnlockViews();
    ASSERT_NE(presets, nullptr);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(ChooseFromPopup(
        window, [&] { return presets; }, path.c_str(), [&] { return UIDriver::WaitIdle(window); }));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return UnderSong([&] { return added->GetInstrument().name == "Saw"; }); }));
    EXPECT_EQ(UnderSong([&] { return added->GetInstrument().kind; }), Instrument::kSoundFont);
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The name, typed.
    ASSERT_TRUE(TypeTrackName(window, page, added, "Keys"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // "Transpose" added, then its slider moved by a click on its bar, right of the middle.
    CxMessage transpose(FourCC("TCon"));
    transpose.AddString("name", "Transpose");
    page->PostMessage(&transpose, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return UnderSong([&] { return added->FindVariation("Transpose") != nullptr; }); }));
    ASSERT_TRUE(ShowTab(window, page, "Variations"));
    // The list is built again once the page hears of the new variation: the slider is taken once the
    // page has settled and a press at the chosen point reaches it. The point is on the part of the bar
    // the list shows; the drag then goes right past the bar's end while the slider tracks the pointer.
    UIView* transposeSlider = nullptr;
    CxRect bar;
    int32 barX = 0, barY = 0;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!SettlePage(window, page) || !window->LockViews())
            return false;
        transposeSlider = FindTransposeSlider(page);
        bool reached = false;
        if (transposeSlider != nullptr) {
            bar = transposeSlider->Frame();
            const float shownRight = std::min(bar.right, page->VariationList()->Frame().right - 24);
            barX = int32(bar.left + (shownRight - bar.left) * 0.5f);
            barY = int32((bar.top + bar.bottom) / 2);
            reached = window->HitTest(CxPoint(float(barX), float(barY)), false, true) == transposeSlider;
        }
        window->UnlockViews();
        return reached;
    }));
    NativeWindowHeadless* headless = UIDriver::Headless(window);
    headless->InjectMotion(barX, barY, 0);
    headless->InjectButton(barX, barY, UIDriver::kPrimary, true, 0);
    bool moved = false;
    for (int32 x = barX; x <= int32(bar.right) + 40 && !moved; x += 10) {
        headless->InjectMotion(x, barY, 0);
        moved = UIDriver::WaitUntil(
            [&] {
                return UnderSong([&] { return added->FindVariation("Transpose")->GetValueAt(0, 0) > 0; });
            },
            1);
    }
    headless->InjectButton(int32(bar.right) + 40, barY, UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(moved);
    const float transposed = UnderSong([&] { return added->FindVariation("Transpose")->GetValueAt(0, 0); });
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    ASSERT_TRUE(SettlePage(window, page));

    // Percussion, channel 5, a volume lane at 100: through the page's own commands.
    // A rebuild of the page after the tab switch can take the press: the button is found again.
    bool percussive = false;
    for (int32 attempt = 0; attempt < 5 && !percussive; ++attempt) {
        ASSERT_TRUE(SettlePage(window, page));
        UIControl* percussion = Labelled(window, page->PropertiesView(), "Percussion");
        ASSERT_NE(percussion, nullptr);
        ASSERT_TRUE(UIDriver::Click(window, Centre(percussion)));
        percussive = UIDriver::WaitUntil(
            [&] { return UnderSong([&] { return added->GetKind() == Track::kDrumTrack; }); }, 4);
    }
    ASSERT_TRUE(percussive);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxMessage channel(FourCC("Chan"));
    channel.AddInt32("channel", 5);
    page->PostMessage(&channel, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UnderSong([&] { return added->GetMidiChannel() == 5; }); }));
    CxMessage lane(FourCC("MidC"));
    lane.AddString("name", "Volume");
    lane.AddInt32("ctrl", 7);
    lane.AddInt32("status", 0xB0);
    lane.AddInt32("numbytes", 1);
    lane.AddInt32("default", -1);
    page->PostMessage(&lane, true, 0);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return UnderSong([&] { return added->ControllerLaneCount() == 1; }); }));
    CxMessage value(FourCC("mc!!"));
    value.AddPointer("track", added);
    value.AddInt32("midictrl", 0);
    value.AddFloat("value", 100);
    value.AddInt32("event", 1);
    page->PostMessage(&value, true, 0);
    // The SoundFont synthesiser holds controller 7 = 100 on the track's channel once the render applied it.
    ASSERT_NE(SF2Synth::Existing(), nullptr);
    EXPECT_TRUE(UIDriver::WaitUntil([] { return SF2Synth::Existing()->ControllerValue(4, 7) == 100; }, 20))
        << SF2Synth::Existing()->ControllerValue(4, 7);
    // The page's thread has handled the value once its step is in the history: a click on the page goes
    // through the window's thread, which could otherwise act first and be the step undone below.
    ASSERT_TRUE(UIDriver::WaitUntil([] {
        return NewestHistoryStep() == "*Midi controller parameter changed";
    })) << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Filled with the master track's chords from the Actions tab (last: its notice covers the page).
    // The page's own thread may still be building the tab again for the edits above: it settles first,
    // so that the button clicked is the one the tab keeps.
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    ASSERT_TRUE(SettlePage(window, page));
    // A press the tab's rebuild overtook (the track's regeneration may report late) fills nothing: the
    // button is then found and clicked again, at most three times.
    bool filledOnce = false;
    for (int32 attempt = 0; attempt < 3 && !filledOnce; ++attempt) {
        UIControl* fill = Labelled(window, page->ActionsView(), "Fill With Master Track Chords");
        ASSERT_NE(fill, nullptr);
        ASSERT_TRUE(UIDriver::Click(window, Centre(fill)));
        filledOnce =
            UIDriver::WaitUntil([&] { return UnderSong([&] { return added->TrackPhraseCount() > 0; }); }, 5);
        if (!filledOnce) {
            ASSERT_TRUE(SettlePage(window, page));
        }
    }
    ASSERT_TRUE(filledOnce);
    const int32 filled = UnderSong([&] { return added->TrackPhraseCount(); });
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    const std::string file = program.Documents() + "/tracks.qvCOMP";
    if (Song* song = LockCurrentSong(VARNEditor::Instance())) {
        song->SetFilePath(file.c_str());
        UnlockSong(song);
    }
    window->PostWhat(FourCC("Save"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(file); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(file.c_str()), 0);
    ASSERT_EQ(saved.CountTracks(), 2);
    Track* stored = saved.TrackAt(1);
    EXPECT_STREQ(stored->GetName().Text(), "Keys");
    EXPECT_STREQ(stored->GetInstrument().name.Text(), "Saw");
    ASSERT_NE(stored->FindVariation("Transpose"), nullptr);
    EXPECT_FLOAT_EQ(stored->FindVariation("Transpose")->GetValueAt(0, 0), transposed);
    EXPECT_EQ(stored->GetKind(), Track::kDrumTrack);
    EXPECT_EQ(stored->GetMidiChannel(), 5);
    EXPECT_EQ(stored->TrackPhraseCount(), filled);
    ASSERT_EQ(stored->ControllerLaneCount(), 1);
    EXPECT_EQ(stored->ControllerLaneAt(0)->GetControllerNumber(), 7);
    EXPECT_FLOAT_EQ(stored->ControllerLaneAt(0)->GetValueAt(0), 100);

    // Undo takes the filling back; the channel and the lane stay.
    window->PostWhat(FourCC("HUnd"));
    // The undone composition replaces the current one: its tracks are read under its lock.
    const auto undone = [&](int32* channel, int32* lanes) {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        Track* current = song != nullptr ? song->TrackAt(1) : nullptr;
        const bool done = current != nullptr && current != added && current->TrackPhraseCount() == 0;
        if (done && channel != nullptr) {
            *channel = current->GetMidiChannel();
            *lanes = current->ControllerLaneCount();
        }
        VARNEditor::UnlockSong(song);
        return done;
    };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return undone(nullptr, nullptr); })) << NewestHistoryStep();
    int32 channelAfter = -1, lanesAfter = -1;
    ASSERT_TRUE(undone(&channelAfter, &lanesAfter));
    EXPECT_EQ(channelAfter, 5);
    EXPECT_EQ(lanesAfter, 1);
    EXPECT_TRUE(program.Quit());
}

// Any bank-128 preset of a SoundFont is a drum kit: chosen in the page's picker on a normal track it makes
// a percussion track with a drum map (the library's "GeneralMIDI" for a kit name it has no map of), and
// chosen again on that percussion track it keeps it one.
TEST(TrackInspectorProgram, ASoundFontDrumKitMakesAPercussionTrackAndKeepsItOne) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* track = TrackAt(0);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(UnderSong([&] { return track->GetKind(); }), Track::kInstrumentTrack);
    ASSERT_TRUE(OpenTrackPage(window, page, track));
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    // "Noise" is the test SoundFont's bank-128 preset.
    const auto chooseKit = [&] {
        if (!SettlePage(window, page) || !window->LockViews())
            return false;
        InstrumentController* picker = page->InstrumentPicker();
        UIPopupField* presets = picker != nullptr ? picker->PresetPopup() : nullptr;
        const std::string path = PresetPath(presets, "Noise");
        window->UnlockViews();
        return !path.empty() && ChooseFromPopup(
                                    window, [&] { return page->InstrumentPicker()->PresetPopup(); },
                                    path.c_str(), [&] { return UIDriver::WaitIdle(window); });
    };
    const auto percussionWithMap = [&] {
        return UnderSong([&] {
            return track->GetKind() == Track::kDrumTrack && std::string(track->drumMap.name) == "GeneralMIDI";
        });
    };
    for (int32 choice = 0; choice < 2; ++choice) {
        SCOPED_TRACE(choice);
        const size_t steps = HistoryDescriptions().size();
        ASSERT_TRUE(chooseKit());
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() > steps; }));
        EXPECT_EQ(NewestHistoryStep(), "Instrument 'Noise' selected");
        EXPECT_TRUE(UIDriver::WaitUntil(percussionWithMap, 5))
            << UnderSong([&] { return track->GetKind(); }) << " "
            << UnderSong([&] { return std::string(track->drumMap.name); });
    }
    // Each step holds what the choice made: undoing the second choice shows the first one's percussion
    // track, not the kit on a melodic track.
    window->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TrackAt(0) != nullptr && TrackAt(0) != track; }));
    EXPECT_TRUE(UnderSong([&] {
        Track* restored = TrackAt(0);
        return restored->GetKind() == Track::kDrumTrack &&
               std::string(restored->drumMap.name) == "GeneralMIDI";
    })) << UnderSong([&] { return TrackAt(0)->GetKind(); });
    EXPECT_TRUE(program.Quit());
}

// A rhythm parameter of a track's variation shows a selector in the Variations tab; a phrase dropped on it
// becomes the parameter's rhythm, and the page, told by the posted notice, regenerates the track as one
// step of the history.
// "Add MIDI Track" clicked again and again while another thread has the window paint the song editor's
// headers, as it does whenever anything moves: each new track is set up and made the one that takes the
// MIDI input under the views and the composition's lock, so painting never sees a half-made track
// (ThreadSanitizer reports a write outside them).
// The phrase editor's preview choice names the tracks: a track renamed on its page shows under its new
// name there at once, on the popup's face as in its menu, without the menu being opened first.
TEST(TrackInspectorProgram, ARenamedTrackShowsUnderItsNewNameInThePhraseEditorsPreviewChoice) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);
    PhraseEditorPanelState& panel = VARNEditor::Instance()->PhraseEditorPanelData();
    const auto marked = [&] {
        std::string label;
        if (!window->LockViews())
            return label;
        UIMenuItem* item = panel.previewInstrumentPopup != nullptr
                               ? panel.previewInstrumentPopup->Menu()->FindMarkedItem()
                               : nullptr;
        if (item != nullptr)
            label = item->Label();
        window->UnlockViews();
        return label;
    };
    // As when a phrase of the first track is opened in the phrase editor.
    ASSERT_TRUE(window->LockViews());
    PhraseEditorPanel::PreviewOnTrack(panel, first);
    window->UnlockViews();
    const std::string before = marked();
    ASSERT_EQ(before.rfind("Track '" + std::string(first->GetDisplayName().Text()) + "'", 0), 0u) << before;

    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(TypeTrackName(window, page, first, "Rhodes"));
    ASSERT_TRUE(SettlePage(window, page));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return marked().rfind("Track 'Rhodes': ", 0) == 0; })) << marked();
    ASSERT_TRUE(window->LockViews());
    const std::string face = panel.previewInstrumentPopup->Label();
    window->UnlockViews();
    EXPECT_NE(face.find("Rhodes"), std::string::npos) << face;
}

TEST(TrackInspectorProgram, AddedTracksAreSetUpUnderTheLocksWhileTheWindowPaintsThem) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    ASSERT_TRUE(OpenTrackPage(window, page, TrackAt(0)));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    const auto count = [] {
        return UnderSong([] { return GetSong(VARNEditor::Instance())->CountTracks(); });
    };
    const int32 before = count();
    constexpr int32 kAdded = 3;
    {
        PaintingThread painter(window, nullptr);
        for (int32 i = 1; i <= kAdded; ++i) {
            // A press the page's rebuild after the last track overtook adds nothing: it is made again.
            bool added = false;
            for (int32 attempt = 0; attempt < 3 && !added; ++attempt) {
                ASSERT_TRUE(SettlePage(window, page));
                ASSERT_TRUE(window->LockViews());
                UIControl* add = Labelled(window, page->ActionsView(), "Add MIDI Track");
                const CxPoint at = add != nullptr ? Centre(add) : CxPoint();
                window->UnlockViews();
                ASSERT_NE(add, nullptr);
                ASSERT_TRUE(UIDriver::Click(window, at));
                // The press is taken once the page and the window have settled: the track is there
                // then, or the page's rebuild overtook the press.
                ASSERT_TRUE(SettlePage(window, page));
                added = count() == before + i;
            }
            ASSERT_TRUE(added) << i;
        }
    }
    ASSERT_TRUE(SettlePage(window, page));
    UnderSong([&] {
        Song* song = GetSong(VARNEditor::Instance());
        for (int32 i = 0; i < song->CountTracks(); ++i)
            EXPECT_EQ(song->TrackAt(i)->IsMidiInputEnabled(), i == song->CountTracks() - 1) << i;
        return 0;
    });
}

TEST(TrackInspectorProgram, ARhythmDroppedOnAVariationsSelectorRegeneratesTheTrackAsAStep) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);
    GeneratorDescriptor* variation = nullptr;
    {
        VARNEditor* editor = VARNEditor::Instance();
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        auto made = std::make_unique<GeneratorDescriptor>();
        made->name = "Accents";
        ParameterDefinition rhythm;
        rhythm.key = "rhythm";
        rhythm.label = "Rhythm";
        rhythm.kind = kParameterRhythm;
        rhythm.flags = ParameterDefinition::kOneValue;
        rhythm.scaleTexts[0] = "Drop Rhythm";
        made->AddParameter(rhythm, 1.0f);
        variation = first->AdoptVariation(std::move(made), -1);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(ShowTab(window, page, "Variations"));
    UIRhythmSelector* selector = nullptr;
    CxPoint at;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!SettlePage(window, page) || !window->LockViews())
            return false;
        selector = dynamic_cast<UIRhythmSelector*>(FindIn(window, page->VariationList(), [](UIView* view) {
            return dynamic_cast<UIRhythmSelector*>(view) != nullptr;
        }));
        if (selector != nullptr)
            at = Centre(selector->DropZone());
        window->UnlockViews();
        return selector != nullptr;
    }));
    const size_t versions = HistoryDescriptions().size();

    auto* dropped = new PhraseDefinition();
    dropped->name = "Offbeats";
    dropped->length = 512;
    for (int32 start : {128, 384}) {
        PhraseNote note(start, 96, 60, -1);
        note.level = 3;
        dropped->AddNote(note);
    }
    CxMessage drop(UIRhythmSelector::kPhraseDrag);
    drop.AddPointer("phrase", dropped);
    drop.AddBool("delete_phrase", true);
    window->DeliverDrop(at, drop);

    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() > versions; }));
    EXPECT_EQ(NewestHistoryStep(), "Apply Rhythm used on track");
    ASSERT_TRUE(SettlePage(window, page));
    PhraseDefinition stored;
    UnderSong([&] {
        variation->PointsToNotes(0, stored);
        return true;
    });
    ASSERT_EQ(stored.CountNotes(), 2);
    EXPECT_EQ(stored.NoteAt(0).startbeat, 128);
    EXPECT_EQ(stored.NoteAt(1).startbeat, 384);
    EXPECT_NE(variation->definitions[0].flags & ParameterDefinition::kChanged, 0u);
}

// A rhythm selector snaps its picture to the rhythm editor's grid as the settings keep it (1/8 here).
TEST(TrackInspectorProgram, ARhythmSelectorSnapsToTheRhythmEditorsGrid) {
    ProgramHarness program([](CxSettings& store) {
        ProgramHarness::WithoutPanelAnimation(store);
        store.SetInt32("rgrid", 1);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);
    {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        auto made = std::make_unique<GeneratorDescriptor>();
        made->name = "Accents";
        ParameterDefinition rhythm;
        rhythm.key = "rhythm";
        rhythm.label = "Rhythm";
        rhythm.kind = kParameterRhythm;
        rhythm.flags = ParameterDefinition::kOneValue;
        made->AddParameter(rhythm, 1.0f);
        first->AdoptVariation(std::move(made), -1);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(ShowTab(window, page, "Variations"));
    int32 snap = -1, grid = -1;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!SettlePage(window, page) || !window->LockViews())
            return false;
        auto* selector =
            dynamic_cast<UIRhythmSelector*>(FindIn(window, page->VariationList(), [](UIView* view) {
                return dynamic_cast<UIRhythmSelector*>(view) != nullptr;
            }));
        if (selector != nullptr) {
            snap = selector->RhythmView()->snapOverride;
            grid = selector->RhythmView()->gridOverride;
        }
        window->UnlockViews();
        return selector != nullptr;
    }));
    EXPECT_EQ(snap, 128);
    EXPECT_EQ(grid, 128);
}

// A fresh install ships track templates: "Add New Track From Template" offers them by group, and the one
// chosen there comes in as a new track with the template's instrument set-up.
TEST(TrackInspectorProgram, TheShippedTemplatesAreOfferedAndAddTheirTrack) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    ASSERT_TRUE(OpenTrackPage(window, page, TrackAt(0)));
    ASSERT_TRUE(ShowTab(window, page, "Actions"));
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(window->LockViews());
    UIPopupField* popup = page->TemplatePopup(true);
    std::vector<std::string> groups;
    for (int32 i = 0; popup != nullptr && i < popup->Menu()->CountItems(); ++i)
        groups.push_back(popup->Menu()->ItemAt(i)->Label());
    // The face lies right of the caption.
    const CxRect field = popup != nullptr ? popup->Frame() : CxRect();
    const CxPoint face(field.right - 20, (field.top + field.bottom) / 2);
    window->UnlockViews();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(groups, (std::vector<std::string>{"Bass", "Drums", "Keys", "Strings", "Synths"}));

    ASSERT_TRUE(UIDriver::ClickToClose(window, face));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Drums>Standard Drums"));
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(window->LockViews());
    UIControl* add = Labelled(window, page->ActionsView(), "Add New Track From Template");
    const CxPoint button = add != nullptr ? Centre(add) : CxPoint();
    window->UnlockViews();
    ASSERT_NE(add, nullptr);
    const int32 before = UnderSong([] { return GetSong(VARNEditor::Instance())->CountTracks(); });
    ASSERT_TRUE(UIDriver::Click(window, button));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TrackAt(before) != nullptr; }));
    Track* added = TrackAt(before);
    UnderSong([&] {
        EXPECT_STREQ(added->GetDisplayName().Text(), "Standard Drums");
        EXPECT_EQ(added->GetKind(), Track::kDrumTrack);
        EXPECT_STREQ(added->drumMap.name, "GeneralMIDI");
        return 0;
    });
    // The page shows the new track, its actions laid out again where the old ones were.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->CurrentTrack() == added; }));
    ASSERT_TRUE(SettlePage(window, page));
    ASSERT_TRUE(window->LockViews());
    add = Labelled(window, page->ActionsView(), "Add New Track From Template");
    const CxRect again = add != nullptr ? add->Frame() : CxRect();
    const CxPoint middle = add != nullptr ? Centre(add) : CxPoint();
    window->UnlockViews();
    ASSERT_NE(add, nullptr);
    EXPECT_GT(again.Width(), 100);
    EXPECT_NEAR(middle.y, button.y, 1);
    Screenshot shot;
    shot.pixels = UIDriver::Headless(window)->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("track-page-template-added", shot));
    EXPECT_TRUE(program.Quit());
}

// A voicing chosen in the "Chord Voicing:" menu is a step of its own: undo gives the track the voicing it
// had.
TEST(TrackInspectorProgram, AChosenVoicingIsAStepThatUndoTakesBack) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = TrackAt(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(UnderSong([&] { return first->GetKind(); }), Track::kInstrumentTrack);
    const int32 mode = UnderSong([&] { return first->voicingMode; });
    const int32 master = UnderSong([&] { return first->useMasterVoicing; });
    const char* chosen = mode == 1 ? "Closed Voicing" : "Acoustic Guitar";
    const int32 chosenMode = mode == 1 ? 0 : 1;
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    ASSERT_TRUE(ShowTab(window, page, "Properties"));
    // The menu is built as it opens.
    ASSERT_TRUE(ChooseFromPopup(
        window, [&] { return page->PropertiesView()->FindChild("TRvoicing"); }, chosen,
        [&] { return SettlePage(window, page); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return UnderSong([&] { return first->voicingMode == chosenMode && first->useMasterVoicing == 0; });
    }));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return NewestHistoryStep() == "Chord voicing changed"; }))
        << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    window->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Track* current = TrackAt(0);
        return current != nullptr && current != first &&
               UnderSong([&] { return current->voicingMode == mode && current->useMasterVoicing == master; });
    })) << NewestHistoryStep();
    EXPECT_TRUE(program.Quit());
}
