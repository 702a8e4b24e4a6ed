// The main window's own commands through the running program (themes, shortcut files, focus groups,
// library objects dropped on the window), and the shortcut table's HTML documents.
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The cell class of every row in order: 'S' shaded, 'P' plain.
std::string RowShading(const std::string& document) {
    std::string shading;
    const std::string header = "</th>  </tr>";
    for (size_t at = document.find("<tr>", document.find(header)); at != std::string::npos;
         at = document.find("<tr>", at + 4)) {
        const size_t cell = document.find("class=\"", at) + 7;
        shading += document.compare(cell, 7, "tg-b7b8") == 0 ? 'S' : 'P';
    }
    return shading;
}

TEST(ShortcutHtml, EmptyTableGivesTheHeadAndAHeadingAndBlankRowPerGroup) {
    ShortcutRegistry registry;
    const uint32 groups[] = {FourCC("trak"), FourCC("time"), FourCC("mast"),
                             FourCC("work"), FourCC("edit"), FourCC("chrd")};
    const char* names[] = {"trak", "time", "mast", "work", "edit", "chrd"};
    for (size_t i = 0; i < std::size(groups); ++i)
        registry.AddFocusGroup(groups[i], names[i]);
    for (const bool two : {false, true}) {
        const std::string document = registry.HtmlDocument(two);
        const size_t head = document.find("  </tr>") + 7;
        EXPECT_EQ(two ? 968u : 867u, head);
        EXPECT_EQ("SPSPSPSPSP", RowShading(document)) << two;
        // The groups in their fixed order; the chord selector's group is not exported.
        size_t last = 0;
        for (const char* group :
             {"<b>trak</b>", "<b>time</b>", "<b>mast</b>", "<b>work</b>", "<b>edit</b>"}) {
            const size_t at = document.find(group);
            ASSERT_NE(at, std::string::npos) << group;
            EXPECT_GT(at, last) << group;
            last = at;
        }
        EXPECT_EQ(std::string::npos, document.find("chrd"));
        // Nothing follows the closing blank row.
        EXPECT_EQ(document.size() - 5, document.rfind("</tr>"));
    }
}

TEST(ShortcutHtml, OnlyTheShortcutTextIsEscapedAndTwoColumnsPairNeighbours) {
    ShortcutRegistry registry;
    registry.AddFocusGroup(FourCC("time"), "Timeline");
    registry.AddShortcut(FourCC("time"), FourCC("aaaa"), false, "A<B", 0, 0, 0);
    registry.AddShortcut(FourCC("time"), FourCC("bbbb"), false, "Second", 'B', kShortcutCtrl, 0);
    registry.AddShortcut(FourCC("time"), FourCC("cccc"), false, "Third", 'C', 0, 0);
    const std::string one = registry.HtmlDocument(false);
    EXPECT_NE(std::string::npos, one.find(">A<B<br></td>     <td class=\"tg-yw4l\">&lt;Unassigned&gt;<br>"))
        << one;
    EXPECT_EQ(0u, Count(one, "<Unassigned>"));
    EXPECT_NE(std::string::npos, one.find("<b>Timeline</b>"));
    // The other groups a heading and a blank row each; 'time' its three commands between them.
    EXPECT_EQ(13u, RowShading(one).size());
    const std::string two = registry.HtmlDocument(true);
    EXPECT_NE(std::string::npos,
              two.find(">A<B<br></td>     <td class=\"tg-yw4l\">&lt;Unassigned&gt;<br></td>     "
                       "<td class=\"tg-yw4l\"></td>     <td class=\"tg-yw4l\">Second<br>"))
        << two;
    // The third command has no partner: its right half is empty.
    EXPECT_NE(std::string::npos,
              two.find(">Third<br></td>     <td class=\"tg-b7b8\">C<br></td>     <td "
                       "class=\"tg-b7b8\"></td>     <td class=\"tg-b7b8\"><br></td>     <td "
                       "class=\"tg-b7b8\"><br></td>     </tr>"))
        << two;
    EXPECT_EQ(12u, RowShading(two).size());
}

VARNEditor* StartProgram(ProgramHarness& program, UIWindow** window) {
    *window = program.Start();
    if (*window == nullptr || !program.WaitStarted())
        return nullptr;
    return VARNEditor::Instance();
}

std::vector<uint8> ColourTable() {
    return ColorManager::Instance()->ExportTable();
}

TEST(WindowCommands, ThemesShortcutFilesAndFocusGroupsThroughTheProgram) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);

    // A theme saved without its ending gets it; another scheme applied, the file brings the saved one back.
    ASSERT_NE(nullptr, ColorManager::Instance());
    CxMessage dark(FourCC("Them"));
    dark.AddString("theme", "Desert");
    window->PostMessage(&dark);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::vector<uint8> desert = ColourTable();
    const std::string theme = program.Documents() + "/Mine";
    script.Path(theme);
    window->PostWhat(FourCC("ThmE"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(theme + ".qvTHEME"); }));
    {
        const std::vector<ModalRecord> records = script.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("Save the current theme", records[0].title);
    }
    CxMessage other(FourCC("Them"));
    other.AddString("theme", "Dark");
    window->PostMessage(&other);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ColourTable() != desert; }));
    script.Path(theme + ".qvTHEME");
    window->PostWhat(FourCC("ThmI"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ColourTable() == desert; }));

    // Shortcuts saved to a file come back from it after a change.
    // The registry is the window's looper's: read and changed under its lock.
    ShortcutRegistry& shortcuts = ShortcutRegistry::Get();
    uint32 key = 0;
    ASSERT_TRUE(looperstate::Under(window, [&] {
        key = shortcuts.CountShortcuts() > 0 ? shortcuts.ShortcutAt(0)->key : 0;
        return shortcuts.CountShortcuts() > 0;
    }));
    const std::string keys = program.Documents() + "/Keys.qvKEYS";
    script.Path(keys);
    window->PostWhat(FourCC("ShCE"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(keys); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(looperstate::Under(window, [&] {
        shortcuts.ShortcutAt(0)->key = key + 1;
        return true;
    }));
    script.Path(keys);
    window->PostWhat(FourCC("ShCI"));
    ASSERT_TRUE(looperstate::WaitUntil(window, [&] { return shortcuts.ShortcutAt(0)->key == key; }));

    // The table as HTML: saved under a name, or written to the settings folder and opened.
    const std::string html = program.Documents() + "/Keys";
    script.Path(html);
    window->PostWhat(FourCC("ShCH"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(html + ".html"); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    std::string page;
    ASSERT_TRUE(looperstate::Under(window, [&] {
        page = shortcuts.HtmlDocument(false);
        return true;
    }));
    EXPECT_EQ(page, ReadAll(html + ".html"));
    window->PostWhat(FourCC("ShC2"));
    const std::string fixed = program.SettingsFolder() + "/QVShortcuts.html";
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<ModalRecord> records = script.Records();
        return !records.empty() && records.back().kind == ModalKind::kUrl;
    }));
    ASSERT_EQ(1u, script.Records().back().texts.size());
    EXPECT_EQ("file://" + fixed, script.Records().back().texts[0]);
    ASSERT_TRUE(looperstate::Under(window, [&] {
        page = shortcuts.HtmlDocument(true);
        return true;
    }));
    EXPECT_EQ(page, ReadAll(fixed));

    // Focus groups by their codes; 'focu' goes on to the next one.
    window->PostWhat(FourCC("focT"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return shortcuts.GetFocusGroup() == FourCC("trak"); }));
    window->PostWhat(FourCC("focM"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return shortcuts.GetFocusGroup() == FourCC("mast"); }));
    window->PostWhat(FourCC("focu"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return shortcuts.GetFocusGroup() != FourCC("mast"); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());
}

int32 Luma(uint32 c) {
    return int32(((c >> 16 & 0xFF) * 76 + (c >> 8 & 0xFF) * 152 + (c & 0xFF) * 28) >> 8);
}

// How far the marks inside the rectangle stand out from what lies under them: the largest luminance
// step between a pixel and the pixel of the same line at the rectangle's left edge, which the marks
// leave free (so a face shaded from top to bottom counts as one colour).
int32 MarkContrast(const CxBufferWindow& pixels, CxRect area) {
    int32 most = 0;
    for (float y = area.top; y < area.bottom; ++y) {
        const int32 under = Luma(pixels.PixelAt(CxPoint(area.left, y)));
        for (float x = area.left + 1; x < area.right; ++x)
            most = std::max(most, std::abs(Luma(pixels.PixelAt(CxPoint(x, y))) - under));
    }
    return most;
}

// The pictures on the transport bar's and the top bar's buttons, off and on, and the track header's
// "Expression" slider label over its range and beyond it stand out from what they are drawn on in every
// built-in theme, as the texts do; whichever theme was in force before must not matter.
TEST(WindowCommands, EveryBuiltInThemeKeepsTheButtonPicturesAndTheSliderLabelReadable) {
    // A run after an earlier one of this version: no welcome notice over the pictures kept.
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("auto_save", 0);
        store.SetInt32("firsttimeV2", 0);
        store.SetString("lastver", "3.64");
    });
    UIWindow* window = nullptr;
    ASSERT_NE(StartProgram(program, &window), nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const char* const buttons[] = {"STOP",        "PLAY",        "BACKWARD", "FORWARD",    "REC",
                                   "PLAYSEL",     "LOOP",        "PLSP",     "filebutton", "structurebutton",
                                   "groupbutton", "emodebutton", "PHR",      "RHY"};
    constexpr int32 kReadable = 90;
    for (const char* theme :
         {"Dark", "Desert", "Default V3", "Windy 10", "Orlen.Default", "OS Y", "Default V2"}) {
        SCOPED_TRACE(theme);
        CxMessage message(FourCC("Them"));
        message.AddString("theme", theme);
        window->PostMessage(&message);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        for (int32 value : {0, 1}) {
            std::vector<std::pair<UIControl*, int32>> kept;
            ASSERT_TRUE(window->LockViews());
            size_t found = 0;
            for (const char* name : buttons)
                if (auto* button = dynamic_cast<UIControl*>(window->FindView(name))) {
                    ++found;
                    // A switch that cannot be pressed (REC without a track taking input, PLAYSEL
                    // without a region) is never on.
                    if (value != 0 && !button->IsEnabled())
                        continue;
                    kept.emplace_back(button, button->Value());
                    button->SetValue(value);
                    button->Invalidate(0);
                }
            window->UnlockViews();
            ASSERT_EQ(found, std::size(buttons));
            ASSERT_TRUE(window->UpdateNow());
            ASSERT_TRUE(window->LockViews());
            for (auto [button, before] : kept) {
                const CxBufferWindow* image = value != 0 ? button->OnImage() : button->OffImage();
                const CxRect frame = button->Frame();
                if (image != nullptr) {
                    const float w = float(image->Width()), h = image->Bounds().Height();
                    const float x = frame.left + std::floor((frame.Width() - w) * 0.5f);
                    const float y = frame.top + std::floor((frame.Height() - h) * 0.5f);
                    EXPECT_GE(MarkContrast(*window->BackBuffer(), CxRect(x, y, x + w, y + h)), kReadable)
                        << button->Name() << (value != 0 ? " on" : " off");
                } else {
                    ADD_FAILURE() << button->Name() << " has no picture";
                }
                button->SetValue(before);
                button->Invalidate(0);
            }
            window->UnlockViews();
        }
        ASSERT_TRUE(window->UpdateNow());
        ASSERT_TRUE(window->LockViews());
        const SongEditorHeaderItem* slider = nullptr;
        for (int32 i = 0; i < view->CountRows() && slider == nullptr; ++i)
            if (const SongEditorRow& row = view->RowAt(i); row.kind == kTrackRow && row.header)
                slider = FindHeaderItem(*row.header, FourCC("slid"));
        if (slider != nullptr && slider->slider) {
            const HeaderSlider& s = *slider->slider;
            const float fraction = std::clamp((s.value - s.minimum) / (s.maximum - s.minimum), 0.0f, 1.0f);
            const float left = slider->x, right = slider->x + slider->width;
            const float end = std::floor(left + fraction * slider->width);
            const float top = slider->y, bottom = slider->y + slider->height;
            // The label starts three pixels in; the range ends where the value does.
            EXPECT_GE(MarkContrast(*window->BackBuffer(), CxRect(left + 1, top, end - 1, bottom)), kReadable)
                << "the label over the range";
            EXPECT_GE(MarkContrast(*window->BackBuffer(), CxRect(end + 1, top, right - 1, bottom)), kReadable)
                << "the label beyond the range";
        }
        window->UnlockViews();
        ASSERT_NE(slider, nullptr);
        if (std::string(theme) == "Windy 10" || std::string(theme) == "Desert") {
            // For a person to look at.
            ASSERT_TRUE(window->LockViews());
            const CxBufferWindow& pixels = *window->BackBuffer();
            Screenshot shot;
            const NativeRect client = UIDriver::Headless(window)->ClientFrame();
            shot.width = std::min(int32_t(pixels.Width()), int32_t(client.width));
            shot.height = std::min(int32_t(pixels.Bounds().Height()), int32_t(client.height));
            for (int32_t y = 0; y < shot.height; ++y)
                for (int32_t x = 0; x < shot.width; ++x)
                    shot.pixels.push_back(pixels.PixelAt(CxPoint(float(x), float(y))));
            window->UnlockViews();
            EXPECT_TRUE(SaveScreenshot(
                std::string("main-window-") + (theme[0] == 'W' ? "windy-10" : "desert"), shot));
        }
    }
    ASSERT_TRUE(program.Quit());
}

const SongEditorRow* FindRow(SongEditor* view, int32 kind) {
    for (int32 i = 0; i < view->CountRows(); ++i)
        if (view->RowAt(i).kind == kind)
            return &view->RowAt(i);
    return nullptr;
}

int32 PhraseCount(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    const int32 count = song != nullptr ? song->TrackAt(0)->TrackPhraseCount() : -1;
    VARNEditor::UnlockSong(song);
    return count;
}

// Objects dragged inside the program that no view under the pointer took reach the window, which gives
// them to the song editor when they fall on it; a temporary phrase copy is freed once either way (the
// leak checker and the address checker see to that).
TEST(WindowCommands, ObjectDropsReachTheSongEditorAndTemporaryPhrasesAreFreed) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    UIWindow* window = nullptr;
    VARNEditor* editor = StartProgram(program, &window);
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    CxPoint onChord, onTrack;
    ASSERT_TRUE(window->LockViews());
    const SongEditorRow* master = FindRow(view, kMasterTrackRow);
    const SongEditorRow* lane = FindRow(view, kTrackRow);
    const bool found =
        master != nullptr && lane != nullptr && master->sectionBlocks && !master->sectionBlocks->empty();
    if (found) {
        const SectionBlock& block = master->sectionBlocks->front();
        const CxRect masterRect = view->RowWindowRect(*master);
        onChord = CxPoint(view->Frame().left + float(block.x + 20) - view->ScrollOffset().x,
                          (masterRect.top + masterRect.bottom) / 2);
        const CxRect laneRect = view->RowWindowRect(*lane);
        onTrack = CxPoint(laneRect.right - 40, (laneRect.top + laneRect.bottom) / 2);
    }
    window->UnlockViews();
    ASSERT_TRUE(found);

    const Chord minor = Chord::ChordFromText("Cm");
    CxMessage chord(FourCC("DRch"));
    chord.AddPointer("chord", &minor);
    window->DeliverDrop(onChord, chord);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Song* song = editor->LockCurrentSong();
        SongFragment* section = song != nullptr ? song->FragmentAt(0, 3) : nullptr;
        const bool minorNow = section != nullptr && section->chord.IsSameChordAndBass(&minor, nullptr);
        VARNEditor::UnlockSong(song);
        return minorNow;
    }));

    const int32 phrases = PhraseCount(editor);
    const auto phraseDrop = [](const char* name) {
        CxMessage drop(FourCC("DRph"));
        auto* copy = new PhraseDefinition();
        copy->name = name;
        copy->length = 1024;
        drop.AddBool("delete_phrase", true);
        drop.AddPointer("phrase", copy);
        return drop;
    };
    CxMessage onLane = phraseDrop("Dropped");
    window->DeliverDrop(onTrack, onLane);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PhraseCount(editor) == phrases + 1; }));
    // Outside the song editor nothing takes it, and it is still freed.
    CxMessage elsewhere = phraseDrop("Nowhere");
    window->DeliverDrop(CxPoint(2, 2), elsewhere);
    CxMessage unplaced = phraseDrop("Unplaced");
    window->PostMessage(&unplaced);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(phrases + 1, PhraseCount(editor));
    // The drops changed the composition: quitting asks, and No lets it go.
    script.Button(1);
    ASSERT_TRUE(program.Quit());
}

} // namespace
