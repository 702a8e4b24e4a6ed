// The song editor in the running program: the Composition tab shows it with the current composition's
// rows, it follows a newly set composition, and on a real X server it looks as its golden.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>
#include <vector>

namespace {

struct Counts {
    int32 trackRows = 0;
    int32 sectionBlocks = -1;
};

// The rows the view shows, read under the window's view lock.
Counts ShownRows(UIWindow* window, SongEditor* view) {
    Counts counts;
    if (!window->LockViews())
        return counts;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        counts.trackRows += row.kind == kTrackRow ? 1 : 0;
        if (row.kind == kMasterTrackRow)
            counts.sectionBlocks = row.sectionBlocks ? int32(row.sectionBlocks->size()) : 0;
    }
    window->UnlockViews();
    return counts;
}

Counts ModelRows(Song& song) {
    Counts counts;
    for (int32 i = 0; i < song.CountTracks(); ++i)
        counts.trackRows += song.TrackAt(i)->IsHiddenInEditor() ? 0 : 1;
    CxList sections;
    song.GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
    counts.sectionBlocks = sections.CountItems();
    return counts;
}

TEST(SongEditorProgramTest, TheCompositionTabShowsTheCurrentCompositionsRows) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(view->GetSong(), song);
    const Counts model = ModelRows(*song);
    VARNEditor::UnlockSong(song);
    ASSERT_GT(model.trackRows, 0);
    const Counts shown = ShownRows(window, view);
    EXPECT_EQ(shown.trackRows, model.trackRows);
    EXPECT_EQ(shown.sectionBlocks, model.sectionBlocks);

    // The view fills the page and has painted its first track's header (in a header colour: plain, or
    // that of the track taking live input).
    ASSERT_TRUE(window->UpdateNow());
    const CxRect frame = view->Frame();
    EXPECT_GT(frame.Width(), 400.0f);
    EXPECT_GT(frame.Height(), 200.0f);
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(native, nullptr);
    // Left of the keyboard strip at the column's right edge.
    const int32_t x = int32_t(frame.left) + view->HeaderWidth() - 36;
    const int32_t y = int32_t(frame.top + float(view->RulerHeight() + view->MasterTrackHeight()) + 10);
    const uint32_t header = native->PresentedPixel(x, y);
    EXPECT_TRUE(header == ColorManager::Resolve(0x10 << 16) || header == ColorManager::Resolve(0x11 << 16) ||
                header == ColorManager::Resolve(0x12 << 16))
        << std::hex << header;

    // A new composition replaces the rows.
    editor->SetSong(new Song(), "New");
    song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(view->GetSong(), song);
    const Counts fresh = ModelRows(*song);
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(ShownRows(window, view).trackRows, fresh.trackRows);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// A saved composition of two parts (the second in A minor at 90 BPM), two melodic tracks of fixed
// pitches and a drum track.
std::string SaveFixture(const std::string& folder) {
    using namespace songtest;
    StandardHarmonyLibraries libraries;
    Song song;
    Build(song,
          {Node("Verse", {LineOf("V1", {"C", "F", "G", "C"})}), Node("Chorus", {LineOf("C1", {"Am", "F"})})});
    song.GetRoot()->tempo = 120.0f;
    song.GetRoot()->beatsPerBar = 4;
    song.GetRoot()->scale.SetByName("Major", 0);
    song.GetRoot()->scale.enabled = true;
    SongFragment* chorus = song.GetRoot()->ChildAt(1);
    chorus->scale.SetByName("Minor", 9);
    chorus->scale.enabled = true;
    chorus->tempo = 90.0f;
    song.InvalidateAll();
    song.UpdateStructure();
    for (int32 t = 0; t < 3; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        track->SetName(t == 0 ? "Lead" : (t == 1 ? "Pad" : "Drums"));
        track->SetHeight(90);
        if (t == 2)
            track->SetKind(Track::kDrumTrack);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(2048);
        for (int32 i = 0; i < 4; ++i) {
            PhraseNote note(i * 512, 256, int16(t == 2 ? 36 + i : 55 + 5 * t + i), 100);
            note.noteflags = PhraseNote::kFixedPitch;
            phrase->definition.AddNote(note);
        }
        if (!track->AddPhrase(phrase, 1024 * t))
            delete phrase;
    }
    const std::string path = folder + "/fixture.qvCOMP";
    return song.Save(path.c_str()) == 0 ? path : std::string();
}

int32 TrackCount() {
    Song* song = VARNEditor::Instance() != nullptr ? VARNEditor::Instance()->LockCurrentSong() : nullptr;
    const int32 count = song != nullptr ? song->CountTracks() : 0;
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return count;
}

// "Maximum Chord Font Size On Master Track:" as stored: a tall master track names its chords no larger.
TEST(SongEditorProgramTest, ATallMasterTrackNamesItsChordsAtTheStoredMaximumSize) {
    ProgramHarness program([](CxSettings& store) {
        store.SetFloat("master_track_maximum_font_size", 12.0f);
        store.SetInt32("newcomp_default_master_track_height", 100);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(window->LockViews());
    const CxFont* font = view->chordLayout->Font();
    const int32 row = view->chordLineHeight;
    window->UnlockViews();
    ASSERT_NE(font, nullptr);
    ASSERT_GT(CxFontEngine::Instance()->PixelsToPoints(row), 12.0f);
    EXPECT_FLOAT_EQ(font->Size(), 12.0f);
    ASSERT_TRUE(program.Quit());
}

// "Bar" chosen for the snap and the grid is a bar of the composition shown: in 3/4 every edit of the song
// editor snaps to three beats, and back in 4/4 to four.
TEST(SongEditorProgramTest, ABarSnapAndGridFollowTheBeatsPerBarOfTheComposition) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    for (UIMenuSelector2* selector : {context->snapSelector, context->gridSelector}) {
        ASSERT_NE(selector, nullptr);
        ASSERT_TRUE(window->UpdateNow());
        const CxRect frame = selector->Frame();
        // The press opens the menu, which holds the window until a choice: press and release go in at once.
        const int32 x = int32(frame.left + 10), y = int32(frame.top + frame.Height() / 2);
        UIDriver::Headless(window)->InjectMotion(x, y, 0);
        UIDriver::Headless(window)->InjectClicks(x, y, UIDriver::kPrimary, 1, 0);
        ASSERT_TRUE(UIDriver::ChooseMenuItem("Bar")) << selector->Name();
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            const UIViewLock views(window);
            return selector->Value() == 1024;
        })) << selector->Name();
    }
    // The snap and the grid are written under the window's view lock (the press worker, the editor's
    // looper): read under it too.
    const auto snapAndGrid = [window] {
        const UIViewLock views(window);
        return std::pair<int32, int32>(SongEditor::SnapSetting(), PianoRollSettings::Get().songEditorGrid);
    };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return snapAndGrid() == std::pair<int32, int32>(1024, 1024); }));

    for (const int32 beats : {3, 4}) {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->GetRoot()->beatsPerBar = beats;
        song->InvalidateAll();
        VARNEditor::UnlockSong(song);
        context->PostWhat(FourCC("Rege"), true, 0);
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            return snapAndGrid() == std::pair<int32, int32>(beats * 256, beats * 256);
        })) << beats
            << ": snap " << snapAndGrid().first << ", grid " << snapAndGrid().second;
        // The selectors still name the bar.
        const UIViewLock views(window);
        for (UIMenuSelector2* selector : {context->snapSelector, context->gridSelector})
            EXPECT_STREQ(selector->EntryAt(selector->SelectedIndex())->name, "Bar") << beats;
    }
    ASSERT_TRUE(program.Quit());
}

TEST(SongEditorProgramTest, ASavedCompositionShowsItsRowsAndTheTracksRenderedPitches) {
    ProgramHarness program;
    const std::string path = SaveFixture(program.Documents());
    ASSERT_FALSE(path.empty());
    UIWindow* window = program.Start({path});
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(program.WaitStarted([] { return TrackCount() == 3; }));
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    const Counts model = ModelRows(*song);
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(model.trackRows, 3);
    EXPECT_EQ(model.sectionBlocks, 6);
    const Counts shown = ShownRows(window, view);
    EXPECT_EQ(shown.trackRows, model.trackRows);
    EXPECT_EQ(shown.sectionBlocks, model.sectionBlocks);

    // Every note a track renders lies on its pitch's row of the track's piano roll, and is painted.
    ASSERT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->LockViews());
    int32 checked = 0;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || row.track == nullptr || row.pianoRoll == nullptr)
            continue;
        Phrase* phrase = row.track->TrackPhraseAt(0);
        ASSERT_NE(phrase, nullptr);
        ASSERT_GT(phrase->processed.CountNotes(), 0);
        EXPECT_EQ((row.pianoRoll->Flags64() & PhraseEditorElement::kDrumStyle) != 0,
                  row.track->GetKind() == Track::kDrumTrack);
        if (row.track->GetKind() == Track::kDrumTrack)
            continue;
        for (int32 n = 0; n < phrase->processed.CountNotes(); ++n) {
            const PhraseNote& note = phrase->processed.NoteAt(n);
            float left = 0, top = 0, right = 0, bottom = 0;
            row.pianoRoll->NoteRect(phrase, note, &left, &top, &right, &bottom);
            ASSERT_LT(top, bottom) << n;
            EXPECT_EQ(row.pianoRoll->RowPitchAtY((top + bottom) / 2, false), note.pitch) << n;
            const uint32_t inside =
                native->PresentedPixel(int32_t((left + right) / 2), int32_t((top + bottom) / 2));
            EXPECT_NE(inside, ColorManager::Resolve(0x20 << 16)) << n;
            ++checked;
        }
    }
    window->UnlockViews();
    EXPECT_EQ(checked, 8);

    // The group track opened as the top bar asks for it: one row holds the two melodic tracks; the drum
    // track stays out of it.
    Context* songEditorContext = Context::Find("songeditor");
    ASSERT_NE(songEditorContext, nullptr);
    CxMessage open(FourCC("GrpT"));
    open.AddInt32("state", 1);
    songEditorContext->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor([&] {
        if (!window->LockViews())
            return false;
        const bool shown = view->FindRow(kGroupTrackRow) != nullptr;
        window->UnlockViews();
        return shown;
    }));
    ASSERT_TRUE(window->LockViews());
    int32 groupRows = 0, trackRows = 0;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        trackRows += row.kind == kTrackRow ? 1 : 0;
        if (row.kind == kGroupTrackRow) {
            ++groupRows;
            EXPECT_EQ(row.pianoRoll != nullptr ? row.pianoRoll->CountTracks() : 0, 2);
        }
    }
    window->UnlockViews();
    EXPECT_EQ(groupRows, 1);
    EXPECT_EQ(trackRows, 0);
    ASSERT_TRUE(window->UpdateNow());

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// The key range each track's piano roll shows, in row order, read under the window's view lock.
std::vector<std::pair<int16, int16>> KeyRanges(UIWindow* window, SongEditor* view) {
    std::vector<std::pair<int16, int16>> ranges;
    if (!window->LockViews())
        return ranges;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind == kTrackRow && row.pianoRoll != nullptr)
            ranges.emplace_back(row.pianoRoll->BottomPitch(), row.pianoRoll->TopPitch());
    }
    window->UnlockViews();
    return ranges;
}

// What the view shows, read under the window's view lock (the looper sets it there).
template <typename Read> auto UnderViews(UIWindow* window, Read read) {
    const bool locked = window->LockViews();
    const auto value = read();
    if (locked)
        window->UnlockViews();
    return value;
}

// A step, then undo and redo: each puts in another copy of the composition, and the lanes show the keys
// given.
void ExpectUndoAndRedoShow(UIWindow* window, VARNEditor* editor, SongEditor* view,
                           const std::vector<std::pair<int16, int16>>& shown) {
    editor->AddHistoryStep("Chord changed");
    for (uint32 code : {FourCC("HUnd"), FourCC("HRed")}) {
        Song* before = UnderViews(window, [&] { return view->GetSong(); });
        window->PostWhat(code);
        ASSERT_TRUE(WaitFor([&] { return UnderViews(window, [&] { return view->GetSong(); }) != before; }));
        ASSERT_TRUE(WaitFor([&] { return window->UpdateNow() && KeyRanges(window, view).size() == 3; }));
        EXPECT_EQ(KeyRanges(window, view), shown) << (code == FourCC("HUnd") ? "undo" : "redo");
    }
}

// One notch of the wheel over the first lane's keyboard, as the musician turns it to see higher keys.
bool WheelFirstLanesKeys(UIWindow* window, SongEditor* view) {
    if (!window->LockViews())
        return false;
    const SongEditorRow* first = view->FindRow(kTrackRow);
    const CxRect rect = first != nullptr ? view->RowWindowRect(*first) : CxRect();
    const float x = float(view->HeaderWidth()) - 16;
    window->UnlockViews();
    return first != nullptr &&
           UIDriver::Wheel(window, CxPoint(x, (rect.top + rect.bottom) / 2), -kNativeWheelNotch);
}

// Opens the fixture (in note editing when asked), moves the first lane's keys with the wheel, then takes
// a step, undoes and redoes it: each lane shows the keys it showed, fitted or moved.
void ExpectUndoAndRedoKeepTheKeys(bool noteEditing) {
    ProgramHarness program;
    const std::string path = SaveFixture(program.Documents());
    ASSERT_FALSE(path.empty());
    UIWindow* window = program.Start({path});
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(program.WaitStarted([] { return TrackCount() == 3; }));
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    if (noteEditing) {
        CxMessage change(FourCC("EMch"));
        change.AddInt32("mode", 1);
        Context::Find("songeditor")->PostMessage(&change, true, 0);
        ASSERT_TRUE(WaitFor([&] { return UnderViews(window, [&] { return view->EditMode(); }) == 1; }));
    }
    ASSERT_TRUE(window->UpdateNow());
    const std::vector<std::pair<int16, int16>> fitted = KeyRanges(window, view);
    ASSERT_EQ(fitted.size(), 3u);
    ASSERT_TRUE(WheelFirstLanesKeys(window, view));
    // The moved keys are laid out at the next paint.
    std::vector<std::pair<int16, int16>> shown;
    ASSERT_TRUE(WaitFor([&] {
        shown = window->UpdateNow() ? KeyRanges(window, view) : shown;
        return shown.size() == 3u && shown[0] != fitted[0];
    }));
    ExpectUndoAndRedoShow(window, editor, view, shown);
    ASSERT_TRUE(program.Quit());
}

// Undo and redo put in another copy of the composition: the lanes keep the keys they showed, those
// fitted to the notes and those the musician moved, instead of starting again at the default range.
TEST(SongEditorProgramTest, UndoAndRedoKeepTheKeysEachLaneShows) {
    ExpectUndoAndRedoKeepTheKeys(false);
}

// In note editing an undo or redo puts in a copy of the composition nothing has rendered yet: the lanes
// still show its notes, not the empty range of phrases without notes, and a lane whose keys the musician
// moved stays on them.
TEST(SongEditorProgramTest, InNoteEditingUndoAndRedoShowTheLanesNotes) {
    ExpectUndoAndRedoKeepTheKeys(true);
}

TEST(SongEditorProgramTest, TheSongEditorLooksAsItsGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            // A small frame keeps the golden small; the window allows no less height at this width.
            store.ReplaceRect("win", CxRect(100, 100, 900, 600));
        },
        false);
    const std::string path = SaveFixture(program.Documents());
    ASSERT_FALSE(path.empty());
    UIWindow* window = program.Start({path});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([] { return TrackCount() == 3; }));
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 500);
    EXPECT_EQ("", CompareWithGolden("song-editor", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

// Escape over a pop-up of the top bar (the editing modes, the browsers' menu) closes that pop-up only:
// nothing is muted; the next Escape is the panic shortcut again.
TEST(SongEditorProgramTest, EscapeClosesAnOpenTopBarPopUpAndMutesNothing) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    const auto notice = [&] { return MessagePanelTextOf(window); };
    const auto shown = [&](UILayer* const* slot) {
        if (!window->LockViews())
            return false;
        const bool open = *slot != nullptr && window->HasLayer(*slot);
        window->UnlockViews();
        return open;
    };
    constexpr uint32_t kEscapeSym = 0xFF1B;
    for (const auto& [button, slot] : {std::pair{"emodebutton", &context->editingModePopup},
                                       std::pair{"browsersmenu", &context->browserMenuPopup}}) {
        CxPoint at;
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            if (!window->LockViews())
                return false;
            UIView* face = window->FindView(button);
            const bool there = face != nullptr && face->IsShownThroughParents();
            if (there)
                at = CxPoint((face->Frame().left + face->Frame().right) / 2,
                             (face->Frame().top + face->Frame().bottom) / 2);
            window->UnlockViews();
            return there;
        })) << button;
        ASSERT_TRUE(UIDriver::Click(window, at));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return shown(slot); })) << button;
        ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return !shown(slot); })) << button << "'s pop-up stayed";
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_NE(notice(), "Panic! All sounds muted.") << button;
    }
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return notice() == "Panic! All sounds muted."; }));
}

} // namespace
