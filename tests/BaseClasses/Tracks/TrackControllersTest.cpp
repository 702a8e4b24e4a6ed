/*
 * Builds small songs in memory and checks what a track's variations and controller lanes do to it.
 * One fixture supplies a four-chord song, and a derived one adds an audio track with a clip of
 * constant samples, so a rendered sample equals the gain applied to it. The default-variation test
 * sets model settings, applies them to a new track and reads back names and lane flags. The
 * process-order test plugs fake process functions into descriptors; these log into globals, which
 * the test must reset before it calls Update. The last test renders a phrase twice and reads the
 * resulting velocities.
 */
#include "BaseClasses/Tracks/TrackControllers.h"

#include "BaseClasses/Core/TrackRange.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tracktest;

class TrackControllersTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F", "G", "C"});
    }

    // The kind is set before the track joins the song. The song receives the raw pointer and no
    // test deletes the track.
    Track* AddAudioTrack() {
        Instrument audio;
        audio.kind = Instrument::kAudio;
        auto* track = new Track(-1, &audio, nullptr, false);
        track->SetKind(Track::kAudioTrack);
        song.AddTrack(track);
        return track;
    }
};

// Names come back in list order, so comparing the vectors also checks the order of the variations.
std::vector<std::string> VariationNames(const Track& track) {
    std::vector<std::string> names;
    for (int32 i = 0; i < track.VariationCount(); ++i)
        names.emplace_back(track.VariationAt(i)->GetName());
    return names;
}

bool LaneShown(const ParameterDefinition& definition) {
    return (definition.flags & ParameterDefinition::kLaneShown) != 0;
}

TEST_F(TrackControllersTest, NewTrackDefaultsFollowTheSettings) {
    // The keys the shell registers them under, with their defaults.
    const std::pair<const char*, int32> keys[] = {{"add_transpose_to_new_tracks", 0},
                                                  {"add_expression_slider_to_new_tracks", 1},
                                                  {"add_midi_volume_to_new_tracks", 0},
                                                  {"add_midi_pan_to_new_tracks", 0}};
    for (const auto& [key, value] : keys) {
        const ModelSetting setting = ModelSettings::Find(key);
        // kCount is the result taken as "no such key", so a renamed key ends the test before
        // Default is asked about it.
        ASSERT_NE(setting, ModelSetting::kCount) << key;
        EXPECT_EQ(ModelSettings::Default(setting), value) << key;
    }
    enum Kind { kInstrument, kDrum, kAudio };
    struct Case {
        int32 transpose, expression, volume, pan;
        Kind kind;
        std::vector<std::string> names;
        bool octaveShown;
        bool expressionShown;
        std::vector<std::pair<int32, bool>> lanes; // controller, shown as a lane
    };
    // For volume and pan, 0 gives no lane, 1 a hidden lane and 2 a shown one: case 1 has volume 2
    // and pan 1, hence {7, true} and {10, false}. Transpose follows the same steps through its
    // second parameter. Expression is present even at 0, where just its lane is hidden. The drum
    // track gets no Transpose despite a setting of 2, and the audio track keeps its gain alone.
    const Case cases[] = {
        {0, 1, 0, 0, kInstrument, {"Expression"}, false, true, {}},
        {1, 0, 2, 1, kInstrument, {"Expression", "Transpose"}, false, false, {{7, true}, {10, false}}},
        {2, 2, 0, 2, kInstrument, {"Expression", "Transpose"}, true, true, {{10, true}}},
        {2, 1, 1, 0, kDrum, {"Expression"}, false, true, {{7, false}}},
        {1, 0, 0, 0, kAudio, {"Audio Gain"}, false, false, {}},
    };
    for (const Case& c : cases) {
        // These need names: an unnamed temporary would be destroyed at the end of its own
        // statement, before ApplyNewTrackDefaults runs. As locals they last for one case.
        ScopedModelSetting transpose(ModelSetting::kAddTransposeToNewTracks, c.transpose);
        ScopedModelSetting expression(ModelSetting::kAddExpressionSliderToNewTracks, c.expression);
        ScopedModelSetting volume(ModelSetting::kAddMidiVolumeToNewTracks, c.volume);
        ScopedModelSetting pan(ModelSetting::kAddMidiPanToNewTracks, c.pan);
        Track* track = c.kind == kAudio ? AddAudioTrack() : AddTrack();
        // The kind has to be in place before the defaults are applied, because the expected
        // variations depend on it.
        if (c.kind == kDrum)
            track->SetKind(Track::kDrumTrack);
        ApplyNewTrackDefaults(*track);

        // The subtraction gives the case index because c is a reference into the array; with a
        // copy it would be meaningless.
        const std::string label = "case " + std::to_string(&c - cases);
        EXPECT_EQ(VariationNames(*track), c.names) << label;
        // A missing variation may skip this block, since the name comparison above already decides
        // whether it should be there.
        if (const GeneratorDescriptor* added = track->FindVariation("Transpose")) {
            ASSERT_GT(added->parameterCount, 1);
            EXPECT_STREQ(added->definitions[1].key.Text(), "octavexpose");
            EXPECT_EQ(LaneShown(added->definitions[1]), c.octaveShown) << label;
        }
        if (const GeneratorDescriptor* slider = track->FindVariation("Expression")) {
            EXPECT_EQ(LaneShown(slider->definitions[0]), c.expressionShown) << label;
        }
        std::vector<std::pair<int32, bool>> lanes;
        for (int32 i = 0; i < track->ControllerLaneCount(); ++i) {
            const MidiControllerLane* lane = track->ControllerLaneAt(i);
            lanes.emplace_back(lane->GetControllerNumber(), LaneShown(lane->definition));
        }
        EXPECT_EQ(lanes, c.lanes) << label;
    }
}

// One block of frames from a clip whose samples are all 1.0 at tick 0.
class TrackAudioGainTest : public TrackControllersTest {
protected:
    static constexpr int32 kFrames = 24000;

    void SetUp() override {
        TrackControllersTest::SetUp();
        track = AddAudioTrack();
        auto* clip = new Phrase(nullptr);
        // Two interleaved values per frame, so frame k sits at 2k and 2k + 1; SetAudioSamples is
        // given the number of frames, not of values.
        const std::vector<float> ones(2 * kFrames, 1.0f);
        clip->definition.SetAudioSamples(ones.data(), kFrames);
        clip->SetLength(1024);
        // The clip goes straight into the phrase list instead of through AddPhrase, so its start
        // and its track pointer are set by hand.
        clip->start = 0;
        clip->track = track;
        track->phrases.AddItem(clip);
        song.SetTempoMapRate(nullptr, 48000);
        // Starting from silence, the expected values come out the same whether rendering adds to
        // the block or overwrites it.
        block.assign(2 * kFrames, 0.0f);
    }

    Track* track = nullptr;
    std::vector<float> block;
};

TEST_F(TrackAudioGainTest, ConstantGainScalesEverySample) {
    // The gain is there without ApplyNewTrackDefaults having been called, and the tests rely on
    // finding it at index 0.
    ASSERT_EQ(VariationNames(*track), (std::vector<std::string>{"Audio Gain"}));
    track->VariationAt(0)->SetValueAt(0, 0, 2.0f);
    ASSERT_TRUE(track->RefreshAudioImage());
    track->RenderAudio(0, block.data(), kFrames);
    for (const int32 k : {0, 1, kFrames / 2, kFrames - 1}) {
        EXPECT_FLOAT_EQ(block[size_t(2 * k)], 2.0f) << k;
        EXPECT_FLOAT_EQ(block[size_t(2 * k + 1)], 2.0f) << k;
    }
}

TEST_F(TrackAudioGainTest, GainCurveFadesLinearlyAcrossTheBlock) {
    GeneratorDescriptor* gain = track->VariationAt(0);
    // With kOneValue cleared, the gain keeps its initial 1.0 at tick 0 beside the point added at
    // the block's end, which gives a fade instead of one constant.
    gain->definitions[0].flags &= ~ParameterDefinition::kOneValue;
    const int32 blockEnd = song.SampleToTick(kFrames);
    ASSERT_GT(blockEnd, 0);
    gain->SetValueAt(0, blockEnd, 0.0f);
    ASSERT_TRUE(track->RefreshAudioImage());
    track->RenderAudio(0, block.data(), kFrames);
    // The second point lies at the tick of frame 24000, so frame 6000 should read 0.75 and frame
    // 12000 should read 0.5. The tolerance absorbs rounding in the interpolation.
    for (const int32 k : {0, kFrames / 4, kFrames / 2, kFrames - 1})
        EXPECT_NEAR(block[size_t(2 * k)], 1.0f - float(k) / float(kFrames), 1e-4f) << k;
}

TEST_F(TrackAudioGainTest, RangeVariationAtIndexZeroGivesItsFirstPoint) {
    auto first = std::make_unique<GeneratorDescriptor>();
    first->flags = GeneratorDescriptor::kTrackRangeMode;
    ParameterDefinition level;
    // The parameter starts at 0.5 and gets a second point of 3.0 at tick 10. Both ends of the
    // block must still read 0.5, so the later point has no effect.
    first->AddParameter(level, 0.5f);
    first->SetValueAt(0, 10, 3.0f);
    // Index 0 puts this ahead of the track's own gain, and release() hands ownership to the track.
    track->InsertVariation(first.release(), 0);
    ASSERT_TRUE(track->RefreshAudioImage());
    track->RenderAudio(0, block.data(), kFrames);
    EXPECT_FLOAT_EQ(block[0], 0.5f);
    EXPECT_FLOAT_EQ(block[size_t(2 * (kFrames - 1))], 0.5f);
}

// Each process call of the fakes below, in order.
struct Call {
    std::string name;
    const Phrase* phrase;
    const TrackRange* range;
    // Copied at the time of the call, because the flag describes a running state and the
    // descriptor may have changed by the time the test looks.
    bool rangeFlag;
};
// A process function gets just the descriptor, the target and the parameter arrays, so the log has
// to be global. It outlives a test and must be cleared first.
std::vector<Call> gCalls;
int32 gTranspose = 0;

void Record(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*, const int64*) {
    gCalls.push_back({descriptor->GetName(), target.phrase, target.range,
                      (descriptor->flags & GeneratorDescriptor::kRunningOverRange) != 0});
}

// Logs like Record, then reports a transposition through the descriptor. The flag is set even when
// the total is 0.
void RecordAndTranspose(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values) {
    Record(descriptor, target, codes, values);
    descriptor->flags |= GeneratorDescriptor::kTransposedTrack;
    descriptor->transpositionTotal = gTranspose;
}

GeneratorDescriptor* Fake(const char* name, uint32 flags, ProcessFunction process = Record) {
    auto* descriptor = new GeneratorDescriptor();
    descriptor->name.SetTo(name);
    descriptor->flags = flags;
    descriptor->process = process;
    return descriptor;
}

TEST_F(TrackControllersTest, TrackVariationsRunPerPhraseThenOverTheRange) {
    gCalls.clear();
    gTranspose = 0;
    Track* track = AddTrack();
    Phrase* first = ChordPhrase(1);
    Phrase* second = ChordPhrase(1);
    for (Phrase* phrase : {first, second}) {
        // The original is deleted at the end of each pass while "own" is still expected to run
        // later, so the phrase has to work on its own copy.
        std::unique_ptr<GeneratorDescriptor> own(Fake("own", 0));
        phrase->InsertVariation(*own, 0);
    }
    ASSERT_TRUE(track->AddPhrase(first, 0));
    ASSERT_TRUE(track->AddPhrase(second, 1024));
    GeneratorDescriptor* bypassed =
        Fake("bypassed", GeneratorDescriptor::kTrackRangeMode | GeneratorDescriptor::kBypassed);
    // Index -1 appends, so the track's order is strum, range, bypassed, xpose.
    track->InsertVariation(Fake("strum", 0), -1);
    track->InsertVariation(Fake("range", GeneratorDescriptor::kTrackRangeMode), -1);
    track->InsertVariation(bypassed, -1);
    track->InsertVariation(Fake("xpose", GeneratorDescriptor::kTrackRangeMode, RecordAndTranspose), -1);

    track->Update();
    std::vector<std::string> order;
    for (const Call& call : gCalls)
        order.push_back(call.name);
    // Each phrase runs its own variation and then the track's plain one. The range variations
    // follow once for the whole track, and the bypassed one leaves no entry.
    ASSERT_EQ(order, (std::vector<std::string>{"own", "strum", "own", "strum", "range", "xpose"}));
    EXPECT_EQ(gCalls[0].phrase, first);
    EXPECT_EQ(gCalls[1].phrase, first);
    EXPECT_EQ(gCalls[3].phrase, second);
    for (int32 i = 0; i < 4; ++i) {
        EXPECT_EQ(gCalls[size_t(i)].range, nullptr) << i;
        EXPECT_FALSE(gCalls[size_t(i)].rangeFlag) << i;
    }
    for (const size_t i : {size_t(4), size_t(5)}) {
        EXPECT_EQ(gCalls[i].phrase, nullptr);
        ASSERT_NE(gCalls[i].range, nullptr);
        EXPECT_TRUE(gCalls[i].rangeFlag);
    }
    EXPECT_EQ(bypassed->flags & GeneratorDescriptor::kRunningOverRange, 0u);
    // A total of 0 leaves the pitch range as the phrases give it.
    const int16 low = track->GetLowestPitch();
    const int16 high = track->GetHighestPitch();
    EXPECT_EQ(low, 48);
    EXPECT_EQ(high, 72);

    gTranspose = 5;
    // The new total takes effect when the processes run again, so the track is invalidated before
    // Update. The range 48 to 72 then becomes 53 to 77.
    track->InvalidateAll(true);
    track->Update();
    EXPECT_EQ(track->GetLowestPitch(), low + 5);
    EXPECT_EQ(track->GetHighestPitch(), high + 5);
}

TEST_F(TrackControllersTest, ReRenderedNotesTakeTheirVelocitiesFromTheirLevels) {
    Track* track = AddTrack();
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    // Negative levels are codes: -1, -2 and -3 become 1.0, 0.8 and 0.6. Levels from 0 up are
    // divided by 127. The casts give the list one element type.
    for (const int8 level : {int8(-1), int8(-2), int8(-3), int8(100), int8(0)}) {
        PhraseNote note(phrase->definition.CountNotes() * 128, 128, 60, level);
        note.noteflags = PhraseNote::kAbsolute;
        phrase->definition.AddNote(note);
    }
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    track->Update();
    // The first Update has already rendered the phrase; invalidating its 1024 ticks makes
    // UpdateRange render it again, and that second result is what is checked.
    track->InvalidateRange(0, 1024, false);
    track->UpdateRange(0, 4096);
    std::vector<float> factors;
    for (const PhraseNote& note : phrase->processed.notes)
        factors.push_back(note.velocity);
    EXPECT_EQ(factors, (std::vector<float>{1.0f, 0.8f, 0.6f, 100.0f / 127.0f, 0.0f}));
}

} // namespace
