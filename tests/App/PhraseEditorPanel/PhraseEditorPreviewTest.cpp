// The Phrase Editor tab's preview: the preview-instrument menu and its lookup, PLAY without an
// instrument, the ruler's marker, and the piano roll's notes heard on the preview instrument.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/HeardNotes.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Base fixture: a song of one chord line and no tracks, plus a panel state whose callbacks read
// the fixture's own members. Tests change those members and see the panel follow, without binding
// anything again. Derived fixtures call this SetUp first and build the page afterwards.
class PhraseEditorPreviewTest : public BuiltinFacesTest {
protected:
    // The callbacks are in place before any test calls Build, so the menu's first filling can
    // already ask for the song and the preview instruments.
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        SongEditorContext::RegisterColorRoles(manager);
        songtest::Build(song, {songtest::Node("Verse", {songtest::LineOf("V1", {"C", "F", "G", "C"})})});
        chordPreview.name = "Strings";
        chordPreview.kind = Instrument::kSoundFont;
        chordPreview.file = "/sounds/Ensemble.sf2";
        bassPreview.name = "Finger Bass";
        bassPreview.kind = Instrument::kMidi;
        // Returns the address of the fixture's song, so tracks a test adds later are seen at the
        // next lookup.
        state.song = [this] { return &song; };
        state.alert = [this](const char* text) { alerts.push_back(text); };
        // Knows two indices: -1 for the chord preview and -4 for the bass preview. Any other index
        // gives null, as for a preview instrument nobody chose. The channel is written as 3 in
        // each case, which lets a test tell this callback's answer from a track's own channel.
        state.previewInstrument = [this](int32 index, int32* channel) -> const Instrument* {
            *channel = 3;
            return index == -1 ? &chordPreview : index == -4 ? &bassPreview : nullptr;
        };
    }
    void TearDown() override {
        // The views go first, while the song, the state and what the base fixture set up are still
        // there for them.
        root.reset();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    // Tracks keep the order of the calls: the first one added is index 0, the next index 1. An
    // empty instrument name makes a track whose instrument counts as not set. The instrument kind
    // is what puts "[MIDI]" into the menu line.
    Track* AddTrack(const char* name, const char* instrument, int32 kind) {
        Track* track = song.CreateTrack(nullptr, 0);
        track->SetName(name);
        track->SetKind(kind);
        track->GetInstrument().name = instrument;
        track->GetInstrument().kind = Instrument::kMidi;
        return track;
    }
    // What a test needs of one menu line, copied out because the menu it came from is gone when
    // Lines() returns.
    struct Line {
        std::string text;
        bool enabled;
        bool marked;
        int32 index;
    };
    // Fills a fresh menu with the line for "selected" marked and reads it back. No page has to be
    // built for this: the filling needs the state's callbacks alone.
    std::vector<Line> Lines(int32 selected) {
        UIMenu menu;
        PhraseEditorPanel::FillPreviewInstrumentMenu(state, &menu, FourCC("PEin"), selected);
        std::vector<Line> lines;
        for (int32 i = 0; i < menu.CountItems(); ++i) {
            UIMenuItem* item = menu.ItemAt(i);
            // Stays -100 for a line without a message, that is, one that chooses nothing. The
            // value is neither a track index, which starts at 0, nor one of the small negative
            // indices of the preview instruments.
            int32 index = -100;
            if (item->Message() != nullptr) {
                EXPECT_EQ(item->Message()->what, FourCC("PEin"));
                item->Message()->FindInt32("instr_index", &index);
            }
            lines.push_back({item->Label(), item->IsEnabled(), item->IsMarked(), index});
        }
        return lines;
    }

    StandardHarmonyLibraries libraries;
    Song song;
    Instrument chordPreview;
    Instrument bassPreview;
    PhraseEditorPanelState state;
    std::unique_ptr<UIView> root;
    std::vector<std::string> alerts;
};

// Three tracks give two lines, since the audio track is left out, and the four preview instruments
// follow: 2 + 4 = 6. The index in a line's message is the track's place in the song, not the
// line's place in the menu.
TEST_F(PhraseEditorPreviewTest, TheMenuListsTheTracksThenThePreviewInstrumentsAndMarksTheChoice) {
    AddTrack("Bass", "Fretless", 0);
    AddTrack("Loop", "", Track::kAudioTrack);
    AddTrack("Pads", "", 0);
    const std::vector<Line> lines = Lines(0);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, "Track 'Bass': [MIDI] Fretless");
    EXPECT_TRUE(lines[0].marked);
    EXPECT_EQ(lines[0].index, 0);
    // The audio track has no line but counts: the unnamed instrument is track 2, and chooses nothing.
    EXPECT_EQ(lines[1].text, "Track 'Pads': [MIDI] <instrument not set>");
    EXPECT_FALSE(lines[1].enabled);
    EXPECT_EQ(lines[1].index, -100);
    // The label shows the last part of the file's path, so "/sounds/Ensemble.sf2" becomes
    // "Ensemble.sf2", and then the instrument's name.
    EXPECT_EQ(lines[2].text, "Chord Preview: [SF2] Ensemble.sf2: Strings");
    EXPECT_FALSE(lines[2].marked);
    EXPECT_EQ(lines[3].text, "Bass Preview: [MIDI] Finger Bass");
    EXPECT_EQ(lines[3].index, -4);
    EXPECT_EQ(lines[4].text, "<No scale preview instrument selected>");
    EXPECT_FALSE(lines[4].enabled);
    EXPECT_EQ(lines[5].text, "<No rhythm preview instrument selected>");

    // A track index no line carries marks the chord preview line instead.
    const std::vector<Line> fallback = Lines(5);
    EXPECT_FALSE(fallback[0].marked);
    EXPECT_TRUE(fallback[2].marked);
}

TEST_F(PhraseEditorPreviewTest, AnEmptyCompositionListsOnlyThePreviewInstruments) {
    const std::vector<Line> lines = Lines(-4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].marked);
    EXPECT_EQ(lines[1].text, "Bass Preview: [MIDI] Finger Bass");
}

// With three tracks, index 1 is in range, 7 is past the end, and -9 is no preview instrument's
// index. The last two fall back to the chord preview just as -1 finds it directly.
TEST_F(PhraseEditorPreviewTest, AnIndexBeyondTheTracksOrUnknownFindsTheChordPreviewInstrument) {
    for (int32 i = 0; i < 3; ++i)
        AddTrack("T", "Piano", 0);
    int32 channel = 0;
    // Compared by address: the lookup hands out the track's own instrument, not a copy of it.
    EXPECT_EQ(PhraseEditorPanel::PreviewInstrumentAt(state, 1, &channel), &song.TrackAt(1)->GetInstrument());
    EXPECT_EQ(channel, song.TrackAt(1)->GetMidiChannel());
    for (int32 index : {7, -1, -9}) {
        EXPECT_EQ(PhraseEditorPanel::PreviewInstrumentAt(state, index, &channel), &chordPreview) << index;
        // 3 is what the fixture's callback writes, so the channel comes from the same place as the
        // fallback instrument and not from the lookup before.
        EXPECT_EQ(channel, 3);
    }
    // The channel may be left out by a caller that wants the instrument alone.
    EXPECT_EQ(PhraseEditorPanel::PreviewInstrumentAt(state, -4), &bassPreview);
    // An instrument the settings do not name is still an instrument, without a name.
    const Instrument* scale = PhraseEditorPanel::PreviewInstrumentAt(state, -2);
    // The callback answers null for -2, yet the lookup does not. A caller therefore can't
    // recognise a missing preview instrument by a null pointer; the empty name below is the sign.
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->name.Length(), 0);
}

TEST_F(PhraseEditorPreviewTest, ChoosingALineSetsTheIndexAndPlayWithoutAnInstrumentSaysSo) {
    root.reset(PhraseEditorPanel::Build(state));
    UIPopupField* popup = state.previewInstrumentPopup;
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(popup->Name(), "PEinst");
    UIMenu* menu = popup->Menu();
    ASSERT_EQ(menu->CountItems(), 4);
    popup->selectionFunctionObject(popup, menu->ItemAt(1));
    EXPECT_EQ(state.previewInstrumentIndex, -4);
    // A disabled line leaves the choice alone.
    popup->selectionFunctionObject(popup, menu->ItemAt(2));
    EXPECT_EQ(state.previewInstrumentIndex, -4);

    // From here on the choice is the scale preview, which has no instrument, so PLAY has nothing
    // to sound.
    state.previewInstrumentIndex = -2;
    // Pressed by hand, as a click would leave it before the handler runs. TogglePreview has to put
    // it back to 0, or the button would look as if the preview played.
    state.playButton->SetValue(1);
    PhraseEditorPanel::TogglePreview(state);
    EXPECT_EQ(alerts, std::vector<std::string>{PhraseEditorPanel::kNoPreviewInstrument});
    EXPECT_EQ(state.playButton->Value(), 0);
    EXPECT_FALSE(PhraseEditorPanel::PreviewPlaying());

    // A composition loaded later refills the menu.
    AddTrack("Lead", "Saw", 0);
    PhraseEditorPanel::RefreshPreviewInstrumentMenu(state);
    // One track and the four preview instruments. The same menu object is refilled, which is why
    // the pointer taken before the refill can still be used.
    EXPECT_EQ(menu->CountItems(), 5);
    // And so does each opening of the menu, for tracks added since.
    AddTrack("Keys", "Rhodes", 0);
    popup->openingFunction(menu);
    ASSERT_EQ(menu->CountItems(), 6);
    EXPECT_STREQ(menu->ItemAt(1)->Label(), "Track 'Keys': [MIDI] Rhodes");
}

// Opening a phrase from a track moves the choice in three places that have to agree: the index in
// the state, the marked line of the menu and the instrument the lookup finds.
TEST_F(PhraseEditorPreviewTest, APhraseOpenedFromATrackPreviewsOnThatTracksInstrument) {
    AddTrack("Lead", "Saw", 0);
    Track* drums = AddTrack("Drums", "Kit", Track::kDrumTrack);
    root.reset(PhraseEditorPanel::Build(state));
    auto* phrase = new Phrase(nullptr);
    // 1024 ticks are four beats of 256 ticks.
    phrase->SetLength(1024);
    phrase->definition.AddNote(Absolute(36, 0, 64));
    ASSERT_TRUE(drums->AddPhrase(phrase, 0));
    PhraseEditorPanel::EditSongEditorPhrase(state, phrase, drums, 0);
    // "Drums" was added second, so its index is 1. It was no more than the menu's choice that
    // changed: the tracks keep their places.
    EXPECT_EQ(state.previewInstrumentIndex, 1);
    UIMenu* menu = state.previewInstrumentPopup->Menu();
    ASSERT_NE(menu->FindMarkedItem(), nullptr);
    EXPECT_STREQ(menu->FindMarkedItem()->Label(), "Track 'Drums': [MIDI] Kit");
    EXPECT_EQ(PhraseEditorPanel::PreviewInstrumentAt(state, state.previewInstrumentIndex),
              &drums->GetInstrument());
}

// Puts the built page into a headless window, so that tests work it with pointer events, and
// records the notes that would sound instead of playing them. Its two flags, previewPlaying and
// songPlaying, stand in for a running player.
class PhraseEditorHeardTest : public PhraseEditorPreviewTest {
protected:
    void SetUp() override {
        PhraseEditorPreviewTest::SetUp();
        root.reset(PhraseEditorPanel::Build(state));
        heard = std::make_unique<HeardNotes>();
        window = std::make_unique<TestWindow>(900, 600);
        // root lets go of the page before it is added to the window, so the base TearDown's
        // root.reset() finds nothing to delete a second time.
        UIView* page = root.release();
        // The views are changed from the test's thread, so the window's lock is held while the
        // page is sized and laid out.
        window->window->LockViews();
        page->MoveTo(CxPoint(0, 0), false);
        page->ResizeTo(900, 600, false);
        page->CalcSizes();
        page->Layout(900, 600);
        window->window->UnlockViews();
        window->Add(page);
        editor = state.phraseEditor;
        // The tests' numbers rest on this step: a drawn note is 64 ticks long, and a click on the
        // ruler lands on a multiple of 64.
        editor->SetSnap(64);
        // One complete update before any input, so the events of a test meet a page that is laid
        // out and drawn.
        ASSERT_TRUE(window->window->UpdateNow());
    }
    // The piano roll is emptied while its window still exists, then the window goes, then the
    // recorder. The base fixture's song and settings are left for last.
    void TearDown() override {
        window->window->LockViews();
        editor->ClearContents();
        window->window->UnlockViews();
        window.reset();
        heard.reset();
        PhraseEditorPreviewTest::TearDown();
    }
    // Window x of a tick: zoom is the number of pixels per beat of 256 ticks. At zoom 128, tick
    // 768 lies 768 * 128 / 256 = 384 pixels right of the note area's left side. Two more pixels
    // keep the pointer inside the step and off its edge. Scrolling is not counted in.
    int32 X(int32 tick) const {
        return int32(editor->NoteAreaLeft() + float(tick * editor->Zoom() / 256) + 2.0f);
    }
    // Half a row above PitchToY, which puts the pointer in the middle of the pitch's row. Higher
    // pitches have smaller y values.
    int32 Y(int32 pitch) const { return int32(editor->PitchToY(float(pitch)) - editor->RowHeight() / 2); }
    // Draws a note when it hits an empty place. A failed ASSERT leaves this helper alone and the
    // calling test goes on, so callers check the note count themselves.
    void DoubleClick(int32 x, int32 y) {
        window->native->InjectClicks(x, y, 1, 2, 0);
        ASSERT_TRUE(window->Settle());
    }

    std::unique_ptr<HeardNotes> heard;
    std::unique_ptr<TestWindow> window;
    PhraseEditorElement* editor = nullptr;
};

TEST_F(PhraseEditorHeardTest, ANoteDrawnInTheTabSoundsOnThePreviewInstrumentUnlessThePreviewPlays) {
    // The second beat of the phrase, on the row of pitch 64.
    DoubleClick(X(256), Y(64));
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 1);
    // A null track stands for the preview instrument, in the silencing as well as in the note. The
    // list holds one entry: it was silenced once.
    EXPECT_EQ(heard->Silenced(), std::vector<Track*>{nullptr});
    const std::vector<NoteAudition::Note> notes = heard->Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].track, nullptr);
    EXPECT_EQ(notes[0].pitch, 64);
    // The length is the snap step set in SetUp.
    EXPECT_EQ(notes[0].length, 64);
    EXPECT_EQ(notes[0].velocity, 127);

    // While the tab's own preview plays, its song carries the edit and no note sounds on top.
    heard->Clear();
    // Takes the place of a running preview; nothing is rendered here.
    heard->previewPlaying = true;
    DoubleClick(X(768), Y(67));
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 2);
    EXPECT_TRUE(heard->Notes().empty());
}

// Drawn downwards or upwards, a band sounds each note it takes in once; while the composition plays it
// sounds nothing, whichever way it is drawn.
TEST_F(PhraseEditorHeardTest, ABandDrawnInTheTabSoundsItsNotesOnThePreviewInstrumentOnce) {
    DoubleClick(X(256), Y(64));
    DoubleClick(X(768), Y(67));
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 2);
    struct Case {
        bool upwards;
        bool songPlaying;
        // The pitches in the order they should be heard; empty where the band has to stay silent.
        std::vector<int32> pitches;
    };
    const Case cases[] = {
        {true, false, {64, 67}}, {false, false, {64, 67}}, {false, true, {}}, {true, true, {}}};
    NativeWindowHeadless* native = window->native;
    // Two pixels inside the lower edge of row 64. With rows 10 pixels high and the row's middle at
    // y 200, this is 200 + 5 - 2 = 203.
    const float low = float(Y(64)) + editor->RowHeight() / 2 - 2;
    // Two pixels inside the upper edge of row 67, so a band that reaches this far just takes in
    // the higher note.
    const float high = float(Y(67)) - editor->RowHeight() / 2 + 2;
    // Tick 128 is left of both notes, which start at 256 and 768, so the press lands on empty
    // ground and starts a band.
    int32 pressX = X(128);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.upwards << c.songPlaying);
        window->window->LockViews();
        // The band before left both notes selected. Without clearing them the count of two below
        // would hold even if this band took in nothing.
        for (PhraseNote& note : state.editedPhrase->flattened.notes)
            note.noteflags &= ~PhraseNote::kSelected;
        window->window->UnlockViews();
        heard->Clear();
        heard->songPlaying = c.songPlaying;
        // From beyond the notes' rows to the far one's: over the nearer note first, then over both.
        const float from = c.upwards ? low + 2 : float(Y(68));
        const float to = c.upwards ? high : low;
        // Both moves go to the far row at once and differ in x: up to tick 512 the band holds the
        // note at 256, up to tick 1000 it also holds the one at 768.
        const CxPoint steps[] = {{float(X(512)), to}, {float(X(1000)), to}};
        // Only the band's own 4 ms polls count: the ruler's follower sleeps through the same hook.
        int32 polls = 0;
        // The pointer is moved from within the band's own sleeps, so each step comes at a known
        // poll. The hook has to be in place before the press below, as polling starts with the
        // press.
        SteppedSnooze snooze([&](int32, int64 microseconds) {
            if (microseconds != 4000)
                return;
            // Polls 1 and 2 move the pointer, poll 3 leaves it still with both notes inside, and
            // poll 4 lets go. The still poll is where a note sounded again on each poll would show
            // up as a repeated pitch.
            const int32 count = ++polls;
            if (count == 1 || count == 2) {
                native->InjectMotion(int32(steps[count - 1].x), int32(steps[count - 1].y), 0);
                // Waits until the window has taken the motion in, so the band's next look at the
                // pointer sees the new place.
                WaitUntil([&] { return native->PendingEvents() == 0; });
            } else if (count == 4) {
                // Released where the last motion ended, so the release itself doesn't change the
                // band.
                native->InjectButton(int32(steps[1].x), int32(steps[1].y), 1, false, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            }
        });
        // Each band from its own place: presses at one place would make a double click.
        native->InjectButton(pressX, int32(from), 1, true, 0);
        pressX += 8;
        ASSERT_TRUE(window->Settle());
        // Holds in all four cases: a playing composition keeps the band from sounding but not from
        // selecting.
        EXPECT_EQ(state.editedPhrase->flattened.CountSelected(), 2);
        std::vector<int32> pitches;
        for (const NoteAudition::Note& note : heard->Notes()) {
            EXPECT_EQ(note.track, nullptr);
            pitches.push_back(note.pitch);
        }
        EXPECT_EQ(pitches, c.pitches);
        // One silencing for the whole band, not one per note. While the composition plays the
        // preview instrument isn't touched at all.
        EXPECT_EQ(heard->Silenced(), c.songPlaying ? std::vector<Track*>{} : std::vector<Track*>{nullptr});
    }
    heard->songPlaying = false;
}

TEST_F(PhraseEditorHeardTest, AClickOnTheRulerMovesTheMarkerToTheSnappedBeatAndSoDoesAnEmptyClick) {
    TimelineRuler* ruler = state.phraseRuler;
    ASSERT_NE(ruler, nullptr);
    TimelineRulerStrip* strip = ruler->Strip();
    const CxRect band = strip->Frame();
    EXPECT_EQ(band.Height(), 32.0f);
    // The strip ends where the piano roll begins, with a pixel of overlap allowed. Were it lower,
    // a click meant for the ruler could reach the piano roll.
    ASSERT_LE(band.bottom, editor->Frame().top + 1.0f);
    // Beat 2 and a few ticks: snapped to the 64-tick grid.
    const int32 x = int32(strip->TickX(512 + 10));
    window->native->InjectClicks(x, int32(band.top) + 10, 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    // Tick 522 lies between the grid's 512 and 576 and goes to 512. The ruler and the piano roll
    // each keep a marker, so both are checked.
    EXPECT_EQ(ruler->Position(), 512);
    EXPECT_EQ(editor->markerTick, 512);
    // An empty click in the piano roll moves the marker and the ruler with it.
    window->native->InjectClicks(X(768), Y(62), 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(ruler->Position(), 768);
    // Draws the moved marker before its pixels are read.
    ASSERT_TRUE(window->window->UpdateNow());
    // The strip shows the marker where the ruler has it.
    const int32 markerX = int32(strip->TickX(768));
    const int32 markerY = int32(band.bottom) - 4;
    // Compared with a place 20 pixels further right in the same strip rather than with a fixed
    // colour, so a change of the marker's colour leaves the test valid.
    EXPECT_NE(window->native->PresentedPixel(markerX, markerY),
              window->native->PresentedPixel(markerX + 20, markerY));
}

// The marker taken by the pointer silences what the preview instrument still sounds, and what it had
// queued to end later never comes.
TEST_F(PhraseEditorHeardTest, DraggingTheRulersMarkerStopsThePreviewInstrumentsNotes) {
    auto engine = std::make_unique<RTAudioEngine>();
    engine->SetFormat(48000, 480);
    // No plugin is loaded from this path. The instance serves as a queue, whose timedEvents the
    // test reads.
    VSTiInstance instance("/nonexistent/plugin.so", 0);
    Instrument synth;
    synth.name = "Pad";
    synth.kind = Instrument::kVSTi;
    synth.vsti = &instance;
    // Replaces the fixture's callback, so each index leads to the local synth. It refers to a
    // local variable while the state lives on after the test, which is why the last line takes it
    // out again.
    state.previewInstrument = [&synth](int32, int32* channel) -> const Instrument* {
        *channel = 3;
        return &synth;
    };
    // Copies the queue as pairs of MIDI status and number, in queue order: 0x90 is a note on, 0x80
    // a note off and 0xB0 a controller.
    auto events = [&instance] {
        std::vector<std::pair<uint8, uint8>> kinds;
        MIDIEventList& list = instance.timedEvents;
        for (int32 i = 0; i < list.CountEvents(); ++i)
            kinds.emplace_back(list.EventAt(i).kind, list.EventAt(i).number);
        return kinds;
    };
    engine->PrepareInstrumentPreview(&synth, 3);
    engine->PreviewInstrumentNote(120.0f, &synth, 3, 0, 4096, 60, 100, 0xFFFFFFFFu);
    const std::vector<std::pair<uint8, uint8>> sounding = {{0x90, 60}, {0x80, 60}};
    ASSERT_EQ(events(), sounding) << "a note on now and its note off two seconds later";

    TimelineRulerStrip* strip = state.phraseRuler->Strip();
    window->window->LockViews();
    // Gives the marker a known place, so that the press below can hit it exactly.
    state.phraseRuler->SetPosition(512, false);
    window->window->UnlockViews();
    NativeWindowHeadless* native = window->native;
    const int32 y = int32(strip->Frame().top) + 10;
    const int32 to = int32(strip->TickX(768));
    int32 polls = 0;
    SteppedSnooze snooze([&](int32, int64 microseconds) {
        if (microseconds != 4000)
            return;
        // Poll 1 drags the marker to tick 768 and poll 3 releases it there. The other polls return
        // at once, without waiting for events that nobody sent.
        const int32 count = ++polls;
        if (count == 1) {
            native->InjectMotion(to, y, 0);
        } else if (count == 3) {
            native->InjectButton(to, y, 1, false, 0);
        } else {
            return;
        }
        WaitUntil([&] { return native->PendingEvents() == 0; });
    });
    // The press is on the marker's own tick; the drag starts from there.
    native->InjectButton(int32(strip->TickX(512)), y, 1, true, 0);
    ASSERT_TRUE(window->Settle());
    // The release is sent from poll 3, so fewer polls would mean that no drag was followed and the
    // checks below would say nothing about one.
    ASSERT_GE(polls, 3) << "the press took the marker";
    EXPECT_EQ(state.phraseRuler->Position(), 768);
    // All notes off on the preview channel; the queued note off is gone with the rest of the queue.
    const std::vector<std::pair<uint8, uint8>> silenced = {{0x90, 60}, {0xB0, 123}};
    // Controller 123 is MIDI's "all notes off". The note on is still in front because no block has
    // been rendered to consume it.
    EXPECT_EQ(events(), silenced);
    // Instrument channels count from 1 and queued events from 0, so channel 3 is 2 here.
    EXPECT_EQ(instance.timedEvents.EventAt(1).channel, 2);
    // The callback refers to the local synth and must not outlive it, since TearDown still works
    // with the state.
    state.previewInstrument = nullptr;
}

TEST_F(PhraseEditorHeardTest, TheRulersScrollBarZoomsKeepingTheEdgeItWasNotResizedFrom) {
    TimelineRuler* ruler = state.phraseRuler;
    // The phrase's visible length in ticks; the expected zooms are worked out from it.
    const int32 range = editor->VisibleEnd() - editor->VisibleStart();
    struct Case {
        float extent;
        // True when the tick at the left edge has to stay where it is, false for the right edge.
        bool leftEdge;
        // The zoom before the upper limit is applied: range * 3 pixels for range ticks is 3 * 256
        // = 768, and half a pixel per tick is 128. An extent of 10 is smaller than the 38 pixels
        // around it and leaves the minimum, 1.
        int32 zoom;
    };
    // The zoom that makes the range "extent" pixels wide with the 38 pixels around it; 1 at the least.
    const Case cases[] = {
        {float(38 + range * 3), true, 768}, {float(38 + range / 2), false, 128}, {10.0f, true, 1}};
    for (const Case& c : cases) {
        window->window->LockViews();
        // Each case starts from one pixel per tick and the same scroll request, so no case depends
        // on the one before. Arrange comes before the scroll so that the ruler knows its width at
        // this zoom.
        editor->SetZoom(256);
        ruler->Arrange(ruler->Frame().Width());
        ruler->ScrollToX(100);
        const int32 before = editor->Zoom();
        const float scroll = ruler->ScrollOffset().x;
        const float width = ruler->Frame().Width();
        // The tick at the kept edge, less the margin there: 1536 is 6 pixels and 9728 is 38
        // pixels, both times 256. At zoom 256 and scroll 100 the left edge holds tick 100 - 6 =
        // 94; with a width of 800 the right edge holds 900 - 38 = 862.
        const int64 kept = c.leftEdge ? (int64(scroll) * 256 - 1536) / before
                                      : ((int64(scroll) + int64(width)) * 256 - 9728) / before;
        PhraseEditorPanel::OnRulerZoom(ruler, c.extent, c.leftEdge);
        const int32 zoom = editor->Zoom();
        window->window->UnlockViews();
        EXPECT_EQ(zoom, std::min(c.zoom, 400)) << c.extent << ": the piano roll's most is 400";
        // The kept tick is back at its edge, as far as the data lets the scroll go.
        const float at = float((kept * zoom) >> 8);
        // The sum above turned round. Tick 94 at zoom 400 is 94 * 400 / 256, rounded down to 146,
        // and with the margin the scroll becomes 152. A negative result means the start of the
        // ruler.
        const float wanted = std::max(0.0f, c.leftEdge ? at + 6 : at - width + 38);
        EXPECT_EQ(ruler->ScrollOffset().x, std::min(wanted, ruler->ScrollLimit())) << c.extent;
    }
    // Nothing to do for an empty extent or the zoom there is already.
    const float scroll = ruler->ScrollOffset().x;
    const int32 zoom = editor->Zoom();
    PhraseEditorPanel::OnRulerZoom(ruler, 0, true);
    // The extent that belongs to the present zoom. For a range of 1024 at zoom 1 it is 38 + 4 =
    // 42, which leads back to zoom 1, so neither zoom nor scroll may move.
    PhraseEditorPanel::OnRulerZoom(ruler, float(38 + (range * zoom >> 8)), true);
    EXPECT_EQ(editor->Zoom(), zoom);
    EXPECT_EQ(ruler->ScrollOffset().x, scroll);
}

} // namespace

namespace {

// PLAY through an engine without an output: the test renders its blocks.
class PhraseEditorPlayTest : public PhraseEditorPreviewTest {
protected:
    // The engine isn't passed to the panel, which finds it on its own, so it has to exist before a
    // test presses PLAY. At 48000 frames a second, a block of 480 is 10 ms.
    void SetUp() override {
        PhraseEditorPreviewTest::SetUp();
        engine = std::make_unique<RTAudioEngine>();
        engine->SetFormat(48000, 480);
        root.reset(PhraseEditorPanel::Build(state));
        // The note is put straight into the edited phrase, past the piano roll, so PhraseChanged
        // has to announce it before the preview can play it.
        state.editedPhrase->flattened.InsertNote(Absolute(64, 0, 256), false);
        PhraseEditorPanel::PhraseChanged(state);
    }
    // Players go before their engine, and the engine before the views and the song.
    void TearDown() override {
        engine->DeleteAllPlayers();
        engine.reset();
        PhraseEditorPreviewTest::TearDown();
    }
    // Renders blocks until the preview no longer plays; false when it still plays after the bound.
    bool RenderUntilEnded(int32 blocks) {
        // The bound keeps a preview that never ends from hanging the test. 400 blocks are four
        // seconds of music.
        for (int32 i = 0; i < blocks && PhraseEditorPanel::PreviewPlaying(); ++i) {
            engine->RenderBlock(position, 480, true);
            position += 480;
        }
        return !PhraseEditorPanel::PreviewPlaying();
    }

    std::unique_ptr<RTAudioEngine> engine;
    // Frames rendered so far. It is kept between calls, so that a second preview in the same test
    // goes on in the engine's time instead of starting over.
    uint64 position = 0;
};

TEST_F(PhraseEditorPlayTest, PlayStartsFromTheMarkerASecondPressStopsAndTheEndPopsPlayUp) {
    state.phraseRuler->SetPosition(256, false);
    state.playButton->SetValue(1);
    PhraseEditorPanel::TogglePreview(state);
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(PhraseEditorPanel::PreviewPlaying());
    // True means the preview still plays and should be followed further. No block has been
    // rendered yet, so the ruler stays at the starting tick.
    EXPECT_TRUE(PhraseEditorPanel::FollowPreview(state));
    EXPECT_EQ(state.phraseRuler->Position(), 256);
    // PLAY again stops the preview; the window's next follow step pops the button up.
    PhraseEditorPanel::TogglePreview(state);
    // Ten blocks, 100 ms of music, are allowed for the stop to take effect.
    ASSERT_TRUE(RenderUntilEnded(10));
    EXPECT_FALSE(PhraseEditorPanel::FollowPreview(state));
    EXPECT_EQ(state.playButton->Value(), 0);
    // After the end the marker goes to the start of the phrase, not back to 256 where PLAY began.
    // The next PLAY therefore covers the whole phrase.
    EXPECT_EQ(state.phraseRuler->Position(), 0);

    // A preview left alone ends with its phrase: four beats at 120 are two seconds, 200 blocks.
    state.playButton->SetValue(1);
    PhraseEditorPanel::TogglePreview(state);
    ASSERT_TRUE(PhraseEditorPanel::PreviewPlaying());
    // Twice the 200 blocks the phrase lasts, so a late ending within reason still passes and an
    // endless one doesn't.
    ASSERT_TRUE(RenderUntilEnded(400));
    EXPECT_FALSE(PhraseEditorPanel::FollowPreview(state));
    EXPECT_EQ(state.playButton->Value(), 0);
}

// An edit announced while the preview plays reaches the played copy; one after it ended does not.
TEST_F(PhraseEditorPlayTest, EditsWhileThePreviewPlaysAreHeardInIt) {
    // Follows the chain from player to song to track to phrase anew at each call and gives null
    // where a link is missing. What it returns is the preview's own copy, not the phrase being
    // edited.
    auto played = [this]() -> const Phrase* {
        SongPlayer* player = engine->FindPlayer(PhraseEditorPanel::kPhrasePreviewKey);
        Song* song = player != nullptr ? player->GetSong() : nullptr;
        Track* track = song != nullptr ? song->TrackAt(0) : nullptr;
        return track != nullptr && track->TrackPhraseCount() > 0 ? track->TrackPhraseAt(0) : nullptr;
    };
    PhraseEditorPanel::TogglePreview(state);
    ASSERT_TRUE(PhraseEditorPanel::PreviewPlaying());
    // One block first, so the edit reaches a preview that is already under way.
    engine->RenderBlock(position, 480, true);
    position += 480;
    ASSERT_NE(played(), nullptr);
    ASSERT_EQ(played()->definition.CountNotes(), 1);
    state.editedPhrase->flattened.InsertNote(Absolute(67, 512, 256), false);
    CxMessage changed(FourCC("CHG!"));
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &changed));
    // The copy's definition has the new note as soon as the message is handled. Its processed
    // notes, which are what gets played, follow later and are waited for below.
    ASSERT_EQ(played()->definition.CountNotes(), 2);
    EXPECT_EQ(played()->definition.NoteAt(1).pitch, 67);
    // The song updater resolves the copy's notes again off the render thread; a window rendered after
    // has them. Read under the song's lock, which the updater holds while it works.
    auto resolved = [&] {
        engine->RenderBlock(position, 480, true);
        position += 480;
        // Taken after the block is rendered and held just for the comparison, so the updater can
        // get on between two tries.
        CxAutoLock hold(engine->FindPlayer(PhraseEditorPanel::kPhrasePreviewKey)->GetSong()->GetLock());
        return played()->processed.CountNotes() == 2;
    };
    EXPECT_TRUE(WaitFor(resolved, 20));

    PhraseEditorPanel::TogglePreview(state);
    ASSERT_TRUE(RenderUntilEnded(10));
    state.editedPhrase->flattened.InsertNote(Absolute(69, 768, 128), false);
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &changed));
    ASSERT_NE(played(), nullptr);
    // The edited phrase has three notes by now. The stopped player still holds its song, and that
    // copy stays at two.
    EXPECT_EQ(played()->definition.CountNotes(), 2);
}

// Switches the option off, on and off again; the last pass shows that playing as pitched leaves
// nothing behind for the next preview.
TEST_F(PhraseEditorPlayTest, ThePitchedOptionPlaysADrumPhraseOnAnInstrumentTrackOfItsOwnVoicing) {
    // Opened from a drum track, the preview plays on that track's instrument.
    Track* drums = AddTrack("Drums", "Kit", Track::kDrumTrack);
    drums->SetKind(Track::kDrumTrack);
    PhraseEditorPanel::PreviewOnTrack(state, drums);
    // The track the preview really plays, taken from the player's song. It is not the song's drum
    // track itself, which is why its kind and voicing are read here.
    auto previewTrack = [this]() -> const Track* {
        SongPlayer* player = engine->FindPlayer(PhraseEditorPanel::kPhrasePreviewKey);
        Song* played = player != nullptr ? player->GetSong() : nullptr;
        return played != nullptr ? played->TrackAt(0) : nullptr;
    };
    for (const uint32 on : {0u, 1u, 0u}) {
        CxMessage option(FourCC("PEuc"));
        option.AddInt32("state", int32(on));
        ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &option));
        EXPECT_EQ(state.previewAsPitched, on);
        PhraseEditorPanel::TogglePreview(state);
        ASSERT_TRUE(PhraseEditorPanel::PreviewPlaying());
        const Track* played = previewTrack();
        ASSERT_NE(played, nullptr);
        // The two are opposites: as pitched, the track uses a voicing of its own, otherwise the
        // master voicing.
        EXPECT_EQ(played->useMasterVoicing, on != 0 ? 0 : 1) << on;
        if (on != 0) {
            EXPECT_EQ(played->GetKind(), Track::kInstrumentTrack);
            EXPECT_EQ(played->voicingMode, Chord::kGuitarChord);
        }
        PhraseEditorPanel::TogglePreview(state);
        // The preview must have ended before the next pass, or the TogglePreview there would stop
        // it instead of starting a new one.
        ASSERT_TRUE(RenderUntilEnded(10));
    }
    // 'PEpc' is only kept.
    CxMessage kept(FourCC("PEpc"));
    kept.AddInt32("state", 1);
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &kept));
    EXPECT_EQ(state.pitchedOption, 1u);
}

TEST_F(PhraseEditorPlayTest, WithLoopOnThePreviewGoesOnPastItsEnd) {
    state.loopPreview = 1;
    PhraseEditorPanel::TogglePreview(state);
    ASSERT_TRUE(PhraseEditorPanel::PreviewPlaying());
    // The phrase is two seconds long and 400 blocks are four, so a preview still playing has gone
    // past its end at least once.
    EXPECT_FALSE(RenderUntilEnded(400));
    PhraseEditorPanel::TogglePreview(state);
    // Looping doesn't get in the way of stopping: a second press still ends it within ten blocks.
    EXPECT_TRUE(RenderUntilEnded(10));
}

} // namespace

namespace {

// For the row of snap, grid and view options. Settings the panel stores are collected as key and
// value pairs in the order of the calls, so a test sees what was written as well as what wasn't.
class PhraseEditorSettingsRowTest : public PhraseEditorPreviewTest {
protected:
    void SetUp() override {
        PhraseEditorPreviewTest::SetUp();
        state.storeSetting = [this](const char* key, int32 value) { stored.emplace_back(key, value); };
    }
    void TearDown() override {
        // The piano roll's settings are one shared object, so a value set here would carry over
        // into the next test unless the defaults are put back.
        PianoRollSettings::Get() = PianoRollSettings();
        PhraseEditorPreviewTest::TearDown();
    }
    // The text of the selected entry, or an empty string when nothing is selected.
    static std::string Shown(UIMenuSelector2* selector) {
        const UIMenuSelector2::Entry* entry = selector->EntryAt(selector->SelectedIndex());
        return entry != nullptr ? entry->name : "";
    }
    // The labels of the marked lines from top to bottom, so comparing the whole list also catches
    // a mark that should have gone.
    std::vector<std::string> Marked() const {
        std::vector<std::string> marked;
        UIMenu* menu = state.viewOptionsPopup->Menu();
        for (int32 i = 0; i < menu->CountItems(); ++i)
            if (menu->ItemAt(i)->IsMarked())
                marked.push_back(menu->ItemAt(i)->Label());
        return marked;
    }
    std::vector<std::pair<std::string, int32>> stored;
};

TEST_F(PhraseEditorSettingsRowTest, AStoredSnapOfOneShowsAsTheSmallestStepAndOffStoresOne) {
    // Set before Build, which reads the stored values to choose the entries the selectors show
    // first.
    PianoRollSettings::Get().phraseEditorSnap = 1;
    PianoRollSettings::Get().phraseEditorGrid = 0;
    root.reset(PhraseEditorPanel::Build(state));
    EXPECT_EQ(Shown(state.snapSelector), "1/1024");
    EXPECT_EQ(Shown(state.gridSelector), "(Snap)");
    // With the grid following the snap, the piano roll's grid is the snap.
    PhraseEditorPanel::SetSnap(state, 170);
    EXPECT_EQ(state.phraseEditor->EffectiveGrid(), 170);
    PhraseEditorPanel::SetGrid(state, 42);
    // A grid of its own cuts the tie to the snap: the grid becomes 42 while the snap below stays
    // at 170.
    EXPECT_EQ(state.phraseEditor->EffectiveGrid(), 42);
    EXPECT_EQ(state.phraseEditor->EffectiveSnap(0), 170);
    // Building the page with the stored values writes nothing; the two calls alone do, one pair
    // each.
    const std::vector<std::pair<std::string, int32>> expected = {{"pesnap", 170}, {"pegrid", 42}};
    EXPECT_EQ(stored, expected);
}

TEST_F(PhraseEditorSettingsRowTest, TheColouringsAreOneRadioGroupAndTheTogglesReachThePianoRoll) {
    state.noteColoring = PhraseEditorPanel::NoteColoringFromSetting(1);
    root.reset(PhraseEditorPanel::Build(state));
    // A first start's colouring 1 reads as velocity shading.
    EXPECT_EQ(Marked(), (std::vector<std::string>{"Color Notes By Velocity", "Show Note Parameters",
                                                  "Automatically Extend Phrase", "Shade Chord Notes",
                                                  "Shade Scale Notes Instead Of Black Keys"}));
    // The first choice replaces the velocity colouring. The other two are toggles: the chord
    // shading was on and goes off, the note names were off and come on.
    PhraseEditorPanel::ChooseViewOption(state, FourCC("Col3"));
    PhraseEditorPanel::ChooseViewOption(state, FourCC("ShCh"));
    PhraseEditorPanel::ChooseViewOption(state, FourCC("AllN"));
    EXPECT_EQ(state.noteColoring, 13u);
    // The state and the piano roll keep the mode separately, so a choice has to arrive in both.
    EXPECT_EQ(state.phraseEditor->noteColorMode, 13u);
    EXPECT_EQ(state.phraseEditor->labelAllRows, 1u);
    EXPECT_EQ(Marked(), (std::vector<std::string>{
                            "Color Notes By Rendered Note Kind (Chord/Scale/Out-of-scale)",
                            "Show Note Parameters", "Automatically Extend Phrase",
                            "Show All Note Names On Keyboard", "Shade Scale Notes Instead Of Black Keys"}));
    const std::vector<std::pair<std::string, int32>> expected = {
        {"pe_color_notes", 13}, {"pe_shade_chord_notes", 0}, {"pe_show_all_keyboard_notes", 1}};
    EXPECT_EQ(stored, expected);
}

TEST_F(PhraseEditorSettingsRowTest, TheBeatActionsOfTheMenuShiftTheNotesAndKeepOneBeat) {
    root.reset(PhraseEditorPanel::Build(state));
    // The menu's lines chosen by their texts, as a click on them does.
    auto choose = [this](const char* label) {
        UIPopupField* popup = state.viewOptionsPopup;
        UIMenu* menu = popup->Menu();
        for (int32 i = 0; i < menu->CountItems(); ++i) {
            // The whole label has to match. A text that no line has is reported as a failure
            // instead of being passed over.
            if (std::string(menu->ItemAt(i)->Label()) == label) {
                popup->selectionFunctionObject(popup, menu->ItemAt(i));
                return;
            }
        }
        ADD_FAILURE() << "no line " << label;
    };
    state.editedPhrase->flattened.InsertNote(Absolute(60, 0, 128), false);
    state.editedPhrase->flattened.InsertNote(Absolute(64, 768, 128), false);
    choose("Insert One Beat Before First");
    // One beat more than the 1024 ticks of before. Both notes move by the same 256, from 0 to 256
    // and from 768 to 1024, so the gap between them stays.
    EXPECT_EQ(state.editedPhrase->Length(), 1280);
    EXPECT_EQ(state.phraseEditor->VisibleEnd(), 1280);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).startbeat, 256);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(1).startbeat, 1024);
    state.editedPhrase->flattened.ClearNotes();
    state.editedPhrase->flattened.InsertNote(Absolute(60, 0, 128), false);
    state.editedPhrase->SetLength(256);
    // The phrase and the piano roll each hold a length. Changed past the menu, as here, both have
    // to be told.
    state.phraseEditor->SetEditedPhraseLength(256, false, false);
    choose("Remove First Beat");
    // The phrase is a single beat, and the last beat can't be removed: the length stays 256 and
    // the note keeps its place.
    EXPECT_EQ(state.editedPhrase->Length(), 256);
    EXPECT_EQ(state.phraseEditor->VisibleEnd(), 256);
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 1);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).startbeat, 0);
}

} // namespace

namespace {

TEST_F(PhraseEditorHeardTest, APhraseDroppedOnThePianoRollJoinsTheEditedPhraseAtTheBeatUnderThePointer) {
    Phrase* edited = state.editedPhrase.get();
    edited->flattened.InsertNote(Absolute(60, 0, 128), false);
    // Selected beforehand, so that the drop has a selection to take away.
    edited->flattened.SelectNote(0);
    // The message carries a bare pointer to this local, which therefore has to live through both
    // calls of DropPhrase.
    PhraseDefinition dropped;
    dropped.length = 1024;
    dropped.AddNote(Absolute(67, 0, 128));
    // Beyond the edited phrase's four beats once moved to beat 3: left out.
    dropped.AddNote(Absolute(69, 768, 128));
    CxMessage message(FourCC("DRph"));
    message.AddPointer("phrase", &dropped);
    const size_t steps = state.undoSteps.size();
    // Outside the piano roll nothing is taken.
    EXPECT_FALSE(PhraseEditorPanel::DropPhrase(state, &message, CxPoint(5, 5)));
    // The drop changes views in the open window, so it is made under the window's lock.
    window->window->LockViews();
    const bool taken =
        PhraseEditorPanel::DropPhrase(state, &message, CxPoint(float(X(512) + 3), float(Y(64))));
    window->window->UnlockViews();
    ASSERT_TRUE(taken);
    const PhraseDefinition& notes = edited->flattened;
    // The pointer is at beat 2, tick 512, so the dropped notes move by 512: the first from 0 to
    // 512, the second from 768 to 1280, past the phrase's 1024. One old note and one new one
    // remain.
    ASSERT_EQ(notes.CountNotes(), 2);
    EXPECT_EQ(notes.NoteAt(0).startbeat, 0);
    // The selection passes from the old note to the dropped one.
    EXPECT_EQ(notes.NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(notes.NoteAt(1).startbeat, 512);
    // The pointer was over row 64, yet the note keeps pitch 67: the drop takes the beat from the
    // pointer, not the pitch.
    EXPECT_EQ(notes.NoteAt(1).pitch, 67);
    EXPECT_NE(notes.NoteAt(1).noteflags & PhraseNote::kSelected, 0u);
    // The whole drop is a single undo step, however many notes it brings.
    EXPECT_EQ(state.undoSteps.size(), steps + 1);
    // The candidate it came in went with the drop; the phrase's own notes hold the merge.
    PhraseEditorElement* editor = state.phraseEditor;
    EXPECT_EQ(editor->dropPreview, nullptr);
    EXPECT_FALSE(editor->dropPreviewActive);
    EXPECT_EQ(editor->CountPhrases(), 1);
    // The merge reaches the phrase's definition too, not just the flattened notes the piano roll
    // edits.
    EXPECT_EQ(edited->definition.CountNotes(), 2);
}

} // namespace
