/*
 * Drives the MIDI import page in a real window on the headless backend, over a real importer whose
 * files the tests write themselves. The fixture builds the page from a set of host callbacks, and
 * a test then opens a file, injects clicks, wheel turns or menu choices, and compares what the
 * page shows with what the importer holds. Input and analysis are handled on other threads, so a
 * test waits for the window, its mouse worker or the importer before it reads a result, and takes
 * the view lock to look views up or read their frames. The importer outlives the window, which
 * lets a test quit the page and build another over the same options.
 */
#include "App/MidiImport/MidiImportPanel.h"

#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/Shell/Hosting/MidiImportChordPreview.h"

#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The length of one bar in the unit the fixtures pass for note starts and lengths: 384, so bar 3
// starts at 1152 and a half-bar note lasts 192.
constexpr int32 kBar = 4 * 96;

// GoogleTest makes a new object for each test, so the importer, the folder and the warnings start
// fresh. Colours and fonts are global instead, which is why SetUp installs them before the first
// window and TearDown takes them away after the last.
struct MidiImportPanelWindow : ::testing::Test {
    void SetUp() override {
        colors.BuildScheme();
        ColorManager::Install(&colors);
        // Starts from a fresh engine, so that faces and functions registered by an earlier test
        // don't change the text widths measured here.
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        engine->LoadBuiltinFaces();
        // The column and button tests measure their texts through this same engine, so their
        // expected widths follow from the face chosen here.
        engine->RegisterFunction("system", "Roboto");
        importer = std::make_unique<MidiImporter>("midiimporter", nullptr, false);
        importer->imprecision = 24;
        Build();
    }
    // Run by SetUp, and again by a test that needs another page. Such a test quits the old window
    // first, since panel and window are simply overwritten. A failed ASSERT in here returns from
    // Build alone; the caller goes on.
    void Build() {
        MidiImportHost host;
        // Warnings may arrive from another thread than the test's, so the list is filled under the
        // mutex, and a test reads it under the same mutex.
        host.showWarning = [this](const std::string& title, const std::string& text) {
            std::lock_guard guard(mutex);
            warnings.push_back(title + ": " + text);
        };
        // The label carries a prefix and the message the bare group: choosing "SF2: Strings Font"
        // must store "Strings Font". The mark compares against the bare group too. current must
        // not be null, because comparing a std::string with a null pointer is undefined.
        host.fillSoundFontMenu = [](UIMenu* menu, const char* current) {
            for (const char* group : {"Piano Font", "Strings Font"}) {
                CxMessage message(FourCC("TRIn"));
                message.AddString("group", group);
                menu->AddItem((new UIMenuItem((std::string("SF2: ") + group).c_str(), &message, 0, 0))
                                  ->SetMarked(std::string(group) == current));
            }
        };
        host.programName = [](int32 program) { return "Program " + std::to_string(program); };
        // The importer's initial map is in neither entry, which gives the drum map test its
        // "Select" state.
        host.drumMaps = [] { return std::vector<std::string>{"Standard Kit", "Brush Kit"}; };
        // Stands in for a library lookup: the map gets its name and is otherwise as DrumMap
        // constructs it. snprintf cuts a name too long for the array and still ends it with a
        // zero.
        host.chooseDrumMap = [this](const std::string& name) {
            DrumMap map;
            std::snprintf(map.name, sizeof map.name, "%s", name.c_str());
            importer->SetDrumMap(map);
        };
        // chordPreview is read here and at no later time, so a test sets it before it calls Build.
        if (chordPreview)
            MidiImportChordPreview::Install(host, *chordPreview);
        // The host takes a copy of the function. Assigning messagePanel after Build doesn't reach
        // a page that is already built.
        host.messagePanel = messagePanel;
        // The panel gets the importer as a plain pointer, so the importer has to live until the
        // window is gone. The host is moved from and must not be used below this line.
        panel = new MidiImportPanel(importer.get(), std::move(host));
        window = new UIWindow(CxRect(100, 100, 1000, 760), "midiimport", "MIDI Import", 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        window->SetRootView(panel);
        window->Show();
        // The size the layout tests start from: 700 high leaves room for the full preview and more
        // than the track list's least height.
        window->ResizeTo(1000, 700);
        window->UpdateNow();
        // Laying out and drawing must have settled before a test takes frames to click at.
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // The order matters: the window goes first, while the importer, colours and fonts it may use
    // still exist. The members are destroyed after this returns.
    void TearDown() override {
        // Null when SetUp failed before the window was made.
        if (window != nullptr)
            window->Quit();
        CxFontEngine::ResetInstance();
        // The installed manager is a member of this fixture, so the global pointer is cleared
        // before the object dies.
        ColorManager::Install(nullptr);
    }

    // The folder belongs to one test, so a name has to be unique within that test alone.
    std::string Save(const MidiFixture& fixture, const char* name) {
        const std::string path = folder.Path() + "/" + name;
        fixture.Save(path);
        return path;
    }
    // A toggle in the list is handled on the window's looper, which clears the flag, rebuilds the list and
    // only then starts the analysis again; the analysis posts its results back to that looper. The flag
    // seen cleared says nothing about the analysis yet, so the looper is waited for first.
    bool WaitAnalysedAgain() {
        if (!UIDriver::WaitIdle(window))
            return false;
        importer->WaitForAnalysis();
        return UIDriver::WaitIdle(window);
    }
    // The steps go from the worker to the screen: the read is started, the panel is waited for,
    // then the window draws and its looper drains. The ASSERT leaves this helper but not the test,
    // which goes on with its own checks.
    void Open(const std::string& path) {
        panel->OpenFile(path);
        panel->WaitIdle();
        window->UpdateNow();
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // The frame is copied under the lock, and the lock is released before the caller clicks. The
    // result serves as a window position: a frame from 40 to 60 across gives x = 50.
    CxPoint Middle(UIView* view) {
        window->LockViews();
        const CxRect frame = view->Frame();
        window->UnlockViews();
        return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    }
    // The cast is unchecked, so T must be the view's real type. The result is null when nothing
    // has the name. Names repeat from row to row: "midiimport" gives the first track's box. A
    // pointer into the track list goes stale when the list is rebuilt, so look it up again after
    // that.
    template <typename T> T* Find(const char* name) {
        window->LockViews();
        auto* view = static_cast<T*>(panel->FindChild(name));
        window->UnlockViews();
        return view;
    }
    // Counts the children of the area, whatever they are: an empty preview gives 1, for its
    // "(None)" entry.
    int32 PreviewButtons() {
        window->LockViews();
        const int32 n = panel->PreviewArea()->CountChildren();
        window->UnlockViews();
        return n;
    }
    // Works the popup as a held press: the button goes down on the field, the item is picked while
    // it is down, and then it is released. Returns false when an earlier menu doesn't close, the
    // item isn't chosen or the worker doesn't come to rest.
    bool Choose(UIPopupField* field, const char* label) {
        window->LockViews();
        const CxRect frame = field->Frame();
        window->UnlockViews();
        // Ten pixels in from the right edge and halfway down the field.
        const int32 x = int32(frame.right) - 10, y = int32(frame.top + frame.Height() / 2);
        // A menu still open from the choice before would take this press, so both it and the
        // worker must be finished first.
        if (!UIDriver::WaitUntil([&] { return window->MouseWorkerIdle() && UIMenu::OpenMenuWindows() == 0; }))
            return false;
        UIDriver::Headless(window)->InjectButton(x, y, UIDriver::kPrimary, true, 0);
        const bool chosen = UIDriver::ChooseMenuItem(label);
        // Released even when the item wasn't found, so that the next input doesn't start with a
        // button held down.
        UIDriver::Headless(window)->InjectButton(x, y, UIDriver::kPrimary, false, 0);
        // The choice's callback writes the importer's options on the press worker without the view lock;
        // the worker going idle after handling the press is what makes those writes visible here.
        return chosen && UIDriver::WaitUntil([&] { return window->MouseWorkerIdle(); });
    }

    // Declared before the importer, and so constructed before it and destroyed after it.
    StandardHarmonyLibraries libraries;
    TempFolder folder;
    ColorManager colors;
    // The main window's chord buttons in the preview, bound to these settings, when given.
    std::optional<MidiImportChordPreview::Settings> chordPreview;
    // Empty unless a test sets it, which has to happen before Build.
    std::function<void(const char* text, const char* detail)> messagePanel;
    // Kept across Build, so a second page starts from the options the first one left.
    std::unique_ptr<MidiImporter> importer;
    // Neither pointer is deleted here: the panel is handed to the window as its root view, and the
    // window ends through Quit.
    MidiImportPanel* panel = nullptr;
    UIWindow* window = nullptr;
    // Guards warnings.
    std::mutex mutex;
    std::vector<std::string> warnings;
};

// Two tracks: single half-bar notes on channel 0, and whole-bar major triads on channel 1 with
// program 48. Both climb a semitone per bar: bar 0 has 72 over 48, 52, 55, and bar 2 has 74 over
// 50, 54, 57. Up to twelve bars the roots differ; bar 12 starts again at the first.
MidiFixture MelodyAndChords(int32 bars) {
    MidiFixture fixture;
    fixture.Chunk().Name("Melody");
    for (int32 bar = 0; bar < bars; ++bar)
        fixture.Note(bar * kBar, 0, 72 + bar % 12, kBar / 2);
    fixture.Chunk().Name("Chords").Program(0, 1, 48);
    for (int32 bar = 0; bar < bars; ++bar)
        for (const int32 offset : {0, 4, 7})
            fixture.Note(bar * kBar, 1, 48 + bar % 12 + offset, kBar);
    return fixture;
}

// The first row's box is clicked, so the melody drops out and the chord track remains as the
// selection.
TEST_F(MidiImportPanelWindow, ClearingImportGreysTheRowAndRunsTheAnalysisAgain) {
    Open(Save(MelodyAndChords(4), "song.mid"));
    EXPECT_TRUE(panel->ImportButton()->IsEnabled());
    EXPECT_NE(std::string(panel->InfoLabel()->Text()).find("File: 2 tracks"), std::string::npos);
    auto* import = Find<UICheckBox>("midiimport");
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(Find<UIControl>("midianalyse")->IsEnabled());
    ASSERT_TRUE(UIDriver::Click(window, Middle(import)));
    // The flag is the first sign that the click was handled; the rebuilt list and the new analysis
    // come later and are waited for next.
    ASSERT_TRUE(WaitFor([&] { return importer->file.TrackAt(0)->import == 0; }));
    ASSERT_TRUE(WaitAnalysedAgain());
    // The list has been rebuilt, so the row's controls are looked up anew rather than kept from
    // before the click.
    window->LockViews();
    auto* analyse = static_cast<UIControl*>(panel->FindChild("midianalyse"));
    auto* convert = static_cast<UIControl*>(panel->FindChild("midiconvert"));
    const bool analyseEnabled = analyse->IsEnabled();
    const bool convertEnabled = convert->IsEnabled();
    window->UnlockViews();
    EXPECT_FALSE(analyseEnabled);
    EXPECT_FALSE(convertEnabled);
    EXPECT_NE(std::string(panel->InfoLabel()->Text()).find("Selection: 1 track,"), std::string::npos);
}

// The conversion button steps through its three states, each click the next one, and shows each in its
// own colour rather than as a pressed button.
TEST_F(MidiImportPanelWindow, TheConversionButtonStepsThroughNoChordAndScale) {
    Open(Save(MelodyAndChords(4), "song.mid"));
    auto* convert = Find<UIControl>("midiconvert");
    ASSERT_NE(convert, nullptr);
    const char* const labels[] = {"No", "Chord+", "Scale+"};
    const uint32 faces[] = {0xB0B0B0, 0x80FF80, 0x56C1FF};
    // The starting state is taken as found. If it is 1, the three clicks must give 2, 0 and 1, so
    // the loop passes through each state and ends where it began.
    const uint32 first = importer->file.TrackAt(0)->convert;
    for (uint32 click = 1; click <= 3; ++click) {
        const uint32 expected = (first + click) % 3;
        SCOPED_TRACE(labels[expected]);
        // Moved off first, so that the face is read without the pointer over it.
        const CxPoint middle = Middle(convert);
        ASSERT_TRUE(UIDriver::Click(window, middle));
        ASSERT_TRUE(WaitFor([&] { return importer->file.TrackAt(0)->convert == expected; }));
        // Takes the pointer out of the button before the pixel is read, as a hover could change
        // the face.
        UIDriver::Headless(window)->InjectMotion(5, 5, 0);
        window->UpdateNow();
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        window->LockViews();
        const std::string label = convert->Label();
        const CxRect frame = convert->Frame();
        window->UnlockViews();
        EXPECT_EQ(label, labels[expected]);
        // Four pixels in from the left at mid height, to read the face and not the label in the
        // middle.
        const uint32 face = UIDriver::Headless(window)->PresentedPixel(int32(frame.left) + 4,
                                                                       int32(frame.top + frame.Height() / 2));
        // The face is shaded: its pixel is nearest its own colour of the three.
        const auto distance = [&](uint32 colour) {
            // The sum of the differences in the three colour bytes. A pixel 0x60C0F0 is 10 + 1 +
            // 15 = 26 from 0x56C1FF but 80 + 16 + 64 = 160 from 0xB0B0B0, so it counts as the
            // first.
            int32 sum = 0;
            for (int32 shift : {0, 8, 16})
                sum += std::abs(int32(face >> shift & 0xFF) - int32(colour >> shift & 0xFF));
            return sum;
        };
        // The expected colour is skipped against itself; a tie with another one fails.
        for (const uint32 other : faces)
            EXPECT_TRUE(other == faces[expected] || distance(faces[expected]) < distance(other))
                << std::hex << face;
    }
}

// Each row's description ("Monophonic", "Polyphonic", ...) explains itself under the pointer.
TEST_F(MidiImportPanelWindow, ATracksDescriptionSaysItIsTheNoteAnalysis) {
    Open(Save(MelodyAndChords(4), "song.mid"));
    for (const char* description : {"Monophonic", "Polyphonic"}) {
        // The rows' descriptions are found by their text. A view without text is passed over,
        // since a std::string can't be made from null.
        UIView* label = viewsearch::FindIn(window, panel, [description](UIView* view) {
            auto* text = dynamic_cast<UITextView*>(view);
            return text != nullptr && text->Text() != nullptr && std::string(text->Text()) == description;
        });
        ASSERT_NE(label, nullptr) << description;
        const CxPoint at = Middle(label);
        window->LockViews();
        // Asks by position, as the pointer would, so a view lying over the label would be noticed.
        UIView* helped = window->HelpViewAt(at);
        const std::string help = helped != nullptr && helped->HelpText() != nullptr ? helped->HelpText() : "";
        window->UnlockViews();
        EXPECT_EQ(help, "Note analysis result") << description;
    }
}

// Forty tracks overflow the list: scrolled down and a row's "IMPORT" cleared, the rebuilt list stays put.
TEST_F(MidiImportPanelWindow, ClearingImportFarDownKeepsTheListWhereItWasScrolled) {
    MidiFixture many;
    for (int32 t = 0; t < 40; ++t)
        many.Chunk().Name("Voice " + std::to_string(t)).Note(0, 0, 60 + t % 24, kBar);
    Open(Save(many, "many.mid"));
    // Looked up afresh at each call: a rebuild replaces the scroll view, and a changed pointer is
    // how the test sees that it happened.
    auto scroller = [&] {
        window->LockViews();
        auto* view = static_cast<UIScrollView*>(panel->FindChild("bcscroller"));
        window->UnlockViews();
        return view;
    };
    UIScrollView* before = scroller();
    ASSERT_NE(before, nullptr);
    window->LockViews();
    const CxRect viewport = before->ContentRect();
    // Without a bar the rectangle is empty, and the height check below ends the test before the
    // wheel is used.
    const CxRect bar = before->ScrollBar(1) != nullptr ? before->ScrollBar(1)->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_GT(bar.Height(), 0.0f);
    // The wheel over the list's bar, as a musician scrolls it.
    for (int32 notch = 0; notch < 6; ++notch)
        ASSERT_TRUE(UIDriver::Wheel(window, CxPoint(bar.left + bar.Width() / 2, bar.top + bar.Height() / 2),
                                    -kNativeWheelNotch));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    window->LockViews();
    // Taken after the wheel has settled and before the click, as the value the rebuilt list must
    // come back to.
    const CxPoint offset = before->Target()->ScrollOffset();
    UICheckBox* visible = nullptr;
    // Takes the first row past the sixth whose box starts inside the viewport. A row scrolled out
    // of sight has a frame as well, but a click there would not reach it.
    for (int32 i = 0; i < 40 && visible == nullptr; ++i) {
        auto* row = static_cast<UIView*>(panel->FindChild("MIDITrkList"))->ChildAt(i);
        auto* box = row != nullptr ? static_cast<UICheckBox*>(row->FindChild("midiimport")) : nullptr;
        if (box != nullptr && i > 5 && viewport.Contains(box->Frame().LeftTop()))
            visible = box;
    }
    window->UnlockViews();
    ASSERT_GT(offset.y, 0.0f) << "the wheel scrolls the list";
    ASSERT_NE(visible, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Middle(visible)));
    // From here on, before and visible belong to the old list and are not used again.
    ASSERT_TRUE(WaitFor([&] { return scroller() != before; }));
    ASSERT_TRUE(WaitAnalysedAgain());
    UIScrollView* after = scroller();
    window->LockViews();
    const CxPoint kept = after->Target()->ScrollOffset();
    window->UnlockViews();
    EXPECT_FLOAT_EQ(kept.y, offset.y);
}

// The file row's buttons draw their icons beside their labels: the clear, history and folder icons, left of
// the label, the frame wide enough for both.
TEST_F(MidiImportPanelWindow, TheFileButtonsShowTheirIconsBesideTheirLabels) {
    struct Case {
        const char* label;
        uint32 icon;
    };
    const Case cases[] = {{"X", MidiImportPanel::kClearIcon},
                          {"Recents", MidiImportPanel::kHistoryIcon},
                          {"Open...", MidiImportPanel::kFolderIcon}};
    window->LockViews();
    UIView* row = panel->FindChild("midifilerow");
    ASSERT_NE(row, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UIControl* button = nullptr;
        for (int32 i = 0; i < row->CountChildren() && button == nullptr; ++i)
            if (auto* each = dynamic_cast<UIControl*>(row->ChildAt(i));
                each != nullptr && std::string(each->Label()) == c.label)
                button = each;
        ASSERT_NE(button, nullptr);
        // Compares the low seven bits of the style; a higher bit may be set without failing this.
        EXPECT_EQ(button->FaceStyle() & 0x7F, UIControl::kFaceImageAndLabel);
        EXPECT_FALSE(button->LabelTruncated());
        // The same arguments as the page's must yield the very same bitmap: the check below
        // compares pointers, not pixels, so another size or colour role fails it.
        const CxBufferWindow* icon =
            RenderIcon(c.icon, UIControl::kRoleButtonText, MidiImportPanel::kFileIconSide, 0);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(button->OffImage(), icon);
        int32 labelWidth = 0;
        CxFontEngine::Instance()->StringWidth(c.label, &labelWidth, nullptr, nullptr);
        EXPECT_GE(button->Frame().Width(), float(icon->Width() + labelWidth));
    }
    window->UnlockViews();
}

// The track columns are as wide as their sample texts in the "system" font, the header over its column,
// and the channel and the program numbers sit at the right edge of their columns.
TEST_F(MidiImportPanelWindow, TheTrackColumnsFitTheirSampleTextsAndTheNumbersAlignRight) {
    Open(Save(MelodyAndChords(2), "song.mid"));
    ASSERT_TRUE(window->UpdateNow());
    // In the order of a row's children, so the index serves for the sample, the header cell and
    // the row cell alike: 3 is the channel and 5 the program number.
    const char* samples[] = {
        "IMPORT", "ANALYZE", "CONVERT", "CH.", "LONG MIDI TRACK NAME", "PRG.", "GM PROGRAM NAMEXXXX"};
    window->LockViews();
    UIView* header = panel->FindChild("miditrackheader");
    UIView* list = panel->FindChild("MIDITrkList");
    const bool listed = header != nullptr && list != nullptr && list->CountChildren() == 2;
    window->UnlockViews();
    // Checked outside the lock, because a failed ASSERT returns at once and would leave the window
    // locked.
    ASSERT_TRUE(listed);
    window->LockViews();
    UIView* chords = list->ChildAt(1);
    for (int32 i = 0; i < int32(std::size(samples)); ++i) {
        SCOPED_TRACE(samples[i]);
        int32 width = 0;
        CxFontEngine::Instance()->StringWidth(samples[i], &width, nullptr, nullptr);
        EXPECT_FLOAT_EQ(chords->ChildAt(i)->Frame().Width(), float(width));
        EXPECT_FLOAT_EQ(header->ChildAt(i)->Frame().left, chords->ChildAt(i)->Frame().left);
    }
    // The rightmost pixel of the text's colour, in the channel ("2") and the program ("48") columns.
    const CxBufferWindow* buffer = window->BackBuffer();
    // Returns the gap between the last inked pixel and the column's right edge, taking the top
    // left pixel as the background. With the edge at 100 and ink up to 98 the gap is 2. With no
    // ink, rightmost stays -1 and the gap is 101, which fails the upper bound.
    auto rightmostInk = [&](UIView* label) {
        const CxRect frame = label->Frame();
        const uint32 ground = buffer->PixelAt(CxPoint(frame.left, frame.top));
        float rightmost = -1;
        for (float y = frame.top; y < frame.bottom; ++y)
            for (float x = frame.left; x < frame.right; ++x)
                if (buffer->PixelAt(CxPoint(x, y)) != ground)
                    rightmost = std::max(rightmost, x);
        return frame.right - rightmost;
    };
    const float channelGap = rightmostInk(chords->ChildAt(3));
    const float programGap = rightmostInk(chords->ChildAt(5));
    window->UnlockViews();
    EXPECT_GE(channelGap, 0.f);
    EXPECT_LE(channelGap, 3.f);
    EXPECT_GE(programGap, 0.f);
    EXPECT_LE(programGap, 3.f);
}

TEST_F(MidiImportPanelWindow, OnlyTheSoundFontChoiceEnablesItsPopup) {
    EXPECT_TRUE(panel->SoundFontPopup()->IsEnabled());
    ASSERT_TRUE(Choose(panel->InstrumentPopup(), "General MIDI Program"));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return !panel->SoundFontPopup()->IsEnabled(); }));
    EXPECT_EQ(importer->useInstrument, MidiImporter::kInstrumentGeneralMidi);
    ASSERT_TRUE(Choose(panel->InstrumentPopup(), "DERoviv.oz2"));
    EXPECT_FALSE(panel->SoundFontPopup()->IsEnabled());

    // A page built over the stored choice 0 starts disabled and is enabled by the SoundFont choice.
    window->Quit();
    // The importer still holds the instrument choice made above, and the new page must take its
    // state from that.
    Build();
    EXPECT_FALSE(panel->SoundFontPopup()->IsEnabled());
    ASSERT_TRUE(Choose(panel->InstrumentPopup(), "Use GM SoundFont:"));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return panel->SoundFontPopup()->IsEnabled(); }));
    // The item's label has the prefix; the group that reaches the importer doesn't.
    ASSERT_TRUE(Choose(panel->SoundFontPopup(), "SF2: Strings Font"));
    ASSERT_TRUE(
        viewsearch::WaitUnderViewLock(window, [&] { return importer->soundFontGroup == "Strings Font"; }));
}

// The drum map field names the importer's map ("Select" for one the library lacks); a map chosen there
// becomes the importer's, and the field and its menu's mark follow.
TEST_F(MidiImportPanelWindow, TheDrumMapChosenBecomesTheImportersAndTheFieldShowsIt) {
    auto* field = Find<UIPopupField>("MIMPdrummap");
    ASSERT_NE(field, nullptr);
    // Returns the field's label and the marked item's label, copied under the lock; an absent one
    // becomes an empty string.
    auto shown = [&] {
        window->LockViews();
        std::string label = field->Label() != nullptr ? field->Label() : "";
        UIMenuItem* marked = field->Menu() != nullptr ? field->Menu()->FindMarkedItem() : nullptr;
        std::string mark = marked != nullptr ? marked->Label() : "";
        window->UnlockViews();
        return std::make_pair(label, mark);
    };
    // No item is marked, since the importer's map is not among the two offered.
    EXPECT_EQ(shown(), std::make_pair(std::string("Select"), std::string()));
    ASSERT_TRUE(Choose(field, "Brush Kit"));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(
        window, [&] { return std::string(importer->drumMap.name) == "Brush Kit"; }));
    EXPECT_EQ(shown(), std::make_pair(std::string("Brush Kit"), std::string("Brush Kit")));
}

TEST_F(MidiImportPanelWindow, ThePreviewShowsTenChordsAtMostOrNone) {
    EXPECT_EQ(PreviewButtons(), 1);
    EXPECT_STREQ(Find<UIControl>("midichord")->Label(), "(None)");
    Open(Save(MelodyAndChords(12), "twelve.mid"));
    // Twelve bars with twelve different roots give twelve chords, more than the preview takes. The
    // importer keeps them all; the limit applies to the buttons.
    ASSERT_EQ(importer->Results().chords.size(), 12u);
    EXPECT_EQ(PreviewButtons(), MidiImportPanel::kMaxPreviewChords);
    EXPECT_GT(panel->ScalePopup()->Menu()->CountItems(), 0);
}

// The track list gives up its height first: the preview keeps its own, empty or full, and gives way only
// in a window too short for both, without raising the page's minimum.
TEST_F(MidiImportPanelWindow, ThePreviewAreaKeepsItsHeightOverTheTrackList) {
    // The preview's height first, the track list's second, both read under one lock so that they
    // belong to the same layout.
    const auto heights = [&] {
        window->LockViews();
        const auto h = std::make_pair(panel->PreviewArea()->Frame().Height(),
                                      panel->FindChild("miditracks")->Frame().Height());
        window->UnlockViews();
        return h;
    };
    EXPECT_FLOAT_EQ(heights().first, 180);
    Open(Save(MelodyAndChords(12), "twelve.mid"));
    const auto [preview, tracks] = heights();
    EXPECT_FLOAT_EQ(preview, 180);
    EXPECT_GT(tracks, 120);

    const auto resize = [&](float height) {
        window->ResizeTo(1000, height);
        window->UpdateNow();
        return UIDriver::WaitIdle(window);
    };
    // With 180 less height the list has shrunk to its least, 120, and the preview gives up the
    // rest, so it lies between 60 and 180.
    ASSERT_TRUE(resize(520));
    const auto [shortPreview, shortTracks] = heights();
    EXPECT_FLOAT_EQ(shortTracks, 120);
    EXPECT_GT(shortPreview, 60);
    EXPECT_LT(shortPreview, 180);
    window->LockViews();
    const float least = panel->minHeight;
    window->UnlockViews();
    EXPECT_LT(least, 520);
    // Too short for both: the preview stops at its own least height, 60.
    ASSERT_TRUE(resize(400));
    EXPECT_FLOAT_EQ(heights().first, 60);
}

TEST_F(MidiImportPanelWindow, AnEmptyFileWarnsAndLeavesNoTracks) {
    const std::string empty = folder.Path() + "/empty.mid";
    // Creates a file of zero bytes: it exists, yet the importer reports it as one that could not
    // be opened.
    std::ofstream(empty).close();
    Open(empty);
    {
        std::lock_guard guard(mutex);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(
            warnings[0],
            "MIDI Import Warnings And Errors: empty.mid:\nThe requested MIDI file could not be opened.");
    }
    EXPECT_FALSE(panel->ImportButton()->IsEnabled());
    window->LockViews();
    auto* none = panel->FindChild("MIDITrkList");
    // A list without tracks still holds one child, so the count to expect is 1 and not 0.
    const bool listed = none != nullptr && none->CountChildren() == 1;
    window->UnlockViews();
    EXPECT_TRUE(listed);
}

// The preview's chords are the chord selector's buttons, coloured and spelled in the scale chosen on the
// page; the options field beside them keeps its choices in the main window's settings.
TEST_F(MidiImportPanelWindow, ThePreviewFollowsTheChosenScaleAndItsOptions) {
    // The page from SetUp was built without chord settings, so it is replaced by one built after
    // they are set.
    window->Quit();
    int32 settings[6] = {ChordButtonSettings::kColorDistance, 2, 0, 0, 0, 0};
    chordPreview.emplace();
    // The preview gets pointers, not values: a choice on the page is written into this array,
    // which is how the test sees it below.
    for (int32 i = 0; i < 6; ++i)
        chordPreview->values[i] = &settings[i];
    Build();
    auto* options = Find<UIPopupField>("midichordoptions");
    ASSERT_NE(options, nullptr);
    window->LockViews();
    const char* row = options->Parent() != nullptr ? options->Parent()->Name() : "";
    window->UnlockViews();
    EXPECT_STREQ(row, "midipreviewrow");

    MidiFixture fixture;
    // Semitones above key 48, a C: major triads on B flat, E flat, F, C and G. The first is 58,
    // 62, 65.
    const int32 roots[] = {10, 3, 5, 0, 7};
    for (int32 bar = 0; bar < 5; ++bar)
        for (const int32 offset : {0, 4, 7})
            fixture.Note(bar * kBar, 0, 48 + roots[bar] + offset, kBar);
    Open(Save(fixture, "flats.mid"));
    const MidiImporter::Snapshot results = importer->Results();
    ASSERT_GE(results.scaleRecords.size(), 2u);
    struct Shown {
        std::string label;
        uint32 face;
    };
    // Collects label and face in the order of the area's children; a child that isn't a chord
    // button is left out, so it shows up as a difference in size.
    auto shown = [&] {
        std::vector<Shown> all;
        window->LockViews();
        for (int32 i = 0; i < panel->PreviewArea()->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIChordButton*>(panel->PreviewArea()->ChildAt(i)))
                all.push_back({button->LabelText(), button->FaceColor()});
        window->UnlockViews();
        return all;
    };
    // Works out label and colour straight from the analysed chords and the given scale, without
    // the page, so that the two ways can be compared.
    auto expected = [&](const Scale* scale, int32 mode) {
        std::vector<Shown> all;
        for (Chord chord : results.chords) {
            const uint32 face = UIChordButton::ColorFor(mode, chord, nullptr, scale);
            all.push_back({UIChordButton::LabelFor(chord, 4103, scale).Text(), face});
        }
        return all;
    };
    // The sizes are compared first, because std::equal reads as many elements from b as a has.
    auto same = [](const std::vector<Shown>& a, const std::vector<Shown>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const Shown& x, const Shown& y) {
                   return x.label == y.label && x.face == y.face;
               });
    };
    EXPECT_TRUE(same(shown(), expected(&results.scaleRecords[0], ChordButtonSettings::kColorDistance)));

    // Another detected scale colours the same chords otherwise.
    size_t other = 1;
    // Looks for a scale that gives a visibly different preview; with one that looks the same, the
    // wait below would pass without a change. If record 1 matches record 0 and record 2 doesn't,
    // other ends as 2.
    while (other < results.scaleRecords.size() &&
           same(expected(&results.scaleRecords[other], ChordButtonSettings::kColorDistance),
                expected(&results.scaleRecords[0], ChordButtonSettings::kColorDistance)))
        ++other;
    ASSERT_LT(other, results.scaleRecords.size());
    // Names and records run in parallel: scales[other] is the label of scaleRecords[other].
    ASSERT_TRUE(Choose(panel->ScalePopup(), results.scales[other].c_str()));
    ASSERT_TRUE(WaitFor([&] {
        return same(shown(), expected(&results.scaleRecords[other], ChordButtonSettings::kColorDistance));
    }));

    ASSERT_TRUE(Choose(options, "Color: None"));
    ASSERT_TRUE(WaitFor([&] { return settings[0] == ChordButtonSettings::kColorNone; }));
    // The colours go, but the spelling must still follow the scale chosen before.
    EXPECT_TRUE(WaitFor([&] {
        return same(shown(), expected(&results.scaleRecords[other], ChordButtonSettings::kColorNone));
    }));
}

// While a file is read the page says so and the pointer waits; it is back once the file is read.
TEST_F(MidiImportPanelWindow, OpeningAFileShowsTheWaitCursorWhileItIsRead) {
    window->Quit();
    std::vector<std::string> panels;
    std::vector<bool> waiting;
    // Runs while the file is being handled and holds that up until the cursor is as expected or
    // the wait times out. The outcome is stored instead of asserted here, and the test judges it
    // after the read.
    messagePanel = [&](const char* text, const char* detail) {
        // The worker reads the file: the window shows the cursor it was asked for meanwhile.
        const bool loading = std::string(text) == "Loading MIDI File...";
        panels.push_back(std::string(text) + "|" + detail);
        // For the loading text the cursor must be the wait cursor; for any other text it must not
        // be.
        waiting.push_back(UIDriver::WaitUntil(
            [&] { return (UIDriver::Headless(window)->Cursor() == NativeCursor::kWait) == loading; }));
    };
    Build();
    window->Activate();
    // Activation takes effect later than the call, and the cursor is checked on the active window.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UIWindow::ActiveWindow() == window; }));
    Open(Save(MelodyAndChords(2), "song.mid"));
    messagePanel = nullptr;
    ASSERT_FALSE(panels.empty());
    EXPECT_EQ(panels.front(), "Loading MIDI File...|Please wait.");
    // One entry per message, true when the cursor matched in time; a single timeout makes the
    // vectors differ.
    EXPECT_EQ(waiting, std::vector<bool>(panels.size(), true));
}

} // namespace
