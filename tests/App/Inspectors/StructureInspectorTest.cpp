// The "Structure" page over a headless main window: the rows it shows for a small composition, the
// scales dropped on them, what clicking a row selects and opens, and the formats it keeps.
#include "App/Inspectors/StructureInspector.h"
#include "App/MusicControls/ColorPicker.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/BuiltinFaces.h"
#include "support/LooperState.h"
#include "support/PressGate.h"
#include "support/Screenshots.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace songtest;

namespace {

struct HeadlessPlatform {
    HeadlessPlatform() { ::setenv("VELLATONE_PLATFORM", "headless", 1); }
};

// The inspector records its history steps on its own looper, which the window's idle does not cover:
// the test reads them under a lock, once as many as it awaits have come.
class StepLog {
public:
    void Add(const char* text) {
        const std::lock_guard<std::mutex> lock(mMutex);
        mSteps.emplace_back(text);
    }
    std::vector<std::string> After(size_t count) {
        UIDriver::WaitUntil([&] {
            const std::lock_guard<std::mutex> lock(mMutex);
            return mSteps.size() >= count;
        });
        const std::lock_guard<std::mutex> lock(mMutex);
        return mSteps;
    }
    void Clear() {
        const std::lock_guard<std::mutex> lock(mMutex);
        mSteps.clear();
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mSteps;
};

// A browser's row as a drag source: pressed, it starts a drag of its message.
struct DragSource : UIPanelView {
    explicit DragSource(const CxMessage& message)
        : UIPanelView(CxRect(0, 0, 100, 100), "dragsource", 0xFF606060, 0), drag(message),
          picture(CxRect(0, 0, 20, 10), 4) {
        SetFlags(Flags() | kFlagMouseHook);
        auto* pixels = reinterpret_cast<uint32*>(picture.Pixels());
        std::fill(pixels, pixels + 20 * 10, 0xFF3366CCu);
    }
    void MouseDown(CxPoint, uint32, int32, uint32) override {
        Window()->StartDrag(drag, &picture, CxPoint(2, 2));
    }
    CxMessage drag;
    CxBufferWindow picture;
};

// The objects an event was raised with, on the page's looper: read under a lock.
struct Raised {
    std::mutex mutex;
    std::vector<void*> objects;
    static void Add(void* cookie, Context*, void* object, int32, CxMessage*) {
        auto* raised = static_cast<Raised*>(cookie);
        const std::lock_guard<std::mutex> lock(raised->mutex);
        raised->objects.push_back(object);
    }
    std::vector<void*> Objects() {
        const std::lock_guard<std::mutex> lock(mutex);
        return objects;
    }
};

// Part 1 holds a line of eleven chords and a line of nine beats; Part 2 one line and its own tempo,
// signature and scale.
class StructureInspectorTest : public ::testing::Test, HeadlessPlatform {
protected:
    void SetUp() override {
        ModelSettings::ResetAll();
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        SongFragment* nine = LineOf("Nine", {"C", "F"});
        nine->AddChild(Section(256, "G"));
        Build(*song, {Node("Part 1",
                           {LineOf("Long", {"C", "D", "E", "F", "G", "A", "B", "C", "D", "E", "F"}), nine}),
                      Node("Part 2", {LineOf("Coda", {"C", "G"})})});
        song->GetRoot()->SetName("Song");
        song->GetRoot()->beatsPerBar = 4;
        song->GetRoot()->tempo = 120.0f;
        SongFragment* part2 = song->GetRoot()->ChildAt(1);
        part2->tempo = 96.5f;
        part2->beatsPerBar = 3;
        part2->scale.SetByName("Dorian", 2);
        part2->scale.enabled = true;
        song->UpdateStructure();
        events.Subscribe("ActiveViewChanged", &Heard, &heard);
        events.Subscribe("FragmentDataChanged", &Heard, &heard);
    }
    void TearDown() override {
        inspector.reset();
        ModelSettings::ResetAll();
    }
    static void Heard(void* cookie, Context*, void* object, int32, CxMessage*) {
        static_cast<std::vector<void*>*>(cookie)->push_back(object);
    }

    // current (when given) is where the song editor's shown fragment is kept.
    void Create(SongFragment* const* current = nullptr) {
        StructureHost host;
        if (current != nullptr)
            host.currentFragment = [current] { return *current; };
        host.mainWindow = [this] { return main.window; };
        host.lockSong = [this]() -> Song* {
            song->GetLock().Lock();
            return song.get();
        };
        host.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
        host.addHistoryStep = [this](const char* text) { steps.Add(text); };
        host.masterTrackShown = [this] { return masterShown; };
        host.openMasterTrack = [this](SongFragment* fragment, UIWindow*, CxPoint) {
            opened.push_back(fragment);
        };
        host.shownTrack = [this] { return shownTrack; };
        host.message = [this](const char* text) { messages.emplace_back(text); };
        host.trackContentsChanged = [this] { ++contentsChanged; };
        inspector = std::make_unique<StructureInspector>(&app, std::move(host));
    }
    // Opens the page in the main window on the fragment (none: just shows it).
    void Open(SongFragment* fragment) {
        CxMessage open(StructureInspector::kOpen);
        open.AddPoint("pos", CxPoint(10, 10));
        open.AddPointer("window", main.window);
        if (fragment != nullptr)
            open.AddPointer("object", fragment);
        main.window->PostMessageTo(&open, inspector.get());
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(inspector->Link()); }));
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }
    // The whole window painted and kept as the screenshot of that name; the headless window, or null when
    // it did not paint.
    NativeWindowHeadless* PaintedAndKept(const char* name) {
        main.window->InvalidateAll();
        NativeWindowHeadless* native = main.window->UpdateNow() ? UIDriver::Headless(main.window) : nullptr;
        if (native == nullptr)
            return nullptr;
        Screenshot shot;
        shot.pixels = native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot(name, shot));
        return native;
    }
    // The row of the fragment, and where it is drawn.
    StructureListRow* RowOf(SongFragment* fragment) {
        UIListView* list = inspector->List();
        const int32 index = list->IndexOfData(fragment);
        return index >= 0 ? static_cast<StructureListRow*>(list->ItemAt(index)) : nullptr;
    }
    CxPoint MiddleOf(SongFragment* fragment) {
        EXPECT_TRUE(main.window->LockViews());
        StructureListRow* row = RowOf(fragment);
        const CxRect frame = row != nullptr ? row->RowView()->Frame() : CxRect(-10, -10, -10, -10);
        main.window->UnlockViews();
        return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    }
    // A press and release: the rows can be dragged, so the press waits in the list's tracking until the
    // release comes.
    void Tap(CxPoint at, int32_t button = UIDriver::kPrimary) {
        NativeWindowHeadless* native = UIDriver::Headless(main.window);
        ASSERT_NE(nullptr, native);
        native->InjectClicks(int32(at.x), int32(at.y), button, 1, 0);
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }
    void DropScale(const Scale& scale, CxPoint at) {
        CxMessage drop(StructureInspector::kDropScale);
        drop.AddPointer("scale", const_cast<Scale*>(&scale));
        drop.AddPoint("drop_point", at);
        main.window->PostMessageTo(&drop, inspector.get());
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }

    // The message dragged from a window beside the page, as a browser drags its record, and let go over
    // the middle of the fragment's row.
    void DragFromBrowser(const CxMessage& drag, SongFragment* row) {
        TestWindow browser(100, 100, "browserwindow");
        browser.window->MoveTo(CxPoint(1200, 100));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser.window->Frame().left == 1200; }));
        browser.Add(new DragSource(drag));
        const CxPoint at = MiddleOf(row);
        const CxRect mainFrame = main.window->Frame();
        const int32 x = int32(mainFrame.left + at.x) - 1200;
        const int32 y = int32(mainFrame.top + at.y) - 100;
        browser.native->InjectButton(50, 50, UIDriver::kPrimary, true, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser.window->IsDragging(); }));
        browser.native->InjectMotion(x, y, 0);
        browser.native->InjectMotion(x + 1, y, 0);
        browser.native->InjectButton(x + 1, y, UIDriver::kPrimary, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return !browser.window->IsDragging(); }));
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }

    // Read under the song lock, which the page's edits hold.
    template <typename Read> auto Locked(Read read) {
        song->GetLock().Lock();
        auto value = read();
        song->GetLock().Unlock();
        return value;
    }
    void Command(uint32 code, SongFragment* fragment) {
        CxMessage command(code);
        command.AddPointer("fragment", fragment);
        main.window->PostMessageTo(&command, inspector.get());
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    }
    std::vector<std::string> ChildNames(SongFragment* node) {
        std::vector<std::string> names;
        for (int32 i = 0; i < node->CountChildren(); ++i)
            names.emplace_back(node->ChildAt(i)->GetName());
        return names;
    }

    static std::string ChordNameOf(SongFragment* section) {
        Chord chord = section->chord;
        return chord.NameText(0, nullptr);
    }
    SongFragment* Part(int32 p) { return song->GetRoot()->ChildAt(p); }
    SongFragment* Line(int32 p, int32 l) { return Part(p)->ChildAt(l); }

    Context app{"app"};
    Context events{"listener", &app};
    std::vector<void*> heard;
    Raised structure;
    TestWindow main{900, 700, "editorwindow"};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    StandardHarmonyLibraries libraries;
    std::unique_ptr<StructureInspector> inspector;
    bool masterShown = false;
    StepLog steps;
    std::vector<SongFragment*> opened;
    Track* shownTrack = nullptr;
    std::vector<std::string> messages;
    int32 contentsChanged = 0;
};

} // namespace

TEST_F(StructureInspectorTest, RowsShowTheTreeWithLengthsChordsAndWhatEachSetsItself) {
    Create();
    Open(nullptr);
    // The composition, its parts and their lines; no chord sections.
    ASSERT_EQ(6, inspector->List()->CountItems());
    EXPECT_STREQ("Song (15 bars 1 beats)", RowOf(song->GetRoot())->Text()) << RowOf(song->GetRoot())->Text();
    EXPECT_STREQ("1.1", RowOf(song->GetRoot())->StartShown());
    EXPECT_STREQ("Nine (2 bars 1 beats): C F G", StructureListRow::NameText(Line(0, 1), 1).Text());
    // At most ten chords, then an ellipsis.
    EXPECT_STREQ("Long (11 bars): C D E F G A B C D E...", StructureListRow::NameText(Line(0, 0), 1).Text());
    struct Case {
        int32 format;
        const char* text;
    };
    for (const Case& c : {Case{-1, "Nine: C F G"}, Case{0, "Nine (9 beats): C F G"}}) {
        EXPECT_STREQ(c.text, StructureListRow::NameText(Line(0, 1), c.format).Text()) << c.format;
    }
    // Starts in bars and beats from the composition's signature.
    EXPECT_STREQ("14.2", StructureListRow::StartText(Part(1), 1).Text());
    EXPECT_STREQ("54", StructureListRow::StartText(Part(1), 0).Text());
    EXPECT_STREQ("D Dorian, 96.50 BPM, 3/X", StructureListRow::InfoText(Part(1)).Text());
    EXPECT_STREQ("", StructureListRow::InfoText(Line(1, 0)).Text());
}

// Parts and lines carry a swatch of their colour before their name; a colour chosen for a part
// gives its lines the automatic colour again, a line's only changes the line.
TEST_F(StructureInspectorTest, PartsAndLinesShowTheirColourInASwatchThatSetsIt) {
    Part(0)->color = 0xFF2050A0;
    Line(0, 0)->color = 0xFFA02020;
    Create();
    Open(nullptr);
    ASSERT_TRUE(main.window->LockViews());
    EXPECT_EQ(RowOf(song->GetRoot())->Swatch(), nullptr);
    ColorPicker* part = RowOf(Part(0))->Swatch();
    ColorPicker* line = RowOf(Line(0, 1))->Swatch();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(part->GetColor(), 0xFF2050A0u);
    main.window->UnlockViews();
    NativeWindowHeadless* native = PaintedAndKept("structure-list-swatches");
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(main.window->LockViews());
    const CxRect swatch = part->Frame();
    const CxRect row = RowOf(Part(0))->RowView()->Frame();
    main.window->UnlockViews();
    // Drawn inside its row, before the name, in the part's colour.
    EXPECT_LT(swatch.right, row.left + row.Width() / 2);
    EXPECT_LE(swatch.right, row.left + RowOf(Part(0))->TextStart());
    EXPECT_GE(swatch.top, row.top);
    EXPECT_LE(swatch.bottom, row.bottom);
    const uint32 pixel = native->PresentedPixel(int32(swatch.left + swatch.Width() / 2),
                                                int32(swatch.top + swatch.Height() / 2));
    // (the swatch shows the colour as its picker keeps it, in hue, saturation and brightness)
    for (int32 shift : {0, 8, 16})
        EXPECT_NEAR(int32((pixel >> shift) & 0xFF), int32((0x2050A0u >> shift) & 0xFF), 2)
            << std::hex << pixel;

    // The slider panel's choice for the part: the part takes it, its lines go automatic again.
    ASSERT_TRUE(main.window->LockViews());
    part->TakeHsv(RgbToHsvPacked(0xFF20A050));
    main.window->UnlockViews();
    EXPECT_EQ(Part(0)->color & 0xFFFFFF, part->GetColor() & 0xFFFFFF);
    EXPECT_NE(Part(0)->color & 0xFFFFFF, 0x2050A0u);
    EXPECT_NE(Line(0, 0)->color, 0xFFA02020u) << "the line follows its part again";
    // A line's choice is the line's alone.
    const uint32 partColor = Part(0)->color;
    ASSERT_TRUE(main.window->LockViews());
    line->TakeHsv(RgbToHsvPacked(0xFFA0A020));
    main.window->UnlockViews();
    EXPECT_EQ(Line(0, 1)->color & 0xFFFFFF, line->GetColor() & 0xFFFFFF);
    EXPECT_EQ(Part(0)->color, partColor);
    // The colours are saved: each choice is a step (a drag's many choices merge into one).
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_EQ((std::vector<std::string>(2, "*Part/Line colour changed")), steps.After(2));
}

// A row with its second line in the same font is two one-line rows high: the lines keep two pixels
// between them and the second starts below the first's full height.
TEST_F(StructureInspectorTest, ASecondLineAddsAWholeLineToTheRow) {
    Create();
    Open(nullptr);
    ASSERT_TRUE(main.window->LockViews());
    StructureListRow* two = RowOf(Part(1));
    StructureListRow* one = RowOf(Line(1, 0));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(one, nullptr);
    two->UpdatePreferredSize();
    one->UpdatePreferredSize();
    const float oneHeight = one->preferredHeight;
    const float twoHeight = two->preferredHeight;
    const float secondTop = two->SecondTextTop();
    main.window->UnlockViews();
    EXPECT_FLOAT_EQ(twoHeight, 2 * oneHeight);
    EXPECT_GE(secondTop, oneHeight);
}

TEST_F(StructureInspectorTest, ADroppedScaleTakesTheKeyTheRowWasIn) {
    Create();
    Open(nullptr);
    Scale cMajor;
    cMajor.SetByName("Major", 0);
    cMajor.enabled = true;
    // Outside the list and without a scale nothing changes.
    DropScale(cMajor, CxPoint(-5, -5));
    CxMessage empty(StructureInspector::kDropScale);
    empty.AddPoint("drop_point", MiddleOf(Part(1)));
    main.window->PostMessageTo(&empty, inspector.get());
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_STREQ("Dorian", Part(1)->scale.name);
    EXPECT_TRUE(heard.empty());

    DropScale(cMajor, MiddleOf(Part(1)));
    EXPECT_STREQ("Major", Part(1)->scale.name);
    EXPECT_EQ(2, Part(1)->scale.Base());
    // A row without a scale of its own takes the dropped one as it is.
    DropScale(cMajor, MiddleOf(Line(0, 1)));
    EXPECT_TRUE(Line(0, 1)->scale.IsUsable());
    EXPECT_EQ(0, Line(0, 1)->scale.Base());
    EXPECT_EQ((std::vector<void*>{Part(1), Line(0, 1)}), heard);
    EXPECT_EQ((std::vector<std::string>{"Scale 'D Major' dropped", "Scale 'C Major' dropped"}),
              steps.After(2));
    // The rows say so.
    EXPECT_NE(std::string::npos, std::string(RowOf(Part(1))->Text()).find("Part 2"));
    EXPECT_STREQ("D Major, 96.50 BPM, 3/X", StructureListRow::InfoText(Part(1)).Text());
}

TEST_F(StructureInspectorTest, ClickingARowSelectsItsFragmentAloneAndOpensTheMasterTrackPage) {
    Create();
    Line(1, 0)->ChildAt(0)->selected = 1;
    Open(nullptr);
    // A click selects the line alone; the closed master track page is left closed.
    Tap(MiddleOf(Line(0, 1)));
    EXPECT_EQ(1, Line(0, 1)->selected);
    EXPECT_EQ(0, Line(1, 0)->ChildAt(0)->selected);
    EXPECT_TRUE(opened.empty());
    // With the page open a click shows the row there.
    masterShown = true;
    Tap(MiddleOf(Part(1)));
    EXPECT_EQ(0, Line(0, 1)->selected);
    EXPECT_EQ((std::vector<SongFragment*>{Part(1)}), opened);
    // A secondary click opens it whatever.
    masterShown = false;
    Tap(MiddleOf(Line(0, 0)), UIDriver::kSecondary);
    EXPECT_EQ((std::vector<SongFragment*>{Part(1), Line(0, 0)}), opened);
    // A double click makes the row the song editor's view.
    heard.clear();
    ASSERT_TRUE(UIDriver::DoubleClick(main.window, MiddleOf(Line(1, 0))));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_EQ((std::vector<void*>{Line(1, 0)}), heard);
}

TEST_F(StructureInspectorTest, TheListKeepsCollapsedRowsAndTheSelectionAcrossRebuilds) {
    Create();
    Open(Line(0, 1));
    EXPECT_EQ(RowOf(Line(0, 1)), inspector->List()->SelectedItem(0));
    ASSERT_TRUE(main.window->LockViews());
    inspector->List()->SetExpanded(RowOf(Part(0)), false);
    main.window->UnlockViews();
    CxMessage changed(StructureInspector::kEvent);
    changed.AddString("name", "SongStructureChanged");
    changed.AddPointer("object", Part(1));
    main.window->PostMessageTo(&changed, inspector.get());
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_EQ(1, Part(0)->collapsed);
    EXPECT_FALSE(RowOf(Part(0))->IsExpanded());
    EXPECT_TRUE(RowOf(Part(1))->IsExpanded());
    EXPECT_EQ(RowOf(Part(1)), inspector->List()->SelectedItem(0));
}

TEST_F(StructureInspectorTest, StoredFormatsOutsideTheirTablesAreHeldWithin) {
    struct Case {
        int32 storedPosition, storedLength, position, length;
    };
    for (const Case& c : {Case{99, -5, 6, -1}, Case{-3, 7, 0, 6}, Case{2, 0, 2, 0}}) {
        CxMessage stored;
        stored.AddInt32("show_timecode", c.storedPosition);
        stored.AddInt32("show_length", c.storedLength);
        app.EnsurePreferences()->RemoveName(StructureInspector::kContextName);
        app.EnsurePreferences()->AddMessage(StructureInspector::kContextName, stored);
        Create();
        EXPECT_EQ(c.position, inspector->PositionFormat()) << c.storedPosition;
        EXPECT_EQ(c.length, inspector->LengthFormat()) << c.storedLength;
        inspector.reset();
    }
}

TEST_F(StructureInspectorTest, RowCommandsAddDuplicateAndDeletePartsAndLinesInOneStepEach) {
    using Names = std::vector<std::string>;
    Create();
    Open(nullptr);
    const int32 partLength = Part(0)->length;
    // A copy after the first part: its lines and chords, a free name, the second part moved on.
    Command(StructureInspector::kAddAfter, Part(0));
    ASSERT_EQ(3, song->GetRoot()->CountChildren());
    EXPECT_EQ((Names{"Part 1", "Part 3", "Part 2"}), ChildNames(song->GetRoot()));
    EXPECT_EQ((Names{"Long", "Nine"}), ChildNames(Part(1)));
    EXPECT_EQ(partLength, Part(1)->position);
    EXPECT_EQ(2 * partLength, Part(2)->position);
    EXPECT_EQ(1, Part(1)->selected);
    EXPECT_EQ(0, Part(0)->selected);
    EXPECT_EQ(RowOf(Part(1)), inspector->List()->SelectedItem(0));
    // A line before the second line of the first part.
    Command(StructureInspector::kAddBefore, Line(0, 1));
    EXPECT_EQ((Names{"Long", "Line 1", "Nine"}), ChildNames(Part(0)));
    EXPECT_EQ(Line(0, 2)->length, Line(0, 1)->length);
    // A duplicate of the last part's only line, then deletes down to one line: the last one stays.
    Command(StructureInspector::kDuplicate, Line(2, 0));
    EXPECT_EQ((Names{"Coda", "Line 1"}), ChildNames(Part(2)));
    Command(StructureInspector::kDelete, Line(2, 0));
    EXPECT_EQ((Names{"Line 1"}), ChildNames(Part(2)));
    Command(StructureInspector::kDelete, Line(2, 0));
    EXPECT_EQ((Names{"Line 1"}), ChildNames(Part(2)));
    // The composition row and chord sections are not rows to copy.
    Command(StructureInspector::kAddAfter, song->GetRoot());
    Command(StructureInspector::kAddAfter, Line(0, 0)->ChildAt(0));
    EXPECT_EQ(3, song->GetRoot()->CountChildren());
    EXPECT_EQ(11, Line(0, 0)->CountChildren());
    EXPECT_EQ((Names{"Part/Line added", "Part/Line added", "Part/Line duplicated", "Part/Line removed"}),
              steps.After(4));
    // Each row is in the list again.
    EXPECT_EQ(10, inspector->List()->CountItems());
}

// Four lines of four bars; a phrase inside the third (bars 9-12) and one starting the fourth.
TEST_F(StructureInspectorTest, AddAfterMovesTheLaterPhrasesAndDuplicateAlsoCopiesTheLinesBars) {
    song = std::make_unique<Song>();
    Build(*song, {Node("Part 1", {LineOf("A", {"C", "F", "G", "C"}), LineOf("B", {"C", "F", "G", "C"}),
                                  LineOf("C", {"C", "F", "G", "C"}), LineOf("D", {"C", "F", "G", "C"})})});
    song->GetRoot()->beatsPerBar = 4;
    song->UpdateStructure();
    Track* track = song->CreateTrack(nullptr, 0);
    PhraseDefinition definition;
    for (const int32 tick : {8192 + 256, 12288}) {
        auto* phrase = new Phrase(&definition);
        phrase->SetLength(512);
        ASSERT_TRUE(track->AddPhrase(phrase, tick));
    }
    const auto starts = [&] {
        std::vector<int32> found;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            found.push_back(track->TrackPhraseAt(i)->Start());
        std::sort(found.begin(), found.end());
        return found;
    };
    Create();
    Open(nullptr);
    ASSERT_EQ(8192, Line(0, 2)->position);
    ASSERT_EQ(4096, Line(0, 2)->length);
    // A new line after bars 9-12: the phrase of bar 13 moves four bars on, the one inside stays.
    Command(StructureInspector::kAddAfter, Line(0, 2));
    EXPECT_EQ((std::vector<int32>{8192 + 256, 16384}), starts());
    // The duplicate repeats the line's phrase in bars 13-16 and moves the rest on again.
    Command(StructureInspector::kDuplicate, Line(0, 2));
    EXPECT_EQ((std::vector<int32>{8192 + 256, 12288 + 256, 20480}), starts());
    EXPECT_EQ(6, song->GetRoot()->ChildAt(0)->CountChildren());
    EXPECT_EQ((std::vector<std::string>{"Part/Line added", "Part/Line duplicated"}), steps.After(2));
}

TEST_F(StructureInspectorTest, ASelectedRowShowsItsToolsAndTheirButtonsRunTheCommands) {
    Create();
    Open(nullptr);
    ASSERT_TRUE(main.window->LockViews());
    const int32 layers = main.window->CountLayers();
    main.window->UnlockViews();
    // The composition row has no tools.
    Tap(MiddleOf(song->GetRoot()));
    EXPECT_EQ(layers, main.window->CountLayers());

    Tap(MiddleOf(Line(0, 1)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return main.window->CountLayers() == layers + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    ASSERT_TRUE(main.window->LockViews());
    UIView* after = main.window->FindViewInLayers("After");
    const CxRect at = after != nullptr ? after->Frame() : CxRect();
    const bool deletable = main.window->FindViewInLayers("Delete") != nullptr;
    main.window->UnlockViews();
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(deletable);
    ASSERT_TRUE(UIDriver::Click(main.window, CxPoint(at.left + at.Width() / 2, at.top + at.Height() / 2)));
    // The page edits the composition under its lock on the page's looper while the test polls.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Locked([&] { return Part(0)->CountChildren() == 3; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_STREQ("Line 1", Line(0, 2)->GetName());
    EXPECT_EQ(std::vector<std::string>{"Part/Line added"}, steps.After(1));
    // The rebuilt list leaves no tools of the old rows behind: the tools shown are the new line's.
    SongFragment* added = Line(0, 2);
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        if (!main.window->LockViews())
            return false;
        int32 shown = 0;
        bool theirs = true;
        for (int32 i = 0; i < main.window->CountLayers(); ++i) {
            UILayer* layer = main.window->LayerAt(i);
            auto* tool = layer != nullptr && layer->view != nullptr
                             ? dynamic_cast<UIControl*>(layer->view->FindChild("After"))
                             : nullptr;
            void* fragment = nullptr;
            if (tool == nullptr)
                continue;
            ++shown;
            theirs = theirs && tool->Message() != nullptr &&
                     tool->Message()->FindPointer("fragment", &fragment) == kCxOk && fragment == added;
        }
        main.window->UnlockViews();
        return shown == 1 && theirs;
    }));
}

// Thirty lines, more than the page shows: a command on the lowest row shown selects its new row with the
// tools of that row, scrolled into view; a delete selects the row that takes the deleted one's place, with
// its tools, and says which row that is.
TEST_F(StructureInspectorTest, ARowCommandSelectsTheRowItLeavesWithItsToolsInView) {
    song = std::make_unique<Song>();
    SongFragment* part = Node("Part 1", {});
    for (int32 i = 1; i <= 30; ++i)
        part->AddChild(LineOf(("L" + std::to_string(i)).c_str(), {"C"}));
    Build(*song, {part, Node("Part 2", {LineOf("Coda", {"C"})})});
    song->UpdateStructure();
    events.Subscribe("SongStructureChanged", &Raised::Add, &structure);
    Create();
    Open(nullptr);
    UIListView* list = inspector->List();
    // The lowest line whose row is shown whole.
    SongFragment* lowest = nullptr;
    ASSERT_TRUE(main.window->LockViews());
    const CxRect shown = list->Frame();
    for (int32 i = 0; i < Part(0)->CountChildren(); ++i) {
        StructureListRow* row = RowOf(Line(0, i));
        if (row != nullptr && row->RowView()->Frame().bottom <= shown.bottom)
            lowest = Line(0, i);
    }
    main.window->UnlockViews();
    ASSERT_NE(lowest, nullptr);
    ASSERT_NE(lowest, Line(0, 29)) << "the list shows every line";
    // The tools the window shows: the fragment their buttons act on, and the row's frame they sit on.
    const auto tools = [&](const char* button) -> SongFragment* {
        UIView* view = main.window->FindViewInLayers(button);
        auto* control = dynamic_cast<UIControl*>(view);
        void* pointer = nullptr;
        if (control == nullptr || control->Message() == nullptr ||
            control->Message()->FindPointer("fragment", &pointer) != kCxOk)
            return nullptr;
        return static_cast<SongFragment*>(pointer);
    };
    const auto selectedWithTools = [&](SongFragment* fragment) {
        if (!main.window->LockViews())
            return false;
        StructureListRow* row = RowOf(fragment);
        UIView* after = main.window->FindViewInLayers("After");
        bool ok = row != nullptr && list->SelectedItem(0) == row && tools("After") == fragment;
        if (ok) {
            const CxRect frame = row->RowView()->Frame();
            const CxRect button = after->Frame();
            ok = frame.top >= list->Frame().top && frame.bottom <= list->Frame().bottom &&
                 button.bottom > frame.top && button.top < frame.bottom;
        }
        main.window->UnlockViews();
        return ok;
    };
    const auto click = [&](const char* button) {
        ASSERT_TRUE(main.window->LockViews());
        UIView* view = main.window->FindViewInLayers(button);
        const CxPoint at = view != nullptr ? view->Frame().Center() : CxPoint(-1, -1);
        main.window->UnlockViews();
        ASSERT_GE(at.x, 0) << button;
        ASSERT_TRUE(UIDriver::Click(main.window, at));
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    };
    Tap(MiddleOf(lowest));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selectedWithTools(lowest); }));
    SongFragment* current = lowest;
    // Each command with where its new row lands relative to the row it was pressed on.
    const struct {
        const char* command;
        int32 offset;
    } commands[] = {{"After", 1}, {"Before", 0}, {"Dup", 1}};
    for (const auto& [command, offset] : commands) {
        SCOPED_TRACE(command);
        const int32 lines = Part(0)->CountChildren();
        const int32 at = Part(0)->IndexOfChild(current);
        click(command);
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] { return Locked([&] { return Part(0)->CountChildren() == lines + 1; }); }));
        SongFragment* added = Line(0, at + offset);
        EXPECT_EQ(Part(0)->IndexOfChild(current), at + 1 - offset)
            << "the pressed row stays beside the new one";
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return selectedWithTools(added); }));
        current = added;
    }
    // The tools shown are the second copy's: deleting it selects the row now in its place.
    const int32 at = Part(0)->IndexOfChild(current);
    SongFragment* next = Line(0, at + 1);
    const size_t raisedBefore = structure.Objects().size();
    click("Delete");
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return Locked([&] { return Part(0)->IndexOfChild(next) == at; }); }));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return selectedWithTools(next); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return structure.Objects().size() > raisedBefore; }));
    EXPECT_EQ(structure.Objects().back(), next);
    EXPECT_EQ((std::vector<std::string>{"Part/Line added", "Part/Line added", "Part/Line duplicated",
                                        "Part/Line removed"}),
              steps.After(4));
}

// Four lines of four bars, a phrase inside the third and one starting the fourth: "Rep" on the third
// line's row puts a repetition of it after it that plays the line's phrase again as a ghost.
TEST_F(StructureInspectorTest, TheRepeatButtonRepeatsTheLineWithGhostsOfItsPhrases) {
    song = std::make_unique<Song>();
    Build(*song, {Node("Part 1", {LineOf("A", {"C", "F", "G", "C"}), LineOf("B", {"C", "F", "G", "C"}),
                                  LineOf("C", {"Am", "Dm", "G", "C"}), LineOf("D", {"C", "F", "G", "C"})})});
    song->GetRoot()->beatsPerBar = 4;
    song->UpdateStructure();
    Track* track = song->CreateTrack(nullptr, 0);
    PhraseDefinition definition;
    std::vector<Phrase*> placed;
    for (const int32 tick : {8192 + 256, 12288}) {
        auto* phrase = new Phrase(&definition);
        phrase->SetLength(512);
        ASSERT_TRUE(track->AddPhrase(phrase, tick));
        placed.push_back(phrase);
    }
    Create();
    Open(nullptr);
    ASSERT_TRUE(main.window->LockViews());
    const int32 layers = main.window->CountLayers();
    main.window->UnlockViews();
    SongFragment* repeated = Line(0, 2);
    Tap(MiddleOf(repeated));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return main.window->CountLayers() == layers + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    ASSERT_TRUE(main.window->LockViews());
    UIView* repeat = main.window->FindViewInLayers("Rep");
    UIView* dup = main.window->FindViewInLayers("Dup");
    const CxRect at = repeat != nullptr ? repeat->Frame() : CxRect();
    const CxRect dupAt = dup != nullptr ? dup->Frame() : CxRect();
    const std::string help = repeat != nullptr ? repeat->HelpText() : "";
    main.window->UnlockViews();
    ASSERT_NE(nullptr, repeat);
    ASSERT_NE(nullptr, dup);
    EXPECT_EQ("Repeat With Linked Phrases", help);
    // Under "Dup", as "Add After" is under "Add Before".
    EXPECT_GE(at.top, dupAt.bottom);
    EXPECT_EQ(dupAt.left, at.left);

    ASSERT_TRUE(UIDriver::Click(main.window, CxPoint(at.left + at.Width() / 2, at.top + at.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Locked([&] { return Part(0)->CountChildren() == 5; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "./C", "D"}), ChildNames(Part(0)));
    SongFragment* repetition = Line(0, 3);
    EXPECT_TRUE(repetition->IsReference());
    EXPECT_EQ(12288, repetition->position);
    EXPECT_EQ(4096, repetition->length);
    ASSERT_EQ(4, repetition->CountChildren());
    EXPECT_EQ("A Minor", ChordNameOf(repetition->ChildAt(0)));
    EXPECT_EQ(1, repetition->selected);
    EXPECT_EQ(0, repeated->selected);
    EXPECT_EQ(RowOf(repetition), inspector->List()->SelectedItem(0));
    EXPECT_EQ(16384, Line(0, 4)->position);
    // The line's phrase plays again in the repetition, following its source; the rest moves on.
    ASSERT_EQ(3, track->TrackPhraseCount());
    Phrase* ghost = nullptr;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        if (track->TrackPhraseAt(i)->Start() == 12288 + 256)
            ghost = track->TrackPhraseAt(i);
    ASSERT_NE(nullptr, ghost);
    EXPECT_EQ(placed[0], ghost->source);
    EXPECT_FALSE(ghost->sourcedetached);
    EXPECT_EQ(8192 + 256, placed[0]->Start());
    EXPECT_EQ(16384, placed[1]->Start());
    EXPECT_EQ(std::vector<std::string>{"Part/Line repeated"}, steps.After(1));
}

TEST_F(StructureInspectorTest, TheHeaderPopupsChooseHowStartsAndLengthsAreShown) {
    Create();
    Open(nullptr);
    // Through the menu as a person picks it.
    ASSERT_TRUE(main.window->LockViews());
    const CxRect face = inspector->StartPopup()->Frame();
    main.window->UnlockViews();
    const CxPoint at(face.right - 10, face.top + face.Height() / 2);
    UIDriver::Headless(main.window)->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Beats"));
    ASSERT_TRUE(looperstate::WaitUntil(main.window, [&] { return inspector->PositionFormat() == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_STREQ("Song (15 bars 1 beats)", RowOf(song->GetRoot())->Text());
    EXPECT_STREQ("1", RowOf(song->GetRoot())->StartShown());
    EXPECT_TRUE(inspector->StartPopup()->Menu()->ItemAt(0)->IsMarked());
    // "Hide" leaves the lengths out.
    CxMessage hide(StructureInspector::kLengthFormat);
    hide.AddInt32("format", -1);
    main.window->PostMessageTo(&hide, inspector.get());
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_EQ(-1, inspector->LengthFormat());
    EXPECT_STREQ("Part 2", RowOf(Part(1))->Text());
    EXPECT_STREQ("54", RowOf(Part(1))->StartShown());
    EXPECT_TRUE(inspector->LengthPopup()->Menu()->ItemAt(0)->IsMarked());
    // "(Length)" stands over the names: after a spacer as wide as the starts, wider for a clock.
    const auto spacerWidth = [&] {
        EXPECT_TRUE(main.window->LockViews());
        const float width = inspector->HeaderSpacer()->Frame().Width();
        const float gap = inspector->LengthPopup()->Frame().left - inspector->StartPopup()->Frame().right;
        main.window->UnlockViews();
        EXPECT_GE(gap, width);
        return width;
    };
    const float beats = StructureListRow::StartColumnWidth(false);
    const float clock = StructureListRow::StartColumnWidth(true);
    ASSERT_GT(clock, beats);
    EXPECT_FLOAT_EQ(spacerWidth(), 13 + beats);
    ASSERT_TRUE(main.window->LockViews());
    const CxRect wider = inspector->StartPopup()->Frame();
    main.window->UnlockViews();
    UIDriver::Headless(main.window)->InjectClicks(int32(wider.right - 10), int32(at.y), 1, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("SMPTE 25 fps"));
    ASSERT_TRUE(looperstate::WaitUntil(main.window, [&] { return inspector->PositionFormat() == 4; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_FLOAT_EQ(spacerWidth(), 13 + clock);
}

TEST_F(StructureInspectorTest, DroppedRowsMoveTheirPartOrLineWhereTheDropSays) {
    using Names = std::vector<std::string>;
    Line(0, 1)->SetName("Coda");
    Create();
    Open(nullptr);
    const auto move = [&](SongFragment* fragment, int32 index) {
        ASSERT_TRUE(main.window->LockViews());
        const int32 from = inspector->List()->IndexOfData(fragment);
        const bool listMoves = inspector->RowMoved(inspector->List()->ItemAt(from), index);
        main.window->UnlockViews();
        EXPECT_FALSE(listMoves);
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    };
    const auto tree = [&] {
        Names names;
        for (int32 p = 0; p < song->GetRoot()->CountChildren(); ++p) {
            std::string text = std::string(Part(p)->GetName()) + ":";
            for (int32 l = 0; l < Part(p)->CountChildren(); ++l)
                text += std::string(" ") + Line(p, l)->GetName();
            names.push_back(text);
        }
        return names;
    };
    const auto rowOf = [&](SongFragment* fragment) { return inspector->List()->IndexOfData(fragment); };
    // Onto a line: before it, renamed when its part has that name already.
    move(Line(0, 1), rowOf(Line(1, 0)));
    EXPECT_EQ((Names{"Part 1: Long", "Part 2: Line 1 Coda"}), tree());
    // The only line of a part stays; the composition row takes nothing.
    move(Line(0, 0), -1);
    move(Line(1, 0), 0);
    EXPECT_EQ((Names{"Part 1: Long", "Part 2: Line 1 Coda"}), tree());
    // Below the last row: to the end of the last part.
    move(Line(1, 0), -1);
    EXPECT_EQ((Names{"Part 1: Long", "Part 2: Coda Line 1"}), tree());
    // A line onto a part row follows the line above it.
    move(Line(1, 0), rowOf(Part(1)));
    EXPECT_EQ((Names{"Part 1: Long Coda", "Part 2: Line 1"}), tree());
    // A part among the last lines goes last; onto a part row, before that part.
    move(Part(0), rowOf(Line(1, 0)));
    EXPECT_EQ((Names{"Part 2: Line 1", "Part 1: Long Coda"}), tree());
    move(Part(1), rowOf(Part(0)));
    EXPECT_EQ((Names{"Part 1: Long Coda", "Part 2: Line 1"}), tree());
    // The list shows the new order; each move is a step, a refused one none.
    EXPECT_EQ(rowOf(Part(1)) + 1, rowOf(Line(1, 0)));
    EXPECT_EQ((std::vector<std::string>(5, "Part/Line moved")), steps.After(5));
}

TEST_F(StructureInspectorTest, ARowDraggedWithTheMouseMovesItsLineIntoAnotherPart) {
    Create();
    Open(nullptr);
    SongFragment* nine = Line(0, 1);
    SongFragment* coda = Line(1, 0);
    // Dropped on the top of the other part's line: it goes before that line.
    CxPoint onto = MiddleOf(coda);
    ASSERT_TRUE(main.window->LockViews());
    onto.y = RowOf(coda)->RowView()->Frame().top + 2;
    main.window->UnlockViews();
    ASSERT_TRUE(UIDriver::DragFromRow(main.window, MiddleOf(nine), onto));
    ASSERT_EQ(1, Part(0)->CountChildren());
    EXPECT_EQ((std::vector<std::string>{"Nine", "Coda"}), ChildNames(Part(1)));
    EXPECT_EQ(nine, Line(1, 0));
    // The list follows: the moved row now sits under the second part's row.
    ASSERT_TRUE(main.window->LockViews());
    const int32 partRow = inspector->List()->IndexOfData(Part(1));
    const int32 lineRow = inspector->List()->IndexOfData(nine);
    main.window->UnlockViews();
    EXPECT_EQ(partRow + 1, lineRow);
}

TEST_F(StructureInspectorTest, DroppedProgressionsAndPhrasesFillTheRowTheyLandOn) {
    Create();
    Open(nullptr);
    const auto drop = [&](uint32 code, SongFragment* row, const std::function<void(CxMessage&)>& fill) {
        CxMessage message(code);
        message.AddPoint("drop_point", row != nullptr ? MiddleOf(row) : CxPoint(-50, -50));
        fill(message);
        main.window->PostMessageTo(&message, inspector.get());
        ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    };
    ChordProgression progression;
    progression.SetName("Am - Dm");
    progression.AddChord(Chord::ChordFromText("Am"));
    progression.AddChord(Chord::ChordFromText("Dm"));
    const auto withProgression = [&](CxMessage& message) {
        CxBuffer buffer;
        progression.WriteChunk(buffer);
        message.AddData("chordprogression", kCxTypeBuffer, buffer.buffer, uint32(buffer.offset));
    };
    // Without the progression, or off the list, nothing happens.
    drop(StructureInspector::kDropProgression, Line(1, 0), [](CxMessage&) {});
    drop(StructureInspector::kDropProgression, nullptr, withProgression);
    EXPECT_TRUE(steps.After(0).empty());
    const int32 length = Line(1, 0)->length;
    drop(StructureInspector::kDropProgression, Line(1, 0), withProgression);
    SongFragment* coda = Line(1, 0);
    ASSERT_GE(coda->CountChildren(), 2);
    EXPECT_STREQ("A Minor", ChordNameOf(coda->ChildAt(0)).c_str());
    EXPECT_EQ(length, coda->length);
    drop(StructureInspector::kDropProgression, song->GetRoot(), withProgression);
    EXPECT_EQ((std::vector<std::string>{"Progression 'Am - Dm' assigned to line",
                                        "Progression 'Am - Dm' assigned to composition"}),
              steps.After(2));

    // A phrase needs the track page's track; an audio track takes nothing.
    PhraseDefinition riff;
    riff.name = "Riff";
    riff.length = 256;
    const auto withPhrase = [&](CxMessage& message) { message.AddPointer("phrase", &riff); };
    steps.Clear();
    drop(StructureInspector::kDropPhrase, Line(1, 0), withPhrase);
    EXPECT_EQ(std::vector<std::string>{StructureInspector::kNoTrackForPhrase}, messages);
    shownTrack = song->CreateAudioTrack();
    drop(StructureInspector::kDropPhrase, Line(1, 0), withPhrase);
    EXPECT_TRUE(steps.After(0).empty());
    EXPECT_EQ(1, contentsChanged);
    shownTrack = song->CreateTrack(nullptr, 0);
    drop(StructureInspector::kDropPhrase, Line(1, 0), withPhrase);
    ASSERT_GT(shownTrack->TrackPhraseCount(), 0);
    EXPECT_EQ(Line(1, 0)->position, shownTrack->TrackPhraseAt(0)->Start());
    const std::vector<std::string> filled = steps.After(1);
    ASSERT_EQ(1u, filled.size());
    EXPECT_EQ(0u, filled[0].rfind("Line filled with phrase 'Riff' in '", 0)) << filled[0];
}

// A scale, a progression and a phrase dragged from a browser as it drags its records (pointers to them)
// and let go over a row reach the row: the part takes the scale, the line the progression's chords, the
// track page's track the phrase over the line.
TEST_F(StructureInspectorTest, RecordsDraggedFromABrowserApplyToTheRowTheyAreLetGoOn) {
    Create();
    Open(nullptr);
    Scale dorian;
    dorian.SetByName("Dorian", 2);
    dorian.enabled = true;
    CxMessage scale(StructureInspector::kDropScale);
    scale.AddPointer("scale", &dorian);
    DragFromBrowser(scale, Part(0));
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return Locked([&] { return std::string(Part(0)->scale.name); }) == "Dorian"; }));

    ChordProgression progression;
    progression.SetName("Am - Dm");
    progression.AddChord(Chord::ChordFromText("Am"));
    progression.AddChord(Chord::ChordFromText("Dm"));
    CxMessage chords(StructureInspector::kDropProgression);
    chords.AddPointer("chordprogression", &progression);
    DragFromBrowser(chords, Line(1, 0));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return Locked([&] {
            return Line(1, 0)->CountChildren() > 0 && ChordNameOf(Line(1, 0)->ChildAt(0)) == "A Minor";
        });
    }));

    shownTrack = song->CreateTrack(nullptr, 0);
    PhraseDefinition riff;
    riff.name = "Riff";
    riff.length = 256;
    CxMessage phrase(StructureInspector::kDropPhrase);
    phrase.AddPointer("phrase", &riff);
    DragFromBrowser(phrase, Line(1, 0));
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return Locked([&] { return shownTrack->TrackPhraseCount() > 0; }); }));
    EXPECT_EQ((std::vector<std::string>{"Scale 'D Dorian' dropped", "Progression 'Am - Dm' assigned to line",
                                        "Line filled with phrase 'Riff' in '" +
                                            std::string(shownTrack->GetDisplayName().Text()) + "'"}),
              steps.After(3));
}

namespace {

// A view whose press waits at its gate until the test lets it go.
class GatedView : public UIView {
public:
    explicit GatedView(PressGate& gate) : UIView(UIView::kKindRow, "gated", 0, 0), mGate(gate) {
        SetSizeLimits(30, 30, 20, 20, 0, 0);
        SetFlags(Flags() | kFlagMouseHook);
    }
    ~GatedView() override {
        std::lock_guard guard(mGate.mutex);
        mGate.destroyed = true;
        mGate.destroyedDuringPress = mGate.inPress;
        mGate.changed.notify_all();
    }
    void MouseDown(CxPoint, uint32, int32, uint32) override {
        std::unique_lock guard(mGate.mutex);
        mGate.entered = mGate.inPress = true;
        mGate.changed.notify_all();
        mGate.changed.wait_for(guard, std::chrono::seconds(10), [this] { return mGate.released; });
        // The press reads the view's own members as it ends.
        mPresses += mGate.destroyed ? 0 : 1;
        mGate.inPress = false;
    }

private:
    PressGate& mGate;
    int32 mPresses = 0;
};

} // namespace

// The page goes while a press the window already gave to a view of it is still running: that view is
// freed after the press, not under it.
TEST_F(StructureInspectorTest, ClosingWhileAPressIsInsideThePageFreesItsViewsAfterThePress) {
    static PressGate gate;
    {
        // Kept across runs, so that a view freed late still finds it: each run starts with it shut.
        std::lock_guard guard(gate.mutex);
        gate.entered = gate.released = gate.destroyed = gate.destroyedDuringPress = gate.inPress = false;
    }
    Create();
    // In the page's header row, above the list.
    inspector->PageAt(0)->ChildAt(0)->AddChild(new GatedView(gate));
    Open(nullptr);
    ASSERT_TRUE(main.window->LockViews());
    UIView* gated = main.window->FindView("gated");
    const CxRect frame = gated != nullptr ? gated->Frame() : CxRect(-10, -10, -10, -10);
    main.window->UnlockViews();
    ASSERT_GT(frame.Width(), 0);
    NativeWindowHeadless* native = UIDriver::Headless(main.window);
    ASSERT_NE(nullptr, native);
    const CxPoint at(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    native->InjectMotion(int32(at.x), int32(at.y), 0);
    native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    // The button goes up on every way out, or a press held in a tracking view would hang the next test.
    struct Release {
        NativeWindowHeadless* native;
        CxPoint at;
        ~Release() {
            {
                std::lock_guard guard(gate.mutex);
                gate.released = true;
                gate.changed.notify_all();
            }
            native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
        }
    } release{native, at};
    {
        std::unique_lock guard(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(10), [] { return gate.entered; }));
    }
    inspector.reset();
    std::unique_lock guard(gate.mutex);
    EXPECT_FALSE(gate.destroyed) << "the page's view went while its press was running";
    gate.released = true;
    gate.changed.notify_all();
    EXPECT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(10), [] { return gate.destroyed; }));
    EXPECT_FALSE(gate.destroyedDuringPress);
}

TEST_F(StructureInspectorTest, TheRowOfTheFragmentTheSongEditorShowsIsNamedInBlue) {
    // Texts drawn in real faces, for as long as the page lives.
    BuiltinFacesScope faces;
    SongFragment* current = Part(1);
    Create(&current);
    Open(nullptr);
    NativeWindowHeadless* native = UIDriver::Headless(main.window);
    ASSERT_NE(native, nullptr);
    // Some pixel of the row's texts comes near the colour (text strokes are smoothed at their edges).
    auto shows = [&](SongFragment* fragment, uint32 color) {
        main.window->InvalidateAll();
        EXPECT_TRUE(main.window->UpdateNow());
        EXPECT_TRUE(main.window->LockViews());
        StructureListRow* row = RowOf(fragment);
        const CxRect frame = row != nullptr ? row->RowView()->Frame() : CxRect();
        main.window->UnlockViews();
        for (int32 y = int32(frame.top); y < int32(frame.bottom); ++y) {
            for (int32 x = int32(frame.left); x < int32(frame.right); ++x) {
                const uint32 pixel = native->PresentedPixel(x, y);
                bool near = true;
                for (int32 shift : {0, 8, 16})
                    near = near &&
                           std::abs(int32((pixel >> shift) & 0xFF) - int32((color >> shift) & 0xFF)) < 24;
                if (near)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shows(Part(1), 0x59ADEA));
    EXPECT_FALSE(shows(Part(0), 0x59ADEA));
    // The song editor turns to another fragment: its row takes the colour at once.
    CxMessage changed(StructureInspector::kEvent);
    changed.AddString("name", "ActiveViewChanged");
    changed.AddPointer("object", Line(0, 0));
    main.window->PostMessageTo(&changed, inspector.get());
    ASSERT_TRUE(UIDriver::WaitIdle(main.window));
    EXPECT_TRUE(shows(Line(0, 0), 0x59ADEA));
    EXPECT_FALSE(shows(Part(1), 0x59ADEA));
    // Selected, the current row's texts are the darker blue.
    ASSERT_TRUE(main.window->LockViews());
    inspector->List()->SelectItem(RowOf(Line(0, 0)), false, false, false);
    main.window->UnlockViews();
    EXPECT_TRUE(shows(Line(0, 0), 0x005C9E));
    inspector.reset();
}

// The starts stand in a column of their own before the outline's indent, in bars and beats right-aligned
// whatever the row's depth, and in the normal text colour also on the row the song editor shows; the
// swatch of a part or line comes before its name.
TEST_F(StructureInspectorTest, StartsStandInTheirOwnColumnAndTheSwatchBeforeTheName) {
    BuiltinFacesScope faces;
    // The rows' texts light grey on the list's dark grey, for as long as the page lives.
    ColorManager colors;
    colors.SetRole(0xF90000, 0xFFE0E0E0, "List Text");
    colors.SetRole(0xF60000, 0xFF303030, "List Background");
    // The manager installed before (a test of its own, or none) comes back afterwards.
    struct Installed {
        ColorManager* before = ColorManager::Instance();
        explicit Installed(ColorManager* manager) { ColorManager::Install(manager); }
        ~Installed() { ColorManager::Install(before); }
    } installed(&colors);
    SongFragment* current = Part(1);
    Create(&current);
    Open(nullptr);
    ASSERT_EQ(inspector->PositionFormat(), 1);
    NativeWindowHeadless* native = PaintedAndKept("structure-list-columns");
    ASSERT_NE(native, nullptr);
    const float column = StructureListRow::StartColumnWidth(false);
    // Drawn: apart from the row's background (what its right end shows).
    const auto drawn = [&](uint32 pixel, uint32 background) {
        int32 apart = 0;
        for (int32 shift : {0, 8, 16})
            apart += std::abs(int32((pixel >> shift) & 0xFF) - int32((background >> shift) & 0xFF));
        return apart > 60;
    };
    const auto blue = [](uint32 pixel) {
        bool near = true;
        for (int32 shift : {0, 8, 16})
            near = near && std::abs(int32((pixel >> shift) & 0xFF) - int32((0x59ADEAu >> shift) & 0xFF)) < 24;
        return near;
    };
    // The rightmost drawn column of the start, and whether the name is drawn blue, for a row.
    struct Seen {
        int32 startRight = -1;
        bool startBlue = false;
        bool nameBlue = false;
        float textStart = 0;
        CxRect swatch;
        CxRect row;
    };
    const auto see = [&](SongFragment* fragment) {
        Seen seen;
        EXPECT_TRUE(main.window->LockViews());
        StructureListRow* row = RowOf(fragment);
        seen.row = row->RowView()->Frame();
        seen.row.left = inspector->List()->Frame().left;
        seen.textStart = row->TextStart();
        if (row->Swatch() != nullptr)
            seen.swatch = row->Swatch()->Frame();
        const float lineTop = seen.row.top + row->TextTop();
        const float lineBottom =
            row->SecondTextTop() > 0 ? seen.row.top + row->SecondTextTop() : seen.row.bottom;
        main.window->UnlockViews();
        const uint32 background = native->PresentedPixel(int32(seen.row.right) - 3, int32(lineTop));
        for (int32 y = int32(lineTop); y < int32(lineBottom); ++y) {
            for (int32 x = int32(seen.row.left); x < int32(seen.row.left + column); ++x) {
                const uint32 pixel = native->PresentedPixel(x, y);
                if (drawn(pixel, background))
                    seen.startRight = std::max(seen.startRight, x);
                seen.startBlue = seen.startBlue || blue(pixel);
            }
            for (int32 x = int32(seen.row.left + seen.textStart); x < int32(seen.row.right); ++x)
                seen.nameBlue = seen.nameBlue || blue(native->PresentedPixel(x, y));
        }
        return seen;
    };
    // Three depths whose starts end in the same digit ("1.1", "1.1", "12.1"), and the current part.
    const Seen root = see(song->GetRoot()), first = see(Part(0)), line = see(Line(0, 1)), part = see(Part(1));
    // Every start ends at the same place inside its column, before the outline's indent.
    ASSERT_GE(root.startRight, 0);
    EXPECT_NEAR(first.startRight, root.startRight, 1);
    EXPECT_NEAR(line.startRight, root.startRight, 1);
    EXPECT_LT(float(root.startRight), root.row.left + column);
    // The names follow the column and the indent, the swatch between them.
    EXPECT_GE(part.textStart, column);
    EXPECT_GT(line.textStart, part.textStart);
    EXPECT_GE(part.swatch.left, part.row.left + column);
    EXPECT_LE(part.swatch.right, part.row.left + part.textStart);
    EXPECT_LE(line.swatch.right, line.row.left + line.textStart);
    // The current row: its name in blue, its start not.
    EXPECT_TRUE(part.nameBlue);
    EXPECT_FALSE(part.startBlue);
}
