/*
 * Checks the echoes that are added to rendered notes: their spacing, swing, decay, and the way
 * notes of one pitch cut each other short. Tests run the variation on a phrase or over a track
 * range and compare the whole container in order, because an echo also changes the length of the
 * note before it. The two modes differ in velocity and container length: over a track, velocities
 * start from the note's own and the container grows.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Made;
using variationtest::Rendered;

// (start, length, velocity) of every note, in container order.
using Echoes = std::vector<std::tuple<int32, int32, float>>;

Echoes Notes(const Phrase& phrase) {
    Echoes notes;
    for (const PhraseNote& note : phrase.processed.notes)
        notes.emplace_back(note.startbeat, note.notelength, note.velocity);
    return notes;
}

void ExpectEchoes(const Phrase& phrase, const Echoes& expected) {
    const Echoes actual = Notes(phrase);
    // A size mismatch must end the helper here, because the loop indexes both lists with one
    // counter. It ends only this function; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(std::get<0>(actual[i]), std::get<0>(expected[i])) << i;
        EXPECT_EQ(std::get<1>(actual[i]), std::get<1>(expected[i])) << i;
        EXPECT_FLOAT_EQ(std::get<2>(actual[i]), std::get<2>(expected[i])) << i;
    }
}

TEST(MidiEchoTest, DefaultsRepeatANoteFourTimesAnEighthApart) {
    auto variation = Made(SetupMidiEcho);
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    phrase.processed.AddNote(Rendered(0, 256, 60));
    ApplyToPhrase(*variation, phrase);
    // Each echo has the pitch of the note before it and cuts that note at its own start, 128 ticks
    // on. Only the last one keeps the full 256 ticks. Velocity falls by a factor of 0.9 each time,
    // so the fourth echo has 0.6561.
    ExpectEchoes(
        phrase,
        {{0, 128, 1.0f}, {128, 128, 0.9f}, {256, 128, 0.81f}, {384, 128, 0.729f}, {512, 256, 0.6561f}});
    // The phrase keeps its length.
    EXPECT_EQ(phrase.processed.length, 1024);
}

TEST(MidiEchoTest, SwingShiftsEveryOtherEchoAndTheSliderSetsTheDelay) {
    struct Row {
        float choice;
        float slider;
        float swing;
        std::vector<int32> starts;
    };
    // Choice 5 spaces echoes by 128 ticks and choice 2 by 256, although the slider stays at 0.5;
    // only choice 12 reads the slider, where 0.5 means 128. Swing 50 delays the first and third
    // echo by half the spacing: 128 + 64 = 192 and 384 + 64 = 448.
    const Row rows[] = {
        {5, 0.5f, 50, {0, 192, 256, 448, 512}},
        {12, 0.5f, 0, {0, 128, 256, 384, 512}},
        {2, 0.5f, 0, {0, 256, 512, 768, 1024}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupMidiEcho);
        variation->SetValueByKey("delay", row.choice);
        variation->SetValueByKey("sdelay", row.slider);
        variation->SetValueByKey("swing", row.swing);
        Phrase phrase(nullptr);
        phrase.processed.AddNote(Rendered(0, 256, 60));
        ApplyToPhrase(*variation, phrase);
        std::vector<int32> starts;
        for (const PhraseNote& n : phrase.processed.notes)
            starts.push_back(n.startbeat);
        EXPECT_EQ(starts, row.starts) << row.choice << " " << row.swing;
    }
}

// A slider delay of 0 would stack zero-length echoes on the note and leave the note itself without length.
TEST(MidiEchoTest, NoDelayLeavesTheNoteAlone) {
    auto variation = Made(SetupMidiEcho);
    variation->SetValueByKey("delay", 12.0f);
    variation->SetValueByKey("sdelay", 0.0f);
    // Swing is a share of the delay, so with a delay of 0 it cannot move an echo away from the
    // note either.
    variation->SetValueByKey("swing", 50.0f);
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    phrase.processed.AddNote(Rendered(0, 256, 60));
    ApplyToPhrase(*variation, phrase);
    ExpectEchoes(phrase, {{0, 256, 1.0f}});
}

TEST(MidiEchoTest, TrackEchoesFollowTheNoteVelocityAndStayInRange) {
    for (const float decay : {90.0f, 150.0f}) {
        auto variation = Made(SetupMidiEcho);
        variation->SetValueByKey("decay", decay);
        variation->SetValueByKey("numreps", 2.0f);
        Phrase phrase(nullptr);
        phrase.length = 1024;
        phrase.processed.length = 1024;
        PhraseNote note = Rendered(0, 256, 60);
        note.velocity = 0.5f;
        phrase.processed.AddNote(note);
        ApplyToRange(*variation, {&phrase});
        // With decay 150 the echoes would be 0.75 and 1.125, and the second is limited to 1.0.
        // With decay 90 they are 0.45 and 0.405, so the limit has no effect.
        const float q = decay / 100.0f;
        ExpectEchoes(
            phrase,
            {{0, 128, 0.5f}, {128, 128, std::min(1.0f, 0.5f * q)}, {256, 256, std::min(1.0f, 0.5f * q * q)}});
        // The container grows by the echoes' span.
        EXPECT_EQ(phrase.processed.length, 1024 + 256);
    }

    // In a phrase the velocities are the decay's powers alone, not limited.
    auto variation = Made(SetupMidiEcho);
    variation->SetValueByKey("decay", 150.0f);
    variation->SetValueByKey("numreps", 2.0f);
    Phrase phrase(nullptr);
    PhraseNote note = Rendered(0, 256, 60);
    note.velocity = 0.5f;
    phrase.processed.AddNote(note);
    ApplyToPhrase(*variation, phrase);
    // The original keeps its 0.5, but the echoes ignore it: 1.5 and 1.5 * 1.5 = 2.25.
    ExpectEchoes(phrase, {{0, 128, 0.5f}, {128, 128, 1.5f}, {256, 256, 2.25f}});
}

TEST(MidiEchoTest, EchoesCutSoundingNotesOfTheirPitchOrAreDropped) {
    auto variation = Made(SetupMidiEcho);
    variation->SetValueByKey("numreps", 1.0f);
    Phrase phrase(nullptr);
    // The echo of the first note starts at 128 inside the second note (100 .. 600): it cuts it to 28 ticks,
    // which is too short, so the echo is dropped.
    phrase.processed.AddNote(Rendered(0, 256, 60));
    // The first note is still cut to 128 ticks although its echo is dropped. The second note's
    // echo lasts 500 ticks, the length that note had before it was cut.
    phrase.processed.AddNote(Rendered(100, 500, 60));
    ApplyToPhrase(*variation, phrase);
    // The second note's own echo (at 228) cuts it to 128 and sounds for its full length.
    ExpectEchoes(phrase, {{0, 128, 1.0f}, {100, 128, 1.0f}, {228, 500, 0.9f}});
}

TEST(MidiEchoTest, TrackRangeSkipsNotesOutsideTheRange) {
    auto variation = Made(SetupMidiEcho);
    variation->SetValueByKey("numreps", 1.0f);
    Phrase phrase(nullptr);
    phrase.length = 2048;
    phrase.processed.AddNote(Rendered(0, 64, 60));
    phrase.processed.AddNote(Rendered(512, 64, 62));
    phrase.processed.AddNote(Rendered(1024, 64, 64));
    CxList list;
    list.AddItem(&phrase);
    TrackRange range;
    range.phrases = &list;
    // The first tick belongs to the range and the end tick does not, so the note at 1024 gets no
    // echo. Only the note at 512 does, at 512 + 128 = 640.
    range.firstTick = 256;
    range.endTick = 1024;
    ProcessTarget target;
    target.range = &range;
    variation->Process(target, nullptr, nullptr);
    std::vector<int32> starts;
    for (const PhraseNote& n : phrase.processed.notes)
        starts.push_back(n.startbeat);
    EXPECT_EQ(starts, (std::vector<int32>{0, 512, 640, 1024}));
}

} // namespace
