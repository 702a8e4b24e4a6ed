// Library items dropped on the song editor: phrases land on the snapped beat left of the pointer, a
// generated phrase takes its length from the setting, a chord dropped on a section keeps the section's
// root, and drops without their point or item do nothing.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/SongFragment.h"
#include "SongEditorFixture.h"

#include <memory>

namespace {

class SongEditorDropTest : public SongEditorFixture {
protected:
    void Drop(uint32 code, CxPoint point, const char* field, const void* item) {
        CxMessage message(code);
        message.AddPoint("drop_point", point);
        if (field != nullptr)
            message.AddPointer(field, item);
        ASSERT_TRUE(window->window->LockViews());
        context.MessageReceived(&message);
        window->window->UnlockViews();
    }
    float LaneY(int32 track) const {
        const CxRect rect = editor->RowWindowRect(TrackRow(track));
        return (rect.top + rect.bottom) / 2;
    }
};

TEST_F(SongEditorDropTest, PhrasesLandOnTheBeatLeftOfThePointer) {
    std::unique_ptr<Phrase> source(tracktest::ChordPhrase(1));
    source->definition.name = "Drop";
    const PhraseDefinition& definition = source->definition;
    Track* track = song.TrackAt(0);
    const SongEditorRow& row = TrackRow(0);
    struct Case {
        int32 beat;
        float pixels;
        int32 start;
    };
    for (const Case c : {Case{16, 18, 4096}, Case{20, 21, 5120 + 256}}) {
        Drop(FourCC("DRph"), CxPoint(XOfTick(row, c.beat * 256) + c.pixels, LaneY(0)), "phrase", &definition);
        const Phrase* phrase = track->PhraseAtTick(c.start);
        ASSERT_NE(phrase, nullptr) << c.pixels;
        EXPECT_EQ(phrase->start, c.start) << c.pixels;
    }
    EXPECT_EQ(
        steps,
        (std::vector<std::string>{
            "Phrase 'Drop' added to track '" + std::string(track->GetDisplayName().Text()) + "' @16.00",
            "Phrase 'Drop' added to track '" + std::string(track->GetDisplayName().Text()) + "' @21.00"}));
    // Without its point or its item a drop changes nothing.
    const int32 phrases = track->TrackPhraseCount();
    CxMessage pointless(FourCC("DRph"));
    pointless.AddPointer("phrase", &definition);
    context.MessageReceived(&pointless);
    Drop(FourCC("DRph"), CxPoint(XOfTick(row, 5000), LaneY(0)), nullptr, nullptr);
    EXPECT_EQ(track->TrackPhraseCount(), phrases);
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(SongEditorDropTest, GeneratedPhrasesTakeTheirLengthFromTheSetting) {
    struct Case {
        int32 setting, beatsPerBar, length;
    };
    for (const Case c :
         {Case{4, 3, 3072}, Case{102, 4, 512}, Case{0, 4, 0}, Case{1, 4, 1024}, Case{100, 4, 0}})
        EXPECT_EQ(SongEditor::GeneratedPhraseLength(c.setting, c.beatsPerBar), c.length) << c.setting;
}

TEST_F(SongEditorDropTest, AChordDroppedOnASectionKeepsTheSectionsRoot) {
    SongFragment* section = song.FragmentAt(0, 3);
    section->chord = Chord::ChordFromText("D");
    const Chord minor = Chord::ChordFromText("Cm");
    const SongEditorRow& master = Row(kMasterTrackRow);
    const SectionBlock& block = (*master.sectionBlocks)[0];
    Drop(FourCC("DRch"), CxPoint(float(block.x + 20) - editor->ScrollOffset().x, float(block.y + 10)),
         "chord", &minor);
    const Chord dm = Chord::ChordFromText("Dm");
    EXPECT_TRUE(section->chord.IsSameChordAndBass(&dm, nullptr));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].rfind("Chord set to '", 0), 0u) << steps[0];

    // Below every row: not a drop target.
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) { alerts.emplace_back(text); };
    const SongEditorRow& last = editor->RowAt(editor->CountRows() - 1);
    Drop(FourCC("DRph"), CxPoint(500, editor->RowWindowRect(last).bottom + 10), "phrase", &minor);
    EXPECT_EQ(alerts, std::vector<std::string>{"Not a drop target."});
}

} // namespace
