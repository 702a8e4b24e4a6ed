// The piano roll's services to its neighbours: the time grid it paints into a song-editor row, the notes
// a moving marker sounds, and the drum map it keeps a copy of.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The columns of row 5 that hold a colour other than the cleared background.
std::vector<int32> LineColumns(PhraseEditorElement& element, CxRect row) {
    CxBufferWindow target(CxRect(0, 0, 40, 12), 4);
    std::memset(target.Pixels(), 0, size_t(target.ByteSize()));
    target.clip = target.Bounds();
    element.DrawTimeGrid(target, row);
    std::vector<int32> columns;
    for (int32 x = 0; x < 40; ++x)
        if (target.PixelAt(CxPoint(float(x), 5)) != 0)
            columns.push_back(x);
    return columns;
}

// A drum-style element 300 by 200 pixels, with the built-in faces loaded for its labels.
void ShapeDrumColumn(PhraseEditorElement& element) {
    CxFontEngine* fonts = CxFontEngine::Instance();
    if (fonts->CountFaces() == 0)
        fonts->LoadBuiltinFaces();
    element.ResizeTo(300, 200, false);
    element.SetHeight(200);
}

// The map's one drum, named "Kick"; the caller places it.
DrumNote* AddKick(DrumMap& map) {
    map.notes.owns_notes = 1;
    auto* kick = new DrumNote;
    DrumMap::CopyName(kick->name, "Kick");
    map.notes.AddItem(kick);
    return kick;
}

TEST(PianoRollRowGrid, LinesFollowTheGridTheZoomAndThePad) {
    struct Case {
        uint64 flags;
        int32 grid;
        int32 zoom;
        CxRect row;
        std::vector<int32> columns;
    };
    using E = PhraseEditorElement;
    const Case cases[] = {
        // An eighth-note grid at zoom 3: beat lines, where the element's own picture has none below 4.
        {0, 128, 3, CxRect(0, 0, 13, 12), {0, 3, 6, 9, 12}},
        // Quarter-note grid from zoom 7 on; at 5 the binary case draws a plain beat line every 5 pixels.
        {0, 256, 5, CxRect(0, 0, 16, 12), {0, 5, 10, 15}},
        // 10 pixels with the pad: the 4 pixels left start 6 in.
        {E::kPadLeft, 256, 3, CxRect(0, 0, 10, 12), {6, 9}},
        // Below zoom 3 the binary grid draws nothing.
        {0, 128, 2, CxRect(0, 0, 13, 12), {}},
    };
    for (const Case& c : cases) {
        PhraseEditorElement element(c.flags, PhraseEditorElement::kModeTrackLane);
        element.SetGrid(c.grid);
        element.SetZoom(c.zoom);
        EXPECT_EQ(LineColumns(element, c.row), c.columns) << "grid " << c.grid << " zoom " << c.zoom;
    }
}

struct Heard {
    Track* track;
    int32 start;
    int16 pitch;
};
std::vector<Heard> gHeard;

void Record(Track* track, const PhraseNote& note) {
    gHeard.push_back({track, note.startbeat, note.pitch});
}

PhraseNote AbsoluteNote(int32 start, int32 key) {
    PhraseNote note;
    note.noteflags = PhraseNote::kAbsolute;
    note.noteindex = int8(key);
    note.startbeat = start;
    note.notelength = 128;
    return note;
}

class PianoRollAudition : public ::testing::Test {
protected:
    void SetUp() override {
        gHeard.clear();
        PhraseEditorElement::SetAuditionSink(&Record);
        const Chord c = Chord::ChordFromText("C");
        element.SetChord(&c);
        element.SetScale(Scale(0));
        phrase->SetLength(2048);
        phrase->start = 0;
        for (const int32 start : {512, 768, 900, 1023, 1024, 1500})
            phrase->flattened.AddNote(AbsoluteNote(start, 60 + start % 12));
        // A chord note past the chord's notes, hidden when missing: it resolves silent.
        PhraseNote silent;
        silent.noteflags = PhraseNote::kChordNote | PhraseNote::kHideMissing;
        silent.noteindex = 9;
        silent.startbeat = 800;
        silent.notelength = 64;
        phrase->flattened.AddNote(silent);
        phrase->flattened.SortNotes();
        element.AddPhrase(phrase.get());
    }
    void TearDown() override { PhraseEditorElement::SetAuditionSink(nullptr); }

    std::vector<int32> Starts() const {
        std::vector<int32> starts;
        for (const Heard& heard : gHeard)
            starts.push_back(heard.start);
        return starts;
    }

    StandardHarmonyLibraries libraries;
    PhraseEditorElement element{PhraseEditorElement::kPositionMarker, PhraseEditorElement::kModePhraseEditor};
    std::unique_ptr<Phrase> phrase = std::make_unique<Phrase>(nullptr);
};

TEST_F(PianoRollAudition, SoundsTheNotesStartingFromTheLowerTickUpToTheHigher) {
    // Backwards from 1024 to 768: the notes from 768 up to 1023, not the one at 1024 nor the silent one.
    element.AuditionNotesBetween(1024, 768);
    EXPECT_EQ(Starts(), (std::vector<int32>{768, 900, 1023}));
    for (const Heard& heard : gHeard) {
        EXPECT_EQ(heard.track, nullptr);
        EXPECT_GE(heard.pitch, 0) << "the sink hears the resolved pitch";
    }
    gHeard.clear();
    element.AuditionNotesBetween(1024, 1500);
    EXPECT_EQ(Starts(), (std::vector<int32>{1024}));
    gHeard.clear();
    // A phrase moved away from the range is not looked into.
    phrase->start = 4096;
    element.AuditionNotesBetween(0, 2048);
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(PianoRollAudition, NothingSoundsWithoutASink) {
    PhraseEditorElement::SetAuditionSink(nullptr);
    element.AuditionNotesBetween(0, 4096);
    EXPECT_TRUE(gHeard.empty());
}

TEST(PianoRollDrumMap, KeepsACopyThatOutlivesTheMapItCameFrom) {
    PhraseEditorElement element(0, PhraseEditorElement::kModePhraseEditor);
    element.SetDrumMap(nullptr);
    EXPECT_EQ(element.GetDrumMap(), nullptr);
    for (const int32 count : {3, 9}) {
        auto source = std::make_unique<DrumMap>();
        DrumMap::CopyName(source->name, "Kit");
        source->notes.owns_notes = 1;
        for (int32 i = 0; i < count; ++i) {
            auto* note = new DrumNote;
            note->note = int16(36 + i);
            source->notes.AddItem(note);
        }
        element.SetDrumMap(source.get());
        source.reset();
        // Read after the source and its notes have gone (the sanitizer sees a dangling entry).
        const DrumMap* copy = element.GetDrumMap();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->name, "Kit");
        ASSERT_EQ(copy->notes.CountItems(), count);
        EXPECT_EQ(copy->notes.NoteAt(count - 1)->note, 36 + count - 1);
    }
    element.SetDrumMap(nullptr);
    EXPECT_NE(element.GetDrumMap(), nullptr) << "null keeps the map in force";
}

// In drum style the pitch column names the drums of the map in effect: a named row is labelled, an
// unnamed one only when every row is (with its note name), and no keys are painted.
TEST(PianoRollDrumMap, ThePitchColumnNamesTheDrums) {
    PhraseEditorElement element(PhraseEditorElement::kDrumStyle, PhraseEditorElement::kModePhraseEditor);
    ShapeDrumColumn(element);
    element.FitRowHeight(12);
    ASSERT_GE(element.RowHeight(), 5.0f);
    const int16 bottom = element.BottomPitch();
    const int32 named = bottom + 3;
    DrumMap map;
    AddKick(map)->note = int16(named);
    element.SetDrumMap(&map);
    // The inked pixels of a pitch's row, left of the column's right edge at x 80.
    auto inked = [&element, bottom](int32 pitch, uint32 allRows) {
        element.SetLabelAllRows(allRows);
        CxBufferWindow target(CxRect(0, 0, 100, 200), 4);
        std::memset(target.Pixels(), 0, size_t(target.ByteSize()));
        target.clip = target.Bounds();
        element.DrawPitchColumn(target, 80, 0, 80, 0xFFFFFFFF);
        const float rowTop = 200 - float(pitch - bottom + 1) * element.RowHeight();
        int32 count = 0;
        for (int32 y = int32(rowTop); y < int32(rowTop + element.RowHeight()); ++y)
            for (int32 x = 0; x < 100; ++x)
                count += y >= 0 && target.PixelAt(CxPoint(float(x), float(y))) != 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT(inked(named, 0), 0) << "the named drum";
    EXPECT_EQ(inked(named + 1, 0), 0) << "an unnamed row without every row labelled";
    EXPECT_GT(inked(named + 1, 1), 0) << "its note name when every row is labelled";
    EXPECT_GT(inked(named, 1), inked(named, 0)) << "the note name follows the drum's";
}

// Drum names take the row's height as their font size however high the rows grow: a label in 44 px rows
// stands clearly taller than in 22 px rows.
TEST(PianoRollDrumMap, DrumNamesGrowWithTallRows) {
    PhraseEditorElement element(PhraseEditorElement::kDrumStyle, PhraseEditorElement::kModePhraseEditor);
    ShapeDrumColumn(element);
    element.SetMaxRowHeight(64);
    DrumMap map;
    DrumNote* kick = AddKick(map);
    // The height of the inked span in the named row, the lowest one drawn.
    auto inkHeight = [&](float rowHeight) {
        element.FitRowHeight(rowHeight);
        EXPECT_EQ(element.RowHeight(), rowHeight);
        kick->note = element.BottomPitch();
        element.SetDrumMap(&map);
        CxBufferWindow target(CxRect(0, 0, 100, 200), 4);
        std::memset(target.Pixels(), 0, size_t(target.ByteSize()));
        target.clip = target.Bounds();
        element.DrawPitchColumn(target, 80, 0, 80, 0xFFFFFFFF);
        const int32 rowTop = int32(200 - element.RowHeight());
        int32 first = -1, last = -1;
        for (int32 y = rowTop; y < 200; ++y)
            for (int32 x = 0; x < 100; ++x)
                if (target.PixelAt(CxPoint(float(x), float(y))) != 0) {
                    first = first < 0 ? y : first;
                    last = y;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    const int32 low = inkHeight(22);
    const int32 high = inkHeight(44);
    ASSERT_GT(low, 0);
    EXPECT_GE(high, low * 3 / 2) << "22 px rows: " << low << ", 44 px rows: " << high;
}

} // namespace
