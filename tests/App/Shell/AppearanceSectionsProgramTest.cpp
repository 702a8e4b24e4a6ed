// The real program's "User Interface" page beyond its colour rows: the theme field, the shape settings
// (first-start values, choices that set the role and redraw, numbers beyond the entries, themes brought in),
// the font section and its restart notice, and the note shading points with their presets.
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/Pages/NoteShadingPreview.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Compared with strcmp, so it has to equal the shown text to the letter.
constexpr const char* kRestart = "Please restart Vellatone for the changes to take effect";

// Gives null when the view is missing or of another class. RoleSettings and RowsOf accept that
// null and return empty results.
UIListView* AppearanceList(UIWindow* window) {
    return dynamic_cast<UIListView*>(window->FindView("colrlist"));
}

// The role settings by role key.
std::map<uint32, UIPopupField*> RoleSettings(UIListView* list) {
    // An item's tag serves as its role key. Items tagged kColorRowTag or lower are left out, which
    // drops the colour rows. A tagged item whose content is no popup field is entered as null, so
    // the tests check a field before they use it.
    std::map<uint32, UIPopupField*> fields;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (list->ItemAt(i)->Tag > kColorRowTag)
            fields[list->ItemAt(i)->Tag] = dynamic_cast<UIPopupField*>(list->ItemAt(i)->ContentView());
    return fields;
}

// The row labels of a section, from its header to the next header.
std::vector<std::string> RowsOf(UIListView* list, const char* section) {
    std::vector<std::string> rows;
    bool inside = false;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i) {
        UIListItem* item = list->ItemAt(i);
        // An item without a content view counts as a header. Each one first closes the current
        // section, even when it is no text item, and only a text header with the wanted name opens
        // it again.
        if (item->ContentView() == nullptr) {
            inside = false;
            if (const auto* text = dynamic_cast<UITextListItem*>(item))
                inside = std::strcmp(text->Text(), section) == 0;
            continue;
        }
        if (!inside)
            continue;
        // The order of the casts matters: a popup's Label() is its present choice, as Shown reads
        // it, while its name in the row is SecondLabel(). A missing label adds an empty string, so
        // the row still counts.
        if (auto* row = dynamic_cast<UILabelView*>(item->ContentView()))
            rows.emplace_back(row->Text());
        else if (auto* popup = dynamic_cast<UIPopupField*>(item->ContentView()))
            rows.emplace_back(popup->SecondLabel() != nullptr ? popup->SecondLabel() : "");
        else if (auto* field = dynamic_cast<UIControl*>(item->ContentView()))
            rows.emplace_back(field->Label() != nullptr ? field->Label() : "");
    }
    return rows;
}

// Searches depth first, testing the view itself before its children, and stops at the first match.
// A test that returns false throughout makes it visit the whole tree, which the font test uses to
// collect controls.
UIView* FindBelow(UIView* root, const std::function<bool(UIView*)>& test) {
    if (root == nullptr)
        return nullptr;
    if (test(root))
        return root;
    for (int32 i = 0; i < root->CountChildren(); ++i)
        if (UIView* found = FindBelow(root->ChildAt(i), test))
            return found;
    return nullptr;
}

// The static_cast holds because the test accepts nothing but a UICheckBox; when no box has the
// label, the null passes through unchanged.
UICheckBox* SizeBox(UIWindow* window, const char* label) {
    return static_cast<UICheckBox*>(FindBelow(window->FindView("fontsizes"), [label](UIView* view) {
        auto* box = dynamic_cast<UICheckBox*>(view);
        return box != nullptr && std::strcmp(box->Label(), label) == 0;
    }));
}

// Looks through the view tree of each layer and takes the view lock itself. A failed lock gives
// false, the same as "not shown", so callers poll it with WaitUntil.
bool NoticeShown(UIWindow* window, const char* text) {
    if (!window->LockViews())
        return false;
    bool shown = false;
    for (int32 i = 0; i < window->CountLayers() && !shown; ++i)
        shown =
            FindBelow(window->LayerAt(i)->view, [text](UIView* view) {
                auto* label = dynamic_cast<UITextView*>(view);
                return label != nullptr && label->Text() != nullptr && std::strcmp(label->Text(), text) == 0;
            }) != nullptr;
    window->UnlockViews();
    return shown;
}

// Sends the entry's own message to the window instead of setting the field. The effect comes
// later, on the window's side, so callers wait for a role or a label to change. A label that is
// not in the menu posts nothing.
void PostEntry(UIWindow* window, UIPopupField* field, const char* label) {
    UIMenu* menu = field->Menu();
    for (int32 i = 0; i < menu->CountItems(); ++i)
        if (menu->ItemAt(i)->Label() != nullptr && std::strcmp(menu->ItemAt(i)->Label(), label) == 0 &&
            menu->ItemAt(i)->Message() != nullptr)
            window->PostMessage(menu->ItemAt(i)->Message());
}

// Returns a copy made under the lock, so the text can be compared after the unlock. A failed lock
// gives an empty string.
std::string Shown(UIWindow* window, UIPopupField* field) {
    if (!window->LockViews())
        return {};
    const std::string label = field->Label() != nullptr ? field->Label() : "";
    window->UnlockViews();
    return label;
}

// Serves number roles as well as colours: a role set to 2 resolves to 2.
uint32 Role(uint32 key) {
    return ColorManager::Instance()->ResolveColor(key);
}

// A null list is the sign that the start failed; each test asserts on it before it touches the
// other members.
struct Started {
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
    UIListView* list = nullptr;
};

// Start the program, wait for it, show the page, then look up the list, all in this order. The
// last two steps share one lock, so the page cannot change between being shown and being searched.
Started Start(ProgramHarness& program) {
    Started started;
    started.window = program.Start();
    if (started.window == nullptr || !program.WaitStarted())
        return {};
    started.editor = VARNEditor::Instance();
    started.window->LockViews();
    program.ShowSettingsPage("User Interface");
    started.list = AppearanceList(started.window);
    started.window->UnlockViews();
    return started;
}

} // namespace

// Follows the shape settings both ways: from role to shown text at the start, after direct writes
// and after themes, and from a chosen entry to the role.
TEST(AppearanceSectionsProgram, ShapeSettingsShowTheirRolesAndAChoiceSetsTheRole) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const Started run = Start(program);
    ASSERT_NE(run.list, nullptr);
    UIWindow* window = run.window;

    // The sections in order, the theme field first.
    ASSERT_TRUE(window->LockViews());
    const std::vector<std::string> theme = RowsOf(run.list, "Theme");
    const std::vector<std::string> shapes = RowsOf(run.list, "Shapes And Other Properties");
    std::map<uint32, UIPopupField*> fields = RoleSettings(run.list);
    window->UnlockViews();
    ASSERT_EQ(theme, std::vector<std::string>{"Theme:"});
    ASSERT_EQ(shapes.size(), 20u);
    EXPECT_EQ(shapes.front(), "Tab Unselected Shading");
    EXPECT_EQ(shapes.back(), "Track Separator Width");
    // The map is keyed by role, so two settings with the same role would fall together and leave
    // fewer than 20.
    ASSERT_EQ(fields.size(), 20u);

    // First start: what the roles hold before any stored table ("Dark" on the button roles).
    const struct {
        uint32 key;
        const char* shown;
    } firstStart[] = {
        {0xEE0000, "Medium Shading"}, {0xEF0000, "Strong Shading"},    {0x840000, "16-Pixel Width"},
        {0x850000, "20 %"},           {0x390000, "8-Pixel Radius"},    {0x3C0000, "2-Pixel Border"},
        {0x3D0000, "8-Pixel Radius"}, {0x5F0000, "1-Pixel Separator"}, {0xB30000, "4-Pixel Radius"},
        {0xB50000, "1-Pixel Border"}, {0xB60000, "Light Shading "},    {0x530000, "None"}};
    for (const auto& each : firstStart) {
        // operator[] adds a null entry for a key that is not there, so a missing setting fails
        // here and not inside Shown.
        ASSERT_NE(fields[each.key], nullptr) << std::hex << each.key;
        EXPECT_EQ(Shown(window, fields[each.key]), each.shown) << std::hex << each.key;
    }

    // A choice stores its number in the role; the transport roles are apart from the ordinary ones.
    PostEntry(window, fields[0x5F0000], "3-Pixel Separator");
    PostEntry(window, fields[0x530000], "6-Pixel Radius");
    // The stored number need not be the one in the label: "3-Pixel Separator" is kept as 2,
    // "6-Pixel Radius" as 6.
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Role(0x5F0000) == 2 && Role(0x530000) == 6; }));
    EXPECT_EQ(Role(0xB30000), 4u);

    // A number beyond the entries shows the last one and stays as stored; a colour shows the first.
    ColorManager::Instance()->SetRoleValue(0xB3FFFF, 12);
    // A key ending in 0xFFFF writes the number of the role that is read with 0x0000 at its end: 12
    // set through 0xB3FFFF comes back from Role(0xB30000) below.
    ColorManager::Instance()->SetRoleValue(0x84FFFF, 25);
    ColorManager::Instance()->SetRoleValue(0x3DFFFF, 0xFF102030);
    // The roles were set past the fields, so the list is told to read them again before the labels
    // are compared.
    run.editor->RefreshAppearanceList();
    EXPECT_EQ(Shown(window, fields[0xB30000]), "8-Pixel Radius");
    EXPECT_EQ(Shown(window, fields[0x840000]), "20-Pixel Width");
    EXPECT_EQ(Shown(window, fields[0x3D0000]), "None");
    // Showing the last entry must not write it back: the label says 8 pixels while the role still
    // holds 12.
    EXPECT_EQ(Role(0xB30000), 12u);

    // A theme from the field: its numbers show, the roles it does not list keep theirs, and the field
    // keeps its text.
    ASSERT_TRUE(window->LockViews());
    // Found by its place: the header of the "Theme" section is item 0 and its only row is item 1.
    auto* themeField = dynamic_cast<UIPopupField*>(run.list->ItemAt(1)->ContentView());
    window->UnlockViews();
    ASSERT_NE(themeField, nullptr);
    EXPECT_EQ(themeField->Menu()->CountItems(), 9);
    PostEntry(window, themeField, "Windy 10");
    // This label was "8-Pixel Radius" before the theme, so its change to "None" shows that the
    // theme has arrived. The labels after it can then be read without a wait.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, fields[0xB30000]) == "None"; }));
    EXPECT_EQ(Shown(window, fields[0xB60000]), "No Shading");
    EXPECT_EQ(Shown(window, fields[0xEE0000]), "Medium Shading");
    EXPECT_EQ(Shown(window, themeField), "Select... ");
    PostEntry(window, themeField, "OS Y");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, fields[0x390000]) == "4-Pixel Radius"; }));
    EXPECT_EQ(Shown(window, fields[0xC30000]), "5-Pixel Radius");
    // "Default V2" lists none of the scroll bar, modal pop-up or separator roles.
    const uint32 separator = Role(0x5F0000), width = Role(0x840000), edge = Role(0x3C0000);
    PostEntry(window, themeField, "Default V2");
    // The wait is on a role this theme does set. Checking the three kept values any earlier would
    // prove nothing, as the message might still be waiting in the queue.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Shown(window, fields[0xB60000]) == "Medium Shading"; }));
    EXPECT_EQ(Role(0x5F0000), separator);
    EXPECT_EQ(Role(0x840000), width);
    EXPECT_EQ(Role(0x3C0000), edge);

    // A token that names no role changes nothing.
    CxMessage unknown(kRoleSettingCode);
    unknown.AddInt32("token", 0x7AFFFF);
    unknown.AddInt32("value", 3);
    window->PostMessage(&unknown);
    // Nothing is expected to change, so there is no condition to poll for; the window going idle
    // shows that the message has been handled.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(Role(0x7A0000), 0x7A0000u) << "no role: the code stays as it is";
    ASSERT_TRUE(program.Quit());
}

// The first half uses the page as it opens, the second builds the font section again in a list of
// its own with the adjustments allowed, then follows one style into the text of a chord label.
TEST(AppearanceSectionsProgram, FontSizeAsksForARestartAndStylesReachTheChordLabels) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const Started run = Start(program);
    ASSERT_NE(run.list, nullptr);
    UIWindow* window = run.window;
    VARNEditor& editor = *run.editor;

    // Adjustments off (the first start): the size row alone, "12 pt" checked.
    ASSERT_TRUE(window->LockViews());
    const std::vector<std::string> rows = RowsOf(run.list, "Font");
    UICheckBox* twelve = SizeBox(window, "12 pt");
    UICheckBox* eleven = SizeBox(window, "11 pt");
    window->UnlockViews();
    EXPECT_EQ(rows, std::vector<std::string>{"UI Font Size"});
    ASSERT_NE(twelve, nullptr);
    ASSERT_NE(eleven, nullptr);
    EXPECT_EQ(twelve->Value(), 1);
    EXPECT_EQ(eleven->Value(), 0);

    // "11 pt" stores -1 and asks for a restart; the fonts stay until then.
    ASSERT_TRUE(window->LockViews());
    // The value is set before Invoke, so the box's action finds it checked.
    eleven->SetValue(1);
    eleven->Invoke();
    window->UnlockViews();
    // The setting is a difference from 12 points: 11 - 12 = -1.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor.settings.font_size_delta == -1; }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return NoticeShown(window, kRestart); }));
    // The engine's base size has not moved, so the new size is stored but not yet in use.
    EXPECT_EQ(CxFontEngine::Instance()->BaseSize(), 0);
    // The notice is the main window's message panel, its text in the bold face at 24 points.
    ASSERT_TRUE(window->LockViews());
    UITextView* notice = editor.MessagePanelText();
    const std::string noticeText = notice != nullptr && notice->Text() != nullptr ? notice->Text() : "";
    const float noticeSize = notice != nullptr && notice->Font() != nullptr ? notice->Font()->Size() : 0;
    window->UnlockViews();
    EXPECT_EQ(noticeText, kRestart);
    EXPECT_EQ(noticeSize, 24.0f);

    // Adjustments on: the font fields and the three styles come before it, at their first-start values.
    editor.settings.allow_font_and_style_adjustments = 1;
    UIListView list(CxRect(0, 0, 400, 400), "fonts", 3, nullptr);
    // The section reads the flag while it is being built, so the list already on the page would
    // not gain the extra rows; a fresh list does.
    AddFontSection(&list, editor, 100);
    EXPECT_EQ(RowsOf(&list, "Font"),
              (std::vector<std::string>{"UI Font:", "Chord Font:", "Chord Note Style:", "Chord Name Style:",
                                        "Chord Inversion Style:", "UI Font Size"}));
    std::vector<UIUniversalController*> styles;
    for (int32 i = 0; i < list.CountItems(); ++i)
        FindBelow(list.ItemAt(i)->ContentView(), [&](UIView* view) {
            if (auto* control = dynamic_cast<UIUniversalController*>(view))
                styles.push_back(control);
            // Returning false even after a hit keeps the search going, so the controls are
            // gathered in the order of their rows.
            return false;
        });
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_EQ(styles[0]->GetValue(), 1);
    EXPECT_EQ(styles[1]->GetValue(), 32);
    EXPECT_EQ(styles[2]->GetValue(), 35);

    // Italic added to the note's Bold wraps the note of a chord label in both tags.
    int32 italic = -1;
    for (int32 i = 0; i < styles[0]->CountChoices(); ++i)
        if (std::strcmp(styles[0]->ChoiceAt(i)->label.Text(), "Italic") == 0)
            italic = i;
    // The choices add up as bits. Bold is 1 and Italic 2, so selecting Italic gives 1 + 2 = 3 and
    // Bold stays on.
    ASSERT_TRUE(styles[0]->SelectChoice(italic));
    EXPECT_EQ(editor.settings.chord_note_style, 3);
    // The label below is made without being handed the editor, so the style is checked in the
    // shared ModelSettings as well as in the editor's own settings.
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kChordNoteStyle), 3);
    Chord chord = Chord::ChordFromText("C");
    const std::string label =
        chord.FormatLabel(0, nullptr, false, false, nullptr, false, false, nullptr, 1.0f);
    // rfind with position 0 tests only the start of the label. The closing tags come in the same
    // order as the opening ones, not mirrored.
    EXPECT_EQ(label.rfind("[b][i]C[/b][/i]", 0), 0u) << label;
    ASSERT_TRUE(program.Quit());
}

// Compares the six points in the preferences with their sliders and the preview, then applies a
// preset and checks that all of them moved together.
TEST(AppearanceSectionsProgram, ShadingPointsStartAtTheirDefaultsAndAPresetSetsAllSix) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const Started run = Start(program);
    ASSERT_NE(run.list, nullptr);
    UIWindow* window = run.window;
    EditorPreferences& prefs = run.editor->prefs;
    // Reads through the pointers at each call, so the same lambda gives the values before and
    // after the preset.
    const auto points = [&] {
        std::vector<int32> values;
        for (int32 i = 0; i < kShadingPointCount; ++i)
            values.push_back(*ShadingPoint(prefs, i));
        return values;
    };
    EXPECT_EQ(points(), (std::vector<int32>{50, 24, 255, 38, 255, 255}));
    ASSERT_TRUE(window->LockViews());
    std::vector<SliderControl*> sliders;
    // The keys are in the order of ShadingPoint's index: slider 0 shows the 50 of the first point,
    // and slider 5 later shows the 80 of the last.
    for (const char* key : kShadingKeys)
        sliders.push_back(dynamic_cast<SliderControl*>(window->FindView(key)));
    auto* preview = dynamic_cast<NoteShadingPreview*>(window->FindView("phrase_preview"));
    window->UnlockViews();
    ASSERT_NE(preview, nullptr);
    for (SliderControl* slider : sliders)
        ASSERT_NE(slider, nullptr);
    EXPECT_EQ(sliders[0]->GetValue(), 50.0f);

    // The preview's velocities rise from 0 by start x 127 / 1024.
    const PhraseDefinition* notes = preview->Shown()->Definition();
    ASSERT_EQ(notes->CountNotes(), NoteShadingPreview::kNoteCount);
    EXPECT_EQ(notes->NoteAt(0).level, 0);
    // With starts 64 apart, note 8 begins at 512, and 512 x 127 / 1024 = 63.5 is cut to 63. Note
    // 15 begins at 960 and gets 119.
    EXPECT_EQ(notes->NoteAt(8).level, 63);
    EXPECT_EQ(notes->NoteAt(15).level, 119);

    // Chosen from "Presets": the six points, the sliders, and no hue shift left from before.
    prefs.velo0dhue = 30;
    // The hues are moved away from 0 first; otherwise the later check for 0 could pass with a
    // preset that never touches them.
    prefs.velo127dhue = -20;
    ASSERT_TRUE(window->LockViews());
    UIPopupField* presets = nullptr;
    for (int32 i = 0; i < run.list->CountItems() && presets == nullptr; ++i)
        if (auto* row = dynamic_cast<UILabelView*>(run.list->ItemAt(i)->ContentView());
            row != nullptr && row->Text() != nullptr && std::strcmp(row->Text(), "Presets") == 0)
            presets = dynamic_cast<UIPopupField*>(
                FindBelow(row, [](UIView* view) { return dynamic_cast<UIPopupField*>(view) != nullptr; }));
    // The field's own action on the chosen entry, as the menu hands it over.
    UIMenuItem* darker = nullptr;
    for (int32 i = 0; presets != nullptr && i < presets->Menu()->CountItems(); ++i)
        if (std::strcmp(presets->Menu()->ItemAt(i)->Label(), "Higher Velocity -> Darker Notes") == 0)
            darker = presets->Menu()->ItemAt(i);
    // Called directly and under the lock, so the preset has been applied when the call returns and
    // the slider can be read at once, without a wait.
    if (darker != nullptr && presets->selectionFunctionObject)
        presets->selectionFunctionObject(presets, darker);
    const float darkest = sliders[5]->GetValue();
    window->UnlockViews();
    ASSERT_NE(darker, nullptr);
    EXPECT_EQ(prefs.velo0dhue, 0);
    EXPECT_EQ(prefs.velo127dhue, 0);
    EXPECT_EQ(darkest, 80.0f);
    EXPECT_EQ(points(), (std::vector<int32>{50, 240, 128, 240, 250, 80}));
    // The preset has to reach the shared piano roll settings too, not just the editor's
    // preferences.
    EXPECT_EQ(PianoRollSettings::Get().velocity128Brightness, 80);
    // An unknown preset code is refused with false, and the six points stay as the last preset
    // left them.
    EXPECT_FALSE(ApplyShadingPreset(prefs, FourCC("0009")));
    EXPECT_EQ(points(), (std::vector<int32>{50, 240, 128, 240, 250, 80}));
    ASSERT_TRUE(program.Quit());
}

// The preview paints its sixteen notes, from a dark greyish blue over nearly white to a strong blue.
TEST(AppearanceSectionsProgram, TheShadingPreviewPaintsItsNotesInShadesOfBlue) {
    // Scrolls the preview into view, copies its pixels from the headless window and judges the
    // shading by counting blues instead of comparing with a golden.
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    const Started run = Start(program);
    ASSERT_NE(run.list, nullptr);
    UIWindow* window = run.window;
    ASSERT_TRUE(window->LockViews());
    UIView* preview = window->FindView("phrase_preview");
    UIListItem* holder = nullptr;
    // The preview may sit deep inside its row, so each row's tree is searched for that very view.
    // The list scrolls by item, which is why the item is needed and not the view.
    for (int32 i = 0; preview != nullptr && i < run.list->CountItems() && holder == nullptr; ++i)
        if (FindBelow(run.list->ItemAt(i)->ContentView(),
                      [preview](UIView* view) { return view == preview; }))
            holder = run.list->ItemAt(i);
    if (holder != nullptr)
        run.list->ScrollItemToTop(holder);
    window->UnlockViews();
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(window->LockViews());
    // Read after the scroll and the repaint, as scrolling moves the frame. Cutting it to the
    // window's bounds keeps the pixel reads below inside the window.
    const CxRect frame = preview->Frame() & window->Bounds();
    window->UnlockViews();
    // Stops the test when little or nothing of the preview is in view, before its pixels are
    // counted.
    ASSERT_GT(frame.Width(), 100.0f);
    NativeWindowHeadless* native = UIDriver::Headless(window);
    Screenshot shot;
    shot.width = int32_t(frame.Width());
    shot.height = int32_t(frame.Height());
    int32 strongBlue = 0;
    std::set<uint32> blues;
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x) {
            const uint32 pixel = native->PresentedPixel(int32(frame.left) + x, int32(frame.top) + y);
            shot.pixels.push_back(pixel);
            const int32 r = int32((pixel >> 16) & 0xFF), g = int32((pixel >> 8) & 0xFF),
                        b = int32(pixel & 0xFF);
            // Blue has to lead both other channels by more than 8, which leaves out greys and
            // near-whites: 200, 200, 205 is not counted.
            if (b > r + 8 && b > g + 8)
                blues.insert(pixel & 0xFFFFFF);
            // Saturation 225 at full brightness: the loudest notes.
            strongBlue += b >= 250 && r <= 40 && g > r ? 1 : 0;
        }
    EXPECT_TRUE(SaveScreenshot("note-shading-preview", shot));
    EXPECT_GT(strongBlue, 20) << "the loudest notes";
    // Asks for ten shades and not sixteen, since the palest notes may not lead by enough blue to
    // be counted.
    EXPECT_GE(blues.size(), 10u) << "a shade for each of the notes";
    ASSERT_TRUE(program.Quit());
}

// Exports one theme under three names, then spoils two roles and imports the file again.
// ExportTable gives the whole table as bytes, so a single comparison covers every role.
TEST(AppearanceSectionsProgram, ThemeFilesKeepTwelveBytesARoleAndTheirExactEnding) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    const Started run = Start(program);
    ASSERT_NE(run.list, nullptr);
    UIWindow* window = run.window;
    ColorManager* colors = ColorManager::Instance();
    CxMessage dark(kThemeCode);
    dark.AddString("theme", "Dark");
    window->PostMessage(&dark);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // Taken once the theme has been handled; this is the state the import has to bring back.
    const std::vector<uint8> table = colors->ExportTable();

    // Without the ending it is added; in other letters it is added after them.
    const struct {
        std::string typed;
        std::string written;
    } names[] = {{"/Dark", "/Dark.qvTHEME"},
                 {"/Same.qvTHEME", "/Same.qvTHEME"},
                 {"/Loud.QVTHEME", "/Loud.QVTHEME.qvTHEME"}};
    for (const auto& name : names) {
        // The path is set before the message is posted, so the answer is ready when the export
        // asks for a file.
        script.Path(program.Documents() + name.typed);
        window->PostWhat(kThemeExportCode);
        const std::string written = program.Documents() + name.written;
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(written); })) << written;
        // A file exists from the moment it is created, perhaps before its contents are written, so
        // the size is read only after the window is idle.
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        // The file holds the entries and nothing else: 100 roles would make exactly 1200 bytes.
        EXPECT_EQ(std::filesystem::file_size(written), 12u * uint32(colors->CountRoles()));
    }

    // A changed role comes back exactly from the file; an unreadable file changes nothing.
    colors->SetRoleValue(0xF00000, 0xFF010203);
    // One colour role and one number role are changed, so the import has to restore both kinds.
    colors->SetRoleValue(0xB3FFFF, 7);
    script.Path(program.Documents() + "/Dark.qvTHEME");
    window->PostWhat(kThemeImportCode);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return colors->ExportTable() == table; }));
    CxMessage missing(FourCC("Thmi"));
    // This message carries the path itself, so no scripted answer is set for it.
    missing.AddString("file", (program.Documents() + "/none.qvTHEME").c_str());
    window->PostMessage(&missing);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // A failed read must leave the table whole, with no role cleared or half replaced.
    EXPECT_EQ(colors->ExportTable(), table);
    ASSERT_TRUE(program.Quit());
}
