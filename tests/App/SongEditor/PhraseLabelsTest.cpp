// What a lane writes over its phrases: the name above each phrase, inside the lane also over a phrase
// whose top note is the lane's highest; with "Show Articulations" the articulation of each phrase and
// note, and, for a phrase with a chord or scale of its own, that harmony between brackets above it.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "SongEditorFixture.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"

#include <fstream>
#include <vector>

namespace {

// The presented pixels of a window rectangle, row by row.
std::vector<uint32_t> PresentedPixels(NativeWindowHeadless& native, CxRect rect) {
    std::vector<uint32_t> out;
    for (int32 y = int32(rect.top); y < int32(rect.bottom); ++y)
        for (int32 x = int32(rect.left); x < int32(rect.right); ++x)
            out.push_back(native.PresentedPixel(x, y));
    return out;
}

class PhraseLabelsTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        std::ofstream(sets / "A.qvCTRL") << "controllerset=\"Strings\"; \r\n"
                                         << "group=\"Bows\"; articulation=\"Legato\"; keyswitch=C3; \r\n";
        library = std::make_unique<ArticulationDB>(sets.Path().c_str());
        // The lanes name the articulations from the library and show the labels by the track's display,
        // as they paint on the window thread: both are set under the views and the composition.
        Edit([&] {
            shipped = gArticulationDB;
            gArticulationDB = library.get();
            song.TrackAt(0)->phraseNameDisplay = 2;
            song.TrackAt(0)->SetHeight(200);
        });
        editor->Refresh();
        Paint();
    }
    void TearDown() override {
        Edit([&] { gArticulationDB = shipped; });
        SongEditorFixture::TearDown();
    }
    Phrase* FirstPhrase() { return song.TrackAt(0)->TrackPhraseAt(0); }
    std::vector<uint32_t> Pixels(CxRect rect) { return PresentedPixels(*window->native, rect); }
    // Marks an articulation on the phrase and its notes as the track's articulation menu does: under the
    // views and the composition, which the lanes paint the notes under.
    void Articulate(bool on) {
        Edit([&] { ArticulateHeld(on); });
    }
    void ArticulateHeld(bool on) {
        const uint32 word = on ? 0u : PhraseNote::kNoArticulation;
        Phrase* phrase = FirstPhrase();
        phrase->SetControllerSet(int32(NameHash("Strings")));
        phrase->SetArticulationSet(int32(NameHash("Bows")));
        phrase->SetArticulation(int32(NameHash("Legato")), word);
        for (PhraseDefinition* definition : {&phrase->definition, &phrase->processed, &phrase->flattened})
            for (int32 i = 0; i < definition->CountNotes(); ++i) {
                PhraseNote& note = definition->NoteAt(i);
                note.articulation1 = word;
                note.artihash1 = int32(NameHash("Legato"));
                note.controllerset = int32(NameHash("Strings"));
                note.articulationset = int32(NameHash("Bows"));
            }
    }

    TempFolder sets;
    std::unique_ptr<ArticulationDB> library;
    ArticulationDB* shipped = nullptr;
};

TEST_F(PhraseLabelsTest, ArticulationsAndTheHarmonyCaptionAreWrittenOverThePhrase) {
    PhraseEditorElement* roll = Held([&] { return TrackRow(0).pianoRoll; });
    ASSERT_NE(roll, nullptr);
    Phrase* phrase = FirstPhrase();
    ASSERT_GT(phrase->processed.CountNotes(), 0);
    // Above the block, where its label stands; above the first note; and after the label, where the
    // caption goes when the lane has no line above the label for it. The lane is laid out as it paints.
    CxRect block;
    float left = 0, top = 0, right = 0, bottom = 0;
    Held([&] {
        block = roll->PhraseRect(phrase);
        roll->NoteRect(phrase, phrase->processed.NoteAt(0), &left, &top, &right, &bottom);
    });
    const CxRect label(block.left + 20, block.top - 14, block.left + 80, block.top - 2);
    const CxRect caption(block.left + 90, block.top - 14, block.left + 140, block.top - 2);
    const CxRect noteLabel(left + 2, top - 10, left + 30, top);
    ASSERT_GT(noteLabel.top, block.top + 2) << "the note's label would fall among the block's";

    Articulate(false);
    Paint();
    const std::vector<uint32_t> plainLabel = Pixels(label), plainNote = Pixels(noteLabel),
                                plainCaption = Pixels(caption);
    Articulate(true);
    Paint();
    EXPECT_NE(Pixels(label), plainLabel) << "no articulation over the phrase";
    EXPECT_NE(Pixels(noteLabel), plainNote) << "no articulation over the note";

    Edit([&] {
        phrase->usechord = 1;
        phrase->chord = Chord::ChordFromText("Dm");
    });
    Paint();
    EXPECT_NE(Pixels(caption), plainCaption) << "no caption for the phrase's own chord";
    Screenshot shot;
    shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("lane-phrase-articulation-and-chord", shot));
    Edit([&] { phrase->usechord = 0; });
    Articulate(false);
}

TEST_F(PhraseLabelsTest, TheHarmonyCaptionNamesThePhrasesOwnChordAndScale) {
    struct Case {
        bool chord;
        bool scale;
        const char* caption;
    };
    for (const Case c : {Case{false, false, ""}, Case{true, false, "Dm"}, Case{false, true, "D Dorian"},
                         Case{true, true, "Dm - D Dorian"}}) {
        Phrase phrase(nullptr);
        phrase.usechord = c.chord ? 1 : 0;
        phrase.usescale = c.scale ? 1 : 0;
        phrase.chord = Chord::ChordFromText("Dm");
        phrase.scale.SetByName("Dorian", 2);
        EXPECT_EQ(PhraseEditorElement::HarmonyCaption(&phrase), c.caption);
    }
}

// The fixture's phrases hold the chord over an octave of bass, more than the lane's twelve rows: the
// highest note lies on the lane's top row, and its phrase's name stands in the header above it.
class LanePhraseHeaderTest : public SongEditorFixture {
protected:
    std::vector<uint32_t> Pixels(CxRect rect) { return PresentedPixels(*window->native, rect); }
    void Name(const char* name) {
        Edit([&] { song.TrackAt(0)->TrackPhraseAt(0)->definition.name = name; });
        Paint();
    }
};

TEST_F(LanePhraseHeaderTest, ThePhraseHeaderAboveTheTopRowStaysInsideTheLaneAtEveryHeight) {
    Edit([&] { song.TrackAt(0)->phraseNameDisplay = 1; });
    for (int32 height : {48, 70, 100, 160, 300}) {
        Edit([&] { song.TrackAt(0)->SetHeight(height); });
        editor->Refresh();
        Paint();
        CxRect lane, block;
        int16 top = 0, highest = Phrase::kUnsetPitchRange, lowest = Phrase::kUnsetPitchRange;
        Held([&] {
            PhraseEditorElement* roll = TrackRow(0).pianoRoll;
            ASSERT_NE(roll, nullptr);
            Phrase* phrase = song.TrackAt(0)->TrackPhraseAt(0);
            lane = roll->Frame();
            block = roll->PhraseRect(phrase);
            top = roll->TopPitch();
            phrase->MergePitchRange(&lowest, &highest);
        });
        ASSERT_GT(highest - lowest + 1, 12) << "the phrase would leave rows free above its notes";
        // The header's controls reach 18 pixels above the block (their press zone), its name 14.
        EXPECT_GE(block.top - 18, lane.top) << "lane " << height << ": block at " << block.top << ", lane at "
                                            << lane.top << ", top row " << top;
        EXPECT_LE(block.bottom, lane.bottom) << height;
        const CxRect label(block.left + 36, block.top - 14, block.left + 70, block.top - 2);
        Name("");
        const std::vector<uint32_t> unnamed = Pixels(label);
        Name("Riff");
        EXPECT_NE(Pixels(label), unnamed) << "no name above the phrase in the lane of " << height;
    }
    Screenshot shot;
    shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("lane-phrase-header-on-top-row", shot));
}

} // namespace
