// The real program's "Miscellaneous" settings page: stored values out of range or off the grid are
// corrected when the page is built, registered items follow their group's fixed controls, and the
// controls write their variables with their effects at once; the settings file holds them after quitting.
#include "App/Browsers/BrowserPanel.h"
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Pages/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Plugins/VSTiEditorWindow.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/TrackPageDriving.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The X key symbol of the left arrow key.
constexpr uint32 kLeftKey = 0xFF51;

UIListView* PreferenceList(UIWindow* window) {
    return dynamic_cast<UIListView*>(window->FindView("preflist"));
}

// What a press on a check box does: it flips, then sends its message.
void Toggle(UIControl* box) {
    box->SetValue(box->Value() != 0 ? 0 : 1);
    box->Invoke();
}

// The popup whose first choice has the label.
UIPopupField* PopupStartingWith(UIListView* list, const char* first) {
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (auto* field = dynamic_cast<UIPopupField*>(list->ItemAt(i)->ContentView()))
            if (field->Menu() != nullptr && field->Menu()->CountItems() > 0 &&
                std::strcmp(field->Menu()->ItemAt(0)->Label(), first) == 0)
                return field;
    return nullptr;
}

// The label of the popup's marked item, empty when none is marked.
std::string MarkedLabel(UIPopupField* field) {
    const UIMenuItem* marked = field != nullptr ? field->Menu()->FindMarkedItem() : nullptr;
    return marked != nullptr ? marked->Label() : "";
}

// The list's first control of the type whose text (caption or label) is the given one.
template <typename Control, typename Text>
Control* ControlWith(UIListView* list, const char* wanted, Text text) {
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (auto* control = dynamic_cast<Control*>(list->ItemAt(i)->ContentView()))
            if (const char* shown = text(control); shown != nullptr && std::strcmp(shown, wanted) == 0)
                return control;
    return nullptr;
}

UIUniversalController* ChoiceRow(UIListView* list, const char* caption) {
    return ControlWith<UIUniversalController>(list, caption,
                                              [](UIUniversalController* c) { return c->Caption(); });
}

UIControl* CheckBox(UIListView* list, const char* label) {
    return ControlWith<UICheckBox>(list, label, [](UICheckBox* c) { return c->Label(); });
}

// The captions of the choice rows that follow the heading's row, up to the next heading.
std::vector<std::string> CaptionsUnder(UIListView* list, int32 headingIndex) {
    std::vector<std::string> captions;
    for (int32 i = headingIndex + 1; i < list->CountItems() && list->ItemAt(i)->ContentView() != nullptr; ++i)
        if (auto* row = dynamic_cast<UIUniversalController*>(list->ItemAt(i)->ContentView()))
            captions.emplace_back(row->Caption() != nullptr ? row->Caption() : "");
    return captions;
}

// The value field linked to the variable, or null.
ValueSlider* ValueFieldOf(UIListView* list, int32* variable) {
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i) {
        UIView* row = list->ItemAt(i)->ContentView();
        for (int32 k = 0; row != nullptr && k < row->CountChildren(); ++k)
            for (int32 j = 0; j < row->ChildAt(k)->CountChildren(); ++j)
                if (auto* slider = dynamic_cast<ValueSlider*>(row->ChildAt(k)->ChildAt(j));
                    slider != nullptr && slider->linkedValue == variable)
                    return slider;
    }
    return nullptr;
}

int32 ValueFieldShowing(UIListView* list, int32* variable) {
    const ValueSlider* slider = ValueFieldOf(list, variable);
    return slider != nullptr ? slider->value : -99999;
}

void PostChoice(UIWindow* window, UIPopupField* field, const char* label) {
    UIMenu* menu = field->Menu();
    for (int32 i = 0; i < menu->CountItems(); ++i)
        if (std::strcmp(menu->ItemAt(i)->Label(), label) == 0 && menu->ItemAt(i)->Message() != nullptr)
            window->PostMessage(menu->ItemAt(i)->Message());
}

} // namespace

TEST(MiscellaneousPageProgram, StoredValuesAreCorrectedAndRegisteredItemsFollowTheirGroup) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("noteheight2", 17);
        store.SetInt32("new_deftmp", 900);
        store.SetInt32("new_deflen", 0);
        store.SetInt32("ALowestBass", 50);
        store.SetInt32("MRECAddQ", 9);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);

    ASSERT_TRUE(window->LockViews());
    UIListView* list = PreferenceList(window);
    const bool found = list != nullptr;
    const struct {
        int32* variable;
        int32 shown;
    } fields[] = {{&editor->prefs.noteheight2, 18},
                  {&editor->prefs.new_deftmp, 600},
                  {&editor->prefs.new_deflen, 1},
                  {&editor->prefs.new_deftrk, 300}};
    std::vector<int32> shown, stored;
    for (const auto& each : fields) {
        shown.push_back(ValueFieldShowing(list, each.variable));
        stored.push_back(*each.variable);
    }
    UIPopupField* bass = PopupStartingWith(list, "Never");
    UIPopupField* quantize = PopupStartingWith(list, "Do Not Add");
    UIPopupField* delay = PopupStartingWith(list, "Short");
    const std::string bassMarked = MarkedLabel(bass);
    const bool quantizeMarked = quantize != nullptr && quantize->Menu()->FindMarkedItem() != nullptr;
    const std::string delayMarked = MarkedLabel(delay);
    std::vector<std::string> chords, newTrack, browsers;
    int32 importRows = -1;
    for (int32 i = 0; found && i < list->CountItems(); ++i) {
        auto* heading = dynamic_cast<UITextListItem*>(list->ItemAt(i));
        if (heading == nullptr)
            continue;
        const std::string text = heading->Text() != nullptr ? heading->Text() : "";
        if (text == "Chords")
            chords = CaptionsUnder(list, i);
        if (text == "New Track")
            newTrack = CaptionsUnder(list, i);
        if (text == "MIDI Import")
            importRows = int32(CaptionsUnder(list, i).size());
        if (text == "Inspectors And Browsers")
            browsers = CaptionsUnder(list, i);
    }
    // A group-state row writes the library's own field.
    UIUniversalController* phraseGroups = ChoiceRow(list, "Initial Phrase Browser Group State:");
    const int32 phraseStateBefore = gPhraseDB != nullptr ? gPhraseDB->forget_expanded_groups : -1;
    if (phraseGroups != nullptr)
        phraseGroups->SetValue(2);
    const int32 phraseStateAfter = gPhraseDB != nullptr ? gPhraseDB->forget_expanded_groups : -1;
    window->UnlockViews();
    ASSERT_TRUE(found);

    // Step 2 with half a step rounding up, the tempo and length clamped, the track height as stored.
    EXPECT_EQ(shown, (std::vector<int32>{18, 600, 1, 300}));
    EXPECT_EQ(stored, (std::vector<int32>{18, 600, 1, 300}));
    // A bass threshold that is no choice becomes "Never"; an index past the choices marks nothing.
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bassMarked, "Never");
    EXPECT_EQ(editor->prefs.ALowestBass, -1);
    ASSERT_NE(quantize, nullptr);
    EXPECT_FALSE(quantizeMarked);
    EXPECT_EQ(delayMarked, "Long");
    // The registry's "Chords" items after the two fixed rows, in their registered order; none under
    // "New Track", whose heading takes none.
    EXPECT_EQ(chords,
              (std::vector<std::string>{
                  "Sharps/Flats Usage:", "Use UTF-8 sharp (\u266F) and flat (\u266D):", "Base Octave",
                  "Update Chord Slash Note When Voicing Is Set", "Display 2-Note Chords In Chord Selector"}));
    ASSERT_FALSE(newTrack.empty());
    EXPECT_EQ(newTrack.front(), "Default Instrument For New Tracks:");
    EXPECT_EQ(newTrack.back(), "Default Phrase Envelope Visibility On Piano Roll:");
    EXPECT_GE(importRows, 1);
    EXPECT_EQ(browsers, (std::vector<std::string>{
                            "Initial Scale Browser Group State:", "Initial Chord Browser Group State:",
                            "Initial Chord Progression Browser Group State:",
                            "Initial Phrase Browser Group State:", "Initial Variation Browser Group State:",
                            "Initial Instrument Browser Group State:", "Fade In/Out Time:"}));
    ASSERT_NE(phraseGroups, nullptr);
    EXPECT_EQ(phraseStateBefore, 0);
    EXPECT_EQ(phraseStateAfter, 2);
    ASSERT_TRUE(program.Quit());
}

// The MIDI import options' number fields, built on one-digit values, show two-digit ones whole: each is as
// wide as its widest value.
TEST(MiscellaneousPageProgram, TheMidiImportFieldsShowTwoDigitValuesWhole) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    auto* importer = static_cast<MidiImporter*>(Context::Find(MidiImporter::kContextName));
    ASSERT_NE(importer, nullptr);
    const struct {
        int32 option;
        int32 value;
        const char* shown;
    } cases[] = {{1, 10, "10"}, {3, 15, "15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_TRUE(window->LockViews());
        UIListView* list = PreferenceList(window);
        ValueSlider* field = ValueFieldOf(list, &importer->globalOptions[c.option]);
        for (int32 i = 0; field != nullptr && i < list->CountItems(); ++i)
            for (UIView* view = field; view != nullptr; view = view->Parent())
                if (view == list->ItemAt(i)->ContentView())
                    list->ScrollItemToTop(list->ItemAt(i));
        const int32 before = field != nullptr ? field->value : 0;
        window->UnlockViews();
        ASSERT_NE(field, nullptr);
        ASSERT_LT(before, 10);
        // Turned up by the wheel over the field, one step a notch.
        for (int32 step = before; step < c.value; ++step) {
            ASSERT_TRUE(UIDriver::WaitIdle(window) && window->UpdateNow());
            ASSERT_TRUE(window->LockViews());
            const CxPoint at = viewsearch::Centre(field);
            window->UnlockViews();
            ASSERT_TRUE(UIDriver::Wheel(window, at, kNativeWheelNotch));
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return field->value == step + 1; }));
        }
        ASSERT_TRUE(UIDriver::WaitIdle(window) && window->UpdateNow());
        ASSERT_TRUE(window->LockViews());
        const std::string label = field->Label(), drawn = field->DrawnLabel();
        window->UnlockViews();
        EXPECT_EQ(importer->globalOptions[c.option], c.value);
        EXPECT_EQ(label, c.shown);
        EXPECT_EQ(drawn, c.shown);
    }
    ASSERT_TRUE(program.Quit());
}

// The other ends of the ranges: too high a note height and too low a tempo are clamped, and a stored
// "Always" is marked again.
TEST(MiscellaneousPageProgram, StoredValuesPastTheOtherEndsAreClampedAndAStoredChoiceIsMarked) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("noteheight2", 60);
        store.SetInt32("new_deftmp", 0);
        store.SetInt32("ALowestBass", 127);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(window->LockViews());
    UIListView* list = PreferenceList(window);
    const int32 height = ValueFieldShowing(list, &editor->prefs.noteheight2);
    const int32 tempo = ValueFieldShowing(list, &editor->prefs.new_deftmp);
    UIPopupField* bass = PopupStartingWith(list, "Never");
    const std::string bassMarked = MarkedLabel(bass);
    window->UnlockViews();
    EXPECT_EQ(height, 50);
    EXPECT_EQ(editor->prefs.noteheight2, 50);
    EXPECT_EQ(tempo, 1);
    EXPECT_EQ(editor->prefs.new_deftmp, 1);
    EXPECT_EQ(bassMarked, "Always");
    EXPECT_EQ(editor->prefs.ALowestBass, 127);
    ASSERT_TRUE(program.Quit());
}

TEST(MiscellaneousPageProgram, ControlsWriteTheirVariablesWithTheirEffectsAndTheFileKeepsThem) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The first check box, clicked where it shows.
    ASSERT_TRUE(window->LockViews());
    UIListView* list = PreferenceList(window);
    UIControl* autoSave = CheckBox(list, "Auto Save Composition Before Quitting");
    const CxRect box = autoSave != nullptr ? autoSave->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(autoSave, nullptr);
    ASSERT_EQ(editor->prefs.auto_save, 1);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(box.left + 6, box.top + box.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->prefs.auto_save == 0; }, 20));

    // Further down the list: each control acts as a press would, and its effect is there at once.
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(native->IsTopmost());
    ASSERT_TRUE(window->LockViews());
    UIControl* onTop = CheckBox(list, "Make Window Always On Top");
    UIControl* help = CheckBox(list, "Show Popup Help");
    UIControl* markers = CheckBox(list, "Export Chords As MIDI Markers");
    UIPopupField* bass = PopupStartingWith(list, "Never");
    UIPopupField* delay = PopupStartingWith(list, "Short");
    UIUniversalController* fade = ChoiceRow(list, "Fade In/Out Time:");
    UIUniversalController* keys = ChoiceRow(list, "Send Keystrokes To VST Host:");
    const bool all = onTop != nullptr && help != nullptr && markers != nullptr && bass != nullptr &&
                     delay != nullptr && fade != nullptr && keys != nullptr;
    if (all) {
        Toggle(onTop);
        Toggle(help);
        Toggle(markers);
        PostChoice(window, bass, "Always");
        PostChoice(window, delay, "Short");
        fade->SelectChoice(4);
        keys->SelectChoice(2);
    }
    window->UnlockViews();
    ASSERT_TRUE(all);
    Context* app = editor->ApplicationContext();
    ASSERT_TRUE(looperstate::WaitUntil(
        window,
        [&] {
            return native->IsTopmost() && window->HelpMode() == 0 && editor->prefs.helpDelay == 500 &&
                   editor->prefs.ALowestBass == 127;
        },
        20));
    // The context's preferences are the window thread's: read once it has handled the fade's message.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const int32 fadeIn = app->GetPreferenceInt("panelinanimation", -1);
    const int32 fadeOut = app->GetPreferenceInt("paneloutanimation", -1);
    window->UnlockViews();
    EXPECT_EQ(fadeIn, 400000);
    EXPECT_EQ(fadeOut, 400000);
    EXPECT_EQ(editor->prefs.enable_help, 0);
    EXPECT_EQ(editor->prefs.vstontop, 1);
    EXPECT_EQ(editor->prefs.helpdly, 0);
    EXPECT_EQ(editor->prefs.xprtchordsasmarker, 1);
    // "Arrow Keys" flips only its flag of the default Space + Enter.
    EXPECT_EQ(editor->prefs.vstsendkeys, 3 | 4);

    // Unticked, the window is a normal one again; a message naming another variable writes nothing.
    ASSERT_TRUE(window->LockViews());
    Toggle(onTop);
    window->UnlockViews();
    CxMessage foreign(FourCC("!i32"));
    foreign.AddPointer("ptr", &editor->prefs.snap);
    foreign.AddInt32("value", 7);
    window->PostMessage(&foreign);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !native->IsTopmost(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.snap, 256);

    ASSERT_TRUE(program.Quit());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    EXPECT_EQ(store.GetInt32("auto_save", -1), 0);
    EXPECT_EQ(store.GetInt32("ALowestBass", -1), 127);
    EXPECT_EQ(store.GetInt32("helpdly", -1), 0);
    EXPECT_EQ(store.GetInt32("xprtchordsasmarker", -1), 1);
    EXPECT_EQ(store.GetInt32("vstsendkeys", -1), 7);
    EXPECT_EQ(store.GetInt32("panelinanimation", -1), 400000);
}

// The two choices for plug-in editor windows are in force for the next key typed into an editor and the
// next editor shown, without a restart: the roster the editor windows ask holds them at once.
TEST(MiscellaneousPageProgram, ThePluginEditorChoicesReachTheEditorWindowsAtOnce) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    VSTiRoster* roster = VSTiRoster::Existing();
    ASSERT_NE(roster, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_EQ(roster->editorKeyMask.load(), 1u);
    ASSERT_FALSE(roster->editorsAlwaysOnTop.load());
    EXPECT_FALSE(VSTiEditorWindow::ForwardsKey(roster->editorKeyMask.load(), kLeftKey));

    ASSERT_TRUE(window->LockViews());
    UIListView* list = PreferenceList(window);
    UIUniversalController* keys = ChoiceRow(list, "Send VST Editor Keystrokes To Vellatone:");
    UIUniversalController* onTop = ChoiceRow(list, "Make VST Editors Always On Top");
    const bool both = keys != nullptr && onTop != nullptr && keys->SelectChoice(2) && onTop->SelectChoice(1);
    window->UnlockViews();
    ASSERT_TRUE(both);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->settings.send_keystroke_to_vellatone, 1 | 4);
    EXPECT_EQ(editor->settings.vst_editor_windows_always_on_top, 1);
    EXPECT_EQ(roster->editorKeyMask.load(), 1u | 4u) << "the arrow keys reach the main window";
    EXPECT_TRUE(VSTiEditorWindow::ForwardsKey(roster->editorKeyMask.load(), kLeftKey));
    EXPECT_TRUE(roster->editorsAlwaysOnTop.load()) << "the next editor shown is placed on top";

    // And back.
    ASSERT_TRUE(window->LockViews());
    const bool back = keys->SelectChoice(2) && onTop->SelectChoice(0);
    window->UnlockViews();
    ASSERT_TRUE(back);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(roster->editorKeyMask.load(), 1u);
    EXPECT_FALSE(roster->editorsAlwaysOnTop.load());
    ASSERT_TRUE(program.Quit());
}

TEST(MiscellaneousPageProgram, ABitFlagChangeFlipsTheBitsItCarries) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("vstsendkeys", 6); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    int32* keys = &editor->prefs.vstsendkeys;
    const int32 before = *keys;
    const auto flip = [&](int32 bits, void* where) {
        CxMessage message(FourCC("#i32"));
        message.AddPointer("ptr", where);
        message.AddInt32("value", bits);
        window->PostMessage(&message);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    };
    flip(1, keys);
    EXPECT_EQ(*keys, before ^ 1);
    flip(1, keys);
    EXPECT_EQ(*keys, before);
    // Only the page's bit-flag fields: a check box's variable is left alone.
    const int32 autoSave = editor->prefs.auto_save;
    flip(1, &editor->prefs.auto_save);
    EXPECT_EQ(editor->prefs.auto_save, autoSave);
    ASSERT_TRUE(program.Quit());
}

// "Enable 'Auto' Scale" sets the program-wide flag at once; the scale library offers "Auto" from the next
// start on, as the help text says.
TEST(MiscellaneousPageProgram, TheAutoScaleIsOfferedFromTheStartAfterItIsTicked) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(gScaleDB, nullptr);
    EXPECT_EQ(gScaleDB->FindByName("Auto", nullptr), nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    UIControl* autoScale = CheckBox(PreferenceList(window), "Enable 'Auto' Scale");
    if (autoScale != nullptr)
        Toggle(autoScale);
    window->UnlockViews();
    ASSERT_NE(autoScale, nullptr);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [] { return ModelSettings::Get(ModelSetting::kAutoScale) == 1; }, 20));
    EXPECT_EQ(VARNEditor::Instance()->prefs.autoscal, 1);
    ASSERT_TRUE(program.Quit());

    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(gScaleDB, nullptr);
    EXPECT_NE(gScaleDB->FindByName("Auto", nullptr), nullptr);
    ASSERT_TRUE(program.Quit());
}

// 'Mi32' stores a menu selector's value through "ptr", read only from a selector the window shows.
TEST(MiscellaneousPageProgram, AMenuSelectorsValueIsStoredOnlyFromASelectorOfTheWindow) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(window->LockViews());
    UIMenuSelector2* selector = nullptr;
    std::function<void(UIView*)> find = [&](UIView* view) {
        if (selector == nullptr)
            selector = dynamic_cast<UIMenuSelector2*>(view);
        for (int32 i = 0; selector == nullptr && i < view->CountChildren(); ++i)
            find(view->ChildAt(i));
    };
    find(window->RootView());
    const int32 shown = selector != nullptr ? selector->Value() : 0;
    window->UnlockViews();
    ASSERT_NE(selector, nullptr);

    const auto send = [&](uint32 code, const char* field, void* pointer, int32 value) {
        CxMessage message(code);
        message.AddPointer("ptr", &editor->prefs.auto_save);
        if (field != nullptr)
            message.AddPointer(field, pointer);
        message.AddInt32("value", value);
        window->PostMessage(&message);
        return UIDriver::WaitIdle(window);
    };
    ASSERT_TRUE(send(FourCC("!i32"), nullptr, nullptr, shown + 1000));
    ASSERT_EQ(editor->prefs.auto_save, shown + 1000);
    int32 notAView = 0;
    ASSERT_TRUE(send(FourCC("Mi32"), "menuselector", &notAView, 7));
    EXPECT_EQ(editor->prefs.auto_save, shown + 1000) << "a pointer that is no view of the window";
    ASSERT_TRUE(send(FourCC("Mi32"), "menuselector", selector, 7));
    EXPECT_EQ(editor->prefs.auto_save, shown) << "the selector's value, not the message's";
    ASSERT_TRUE(send(FourCC("!i32"), nullptr, nullptr, 1));
}

// The registered "Default Master Track Height:" is no default only: a value typed into it resizes the master
// track of the composition that is open, and the next start keeps it.
TEST(MiscellaneousPageProgram, TheDefaultMasterTrackHeightResizesTheOpenMasterTrackAtOnce) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    int32* height = &editor->settings.newcomp_default_master_track_height;
    ASSERT_TRUE(window->LockViews());
    ValueSlider* field = ValueFieldOf(PreferenceList(window), height);
    const int32 before =
        editor->SongEditorView() != nullptr ? editor->SongEditorView()->MasterTrackHeight() : 0;
    const bool typed = field != nullptr && field->SetValueFromText("95");
    const int32 after =
        editor->SongEditorView() != nullptr ? editor->SongEditorView()->MasterTrackHeight() : 0;
    window->UnlockViews();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(typed);
    EXPECT_LT(before, 95);
    EXPECT_EQ(after, 95);
    EXPECT_EQ(*height, 95);

    ASSERT_TRUE(program.Quit());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    // Member keys keep their first 31 characters.
    EXPECT_EQ(store.GetInt32("newcomp_default_master_track_he", -1), 95);
}

// A browser opened in a window of its own pops up help while the main window's switch is on, and follows
// the switch when the page turns it off.
TEST(MiscellaneousPageProgram, ThePopupHelpSwitchReachesABrowserInItsOwnWindow) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 1); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // As the settings page sets it; then the top bar's "PHR" opens the phrase browser in its own window.
    VARNEditor::Instance()->settings.open_browsers_in_separate_window = 1;
    UIView* button = window->FindView("PHR");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, button->Frame().Center()));
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    UIWindow* own = nullptr;
    ASSERT_TRUE(looperstate::WaitUntil(
        browser->Looper(),
        [&] {
            own = browser->OwnWindow();
            return own != nullptr && browser->IsOpen();
        },
        20));
    EXPECT_EQ(own->HelpMode(), 2u);

    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    UIControl* help = CheckBox(PreferenceList(window), "Show Popup Help");
    if (help != nullptr)
        Toggle(help);
    window->UnlockViews();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window->HelpMode() == 0 && own->HelpMode() == 0; }, 20));
    ASSERT_TRUE(program.Quit());
}

// Rows the music model reads (note spelling, octave numbers, the MIDI export's markers) are in force as
// soon as they are chosen, not from the next start.
TEST(MiscellaneousPageProgram, ChoicesTheMusicReadsActWithoutARestart) {
    // Later tests of the process read these: they come back when the test ends.
    const ScopedModelSetting notation(ModelSetting::kChordNotation, ModelSettings::ChordNotation());
    const ScopedModelSetting octaves(ModelSetting::kBaseOctave, ModelSettings::BaseOctave());
    const ScopedModelSetting noteOffs(ModelSetting::kMidiExportAlwaysUse0NoteoffVelocity,
                                      ModelSettings::Get(ModelSetting::kMidiExportAlwaysUse0NoteoffVelocity));
    const ScopedModelSetting chordMarkers(ModelSetting::kExportChordsAsMarkers,
                                          ModelSettings::Get(ModelSetting::kExportChordsAsMarkers));
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxString before;
    NoteNameString(before, 61, true, nullptr, false);
    ASSERT_EQ(std::string(before.Text()), "C#4");

    ASSERT_TRUE(window->LockViews());
    UIListView* list = PreferenceList(window);
    UIUniversalController* spelling = ChoiceRow(list, "Sharps/Flats Usage:");
    UIUniversalController* octave = ChoiceRow(list, "Base Octave");
    UIUniversalController* noteOff = ChoiceRow(list, "Set 'Note Off' Velocity To Zero");
    UIControl* markers = CheckBox(list, "Export Chords As MIDI Markers");
    const bool all = spelling != nullptr && octave != nullptr && noteOff != nullptr && markers != nullptr;
    if (all) {
        spelling->SelectChoice(2);
        octave->SelectChoice(2);
        noteOff->SelectChoice(1);
        Toggle(markers);
    }
    window->UnlockViews();
    ASSERT_TRUE(all);
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    CxString after;
    NoteNameString(after, 61, true, nullptr, false);
    EXPECT_EQ(std::string(after.Text()), "Db3");
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kMidiExportAlwaysUse0NoteoffVelocity), 1);
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kExportChordsAsMarkers), 1);
    ASSERT_TRUE(program.Quit());
}

// The pop-up help delay chosen in an earlier run is the one the help timer waits from the start.
TEST(MiscellaneousPageProgram, AStoredHelpDelayIsInForceFromTheStart) {
    SetHelpDelay(2);
    ProgramHarness program([](CxSettings& store) { store.SetInt32("helpdly", 0); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_EQ(HelpTimerShared().helpDelay.load(), 500);
    ASSERT_TRUE(program.Quit());
    SetHelpDelay(2);
}

// The editing rows the song and phrase editors draw and act from: a stored "Highlight Middle C Note" of
// "No" and an inverted piano roll wheel hold from the start, and a row changed on the page is what the
// editors follow next.
TEST(MiscellaneousPageProgram, EditingRowsReachTheEditorsAtOnce) {
    // Later tests of the process draw with these: they come back when the test ends.
    const PianoRollSettings rollBefore = PianoRollSettings::Get();
    const SongEditorSettings viewBefore = SongEditorSettings::Get();
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("highlight_c_note", 0);
        store.SetInt32("invert_piano_roll_scrolling_dir", 1);
        store.SetInt32("overlap", 2);
        store.SetInt32("noteheight2", 16);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(PianoRollSettings::Get().markMiddleC);
    EXPECT_TRUE(PianoRollSettings::Get().reverseWheel);
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(window->LockViews());
    UIListView* list = PreferenceList(window);
    UIUniversalController* middleC = ChoiceRow(list, "Highlight Middle C Note");
    UIUniversalController* shape = ChoiceRow(list, "Note Shape:");
    UIUniversalController* wheel = ChoiceRow(list, "Invert Piano Roll Scrolling Direction");
    UIUniversalController* history = ChoiceRow(list, "Show 'History' For Phrases");
    UIUniversalController* placement = ChoiceRow(list, "'Quick Suggestions' placement");
    UIControl* clickMoves = CheckBox(list, "Move Playback Position For Click On The Workspace");
    UIControl* inhibit = CheckBox(list, "Inhibit phrase selection in multiple tracks");
    UIUniversalController* overlap = ChoiceRow(list, "Overlapped Notes:");
    ValueSlider* noteHeight = ValueFieldOf(list, &editor->prefs.noteheight2);
    const bool all = middleC != nullptr && shape != nullptr && wheel != nullptr && history != nullptr &&
                     placement != nullptr && clickMoves != nullptr && inhibit != nullptr &&
                     overlap != nullptr && noteHeight != nullptr;
    if (all) {
        middleC->SelectChoice(1);
        shape->SelectChoice(0);
        wheel->SelectChoice(0);
        history->SelectChoice(1);
        placement->SelectChoice(1);
        Toggle(clickMoves);
        Toggle(inhibit);
        // "Off", from the stored "Stacked Notes"; a height the lanes did not have.
        overlap->SelectChoice(0);
        noteHeight->SetValueFromText("30");
    }
    window->UnlockViews();
    ASSERT_TRUE(all);
    // The lanes already open draw with both at once, in the song editor and in the phrase editor.
    const auto lanesFollow = [&] {
        if (!window->LockViews())
            return false;
        SongEditor* view = editor->SongEditorView();
        PhraseEditorElement* phraseEditor = editor->PhraseEditorPanelData().phraseEditor;
        bool follow = view != nullptr && !view->pianoRolls.empty() && phraseEditor != nullptr &&
                      phraseEditor->maxRowHeight == 30 && phraseEditor->overlapLanes == 0;
        for (size_t i = 0; follow && i < view->pianoRolls.size(); ++i)
            follow = view->pianoRolls[i]->maxRowHeight == 30 && view->pianoRolls[i]->overlapLanes == 0;
        window->UnlockViews();
        return follow;
    };
    EXPECT_TRUE(UIDriver::WaitUntil(lanesFollow));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const PianoRollSettings& roll = PianoRollSettings::Get();
    EXPECT_TRUE(roll.markMiddleC);
    EXPECT_EQ(roll.noteShape, 0);
    EXPECT_FALSE(roll.reverseWheel);
    EXPECT_TRUE(roll.showHistoryForPhrases);
    EXPECT_EQ(SongEditorSettings::Get().quickSuggestionPlacement, 1);
    EXPECT_FALSE(roll.clickMove);
    EXPECT_FALSE(roll.deselectOtherPhrases);
    ASSERT_TRUE(program.Quit());
    PianoRollSettings::Get() = rollBefore;
    SongEditorSettings::Get() = viewBefore;
}

// A row's control runs its change on the mouse worker with the views free (a typed or stepped value, a
// chosen entry): the editors' copies of the rows are written under the window's views, which the window
// holds while it builds the lanes from them, so the change waits for a lane being built.
TEST(MiscellaneousPageProgram, ARowsChangeWaitsForTheViewsTheLanesAreBuiltUnder) {
    const PianoRollSettings rollBefore = PianoRollSettings::Get();
    const SongEditorSettings viewBefore = SongEditorSettings::Get();
    ProgramHarness program([](CxSettings& store) { store.SetInt32("noteheight2", 16); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // The test stands for the window building lanes: it holds the views while the change is handed on.
    ASSERT_TRUE(window->LockViews());
    ValueSlider* noteHeight = ValueFieldOf(PreferenceList(window), &editor->prefs.noteheight2);
    const int32 shownBefore = SongEditorSettings::Get().noteHeight;
    if (noteHeight != nullptr)
        noteHeight->SetValue(30);
    const int32 waitersBefore = window->ViewLockWaiters();
    std::atomic<bool> handed{false};
    std::thread worker;
    if (noteHeight != nullptr)
        worker = std::thread([&] {
            noteHeight->changeCallback(noteHeight);
            handed.store(true);
        });
    const bool waited =
        noteHeight != nullptr &&
        UIDriver::WaitUntil([&] { return handed.load() || window->ViewLockWaiters() > waitersBefore; }) &&
        !handed.load();
    const int32 shownWhileHeld = SongEditorSettings::Get().noteHeight;
    window->UnlockViews();
    if (worker.joinable())
        worker.join();
    ASSERT_NE(noteHeight, nullptr);
    EXPECT_TRUE(waited) << "the change wrote the editors' rows while another thread held the views";
    EXPECT_EQ(shownWhileHeld, shownBefore);
    EXPECT_EQ(SongEditorSettings::Get().noteHeight, 30);
    ASSERT_TRUE(program.Quit());
    PianoRollSettings::Get() = rollBefore;
    SongEditorSettings::Get() = viewBefore;
}

// "Open Inspectors In Separate Window" ticked on the page: the next inspector opened comes in a window of
// its own, without a restart; the file inspector stays over the main window.
TEST(MiscellaneousPageProgram, InspectorsOpenInTheirOwnWindowOnceTheBoxIsTicked) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    UIControl* separate = CheckBox(PreferenceList(window), "Open Inspectors In Separate Window");
    if (separate != nullptr)
        Toggle(separate);
    window->UnlockViews();
    ASSERT_NE(separate, nullptr);
    // The window's looper writes the setting.
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return editor->settings.open_inspectors_in_separate_window == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_NE(TrackInspectorLink::Get(), nullptr);
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Song* song = editor->GetSong();
    Track* first = nullptr;
    if (song != nullptr) {
        CxLockGuard hold(song->GetLock());
        first = song->TrackAt(0);
    }
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(OpenTrackPage(window, page, first));
    EXPECT_NE(page->Link().separateWindow.load(), nullptr);

    // The file inspector alone stays over the main window, under the file button it opens from.
    editor->SelectMainTab("Composition");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIView* fileButton = window->FindView("filebutton");
    ASSERT_NE(fileButton, nullptr);
    CxPoint at;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        at = viewsearch::Centre(fileButton);
        return true;
    }));
    ASSERT_TRUE(UIDriver::Click(window, at));
    FilePage* files = editor->GetFilePage();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(files->Link()); }));
    EXPECT_NE(window->FindViewInLayers("fileactions"), nullptr);
    EXPECT_EQ(files->Link().separateWindow.load(), nullptr);
    ASSERT_TRUE(program.Quit());
}
