// Preview notes and the silencing of one instrument, as they reach the SoundFont queue and a VST
// instrument's live list.
#include "AudioTestSupport.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Plugins/VSTiInstance.h"

#include <memory>
#include <vector>

namespace {

// Drives an RTAudioEngine's preview and live-event calls and compares the MIDI events they leave
// behind with exact lists. Each test calls the engine, then empties a destination through
// TakeSoundFont or TakeVst, which turn both kinds of stored event into the same Sent form. A take
// removes what it reads, so every later expectation in a test covers just the calls made since the
// previous take. The engine, the plug-in instance and the two instruments are shared through the
// fixture and made anew for each test.
struct Sent {
    int64 time; // samples after the preview's "now"
    uint8 status;
    uint8 channel;
    uint8 data1;
    uint8 data2;
};

// EXPECT_EQ on vectors of Sent needs this comparison, and the stream operator below lets a failure
// print the events instead of raw bytes.
bool operator==(const Sent& a, const Sent& b) {
    return a.time == b.time && a.status == b.status && a.channel == b.channel && a.data1 == b.data1 &&
           a.data2 == b.data2;
}

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{" << s.time << ", " << std::hex << int(s.status) << std::dec << ", " << int(s.channel)
               << ", " << int(s.data1) << ", " << int(s.data2) << "}";
}

class PreviewTest : public SynthFixture {
protected:
    // The base fixture goes first because TakeSoundFont reads the synth it provides. All sample
    // counts expected below rest on the 48000 rate set here.
    void SetUp() override {
        SynthFixture::SetUp();
        engine = std::make_unique<RTAudioEngine>();
        engine->SetFormat(48000, 480);
        // Without an output the counter stays where it is: nothing renders while the test looks.
        now = int64(engine->OutputSampleCounter());
        soundFont.kind = Instrument::kSoundFont;
        vst.kind = Instrument::kVSTi;
        vst.vsti = instance.get();
    }
    // The instrument only borrows the plug-in instance, which the fixture owns, so the pointer is
    // cleared first. The engine goes before the base fixture takes down its own part.
    void TearDown() override {
        vst.vsti = nullptr;
        engine.reset();
        SynthFixture::TearDown();
    }

    // Everything the SoundFont queue holds, in order, relative to now.
    std::vector<Sent> TakeSoundFont() {
        std::vector<Sent> out;
        // The highest possible time as the limit lets note-offs planned far ahead come out too.
        // The lambda captures nothing, so the output vector travels through the context pointer.
        synth->Queue().Drain(
            UINT64_MAX,
            [](void* context, const SynthQueueEntry& e) {
                static_cast<std::vector<Sent>*>(context)->push_back(
                    {int64(e.time), e.status, e.channel, e.data1, e.data2});
            },
            &out, true);
        return out;
    }
    // The live queue first (its events go out at once, time 0), then the timed list.
    std::vector<Sent> TakeVst(bool relative = true) {
        std::vector<Sent> out;
        for (LiveEvent e; instance->liveEvents.Peek(e); instance->liveEvents.Pop())
            out.push_back({0, e.status, e.channel, e.number, e.value});
        MIDIEventList& list = instance->timedEvents;
        for (int32 i = 0; i < list.CountEvents(); ++i) {
            const MIDIEvent& e = list.EventAt(i);
            // Passing false for relative keeps the stored time, so a test can check that an event
            // was really stored with time 0 and not merely with the current sample.
            out.push_back({relative ? e.time - now : e.time, e.kind, e.channel, e.number, e.value});
        }
        list.MakeEmpty();
        return out;
    }

    std::unique_ptr<RTAudioEngine> engine;
    std::unique_ptr<VSTiInstance> instance = std::make_unique<VSTiInstance>("/nonexistent/plugin.so", 0);
    Instrument soundFont;
    Instrument vst;
    int64 now = 0;
};

// A beat is 256 ticks: at 120 beats a minute it lasts 0.5 s, or 24000 samples. Channels are passed
// counting from 1 and sent counting from 0, so 3 arrives as 2. A velocity of 0 or less becomes 64,
// and one above 127 becomes 127.
TEST_F(PreviewTest, ANoteLastsItsTicksAtTheTempoAndVelocitiesAreHeldToTheMidiRange) {
    engine->PrepareInstrumentPreview(&soundFont, 1);
    struct Case {
        int32 velocity;
        uint8 sent;
    };
    for (const Case& c : {Case{0, 64}, Case{-5, 64}, Case{200, 127}, Case{90, 90}}) {
        engine->PreviewInstrumentNote(120.0f, &soundFont, 3, 0, 256, 60, c.velocity, 0xFFFFFFFFu);
        EXPECT_EQ(TakeSoundFont(), (std::vector<Sent>{{0, 0x90, 2, 60, c.sent}, {24000, 0x80, 2, 60, 0}}))
            << c.velocity;
    }
    // A later start counts from now at the given tempo; a negative start plays now.
    engine->PreviewInstrumentNote(60.0f, &soundFont, 1, 128, 64, 48, 100, 0xFFFFFFFFu);
    // The negative start does not shorten the note: 64 ticks at 60 beats a minute are still 12000
    // samples. This note is queued second but expected first, since the queue orders by time.
    engine->PreviewInstrumentNote(60.0f, &soundFont, 1, -500, 64, 49, 100, 0xFFFFFFFFu);
    EXPECT_EQ(TakeSoundFont(), (std::vector<Sent>{{0, 0x90, 0, 49, 100},
                                                  {12000, 0x80, 0, 49, 0},
                                                  {24000, 0x90, 0, 48, 100},
                                                  {36000, 0x80, 0, 48, 0}}));
}

// The word's four bytes are key, velocity, controller and value: 0x40647F10 means key 64, velocity
// 100, controller 127, value 16. A byte of 0x80 in the key or controller place leaves that part
// out, and 0xFFFFFFFF leaves out both. The key switch is released after 2000 samples, whatever the
// note's length.
TEST_F(PreviewTest, AnArticulationWordStrikesItsKeySwitchAndSetsItsController) {
    engine->PrepareInstrumentPreview(&soundFont, 1);
    struct Case {
        uint32 word;
        std::vector<Sent> before; // what precedes the note itself
    };
    const Case cases[] = {
        {0xFFFFFFFFu, {}},
        {0x40647F10u, {{0, 0x90, 0, 64, 100}, {0, 0xB0, 0, 127, 16}, {2000, 0x80, 0, 64, 0}}},
        {0x40648010u, {{0, 0x90, 0, 64, 100}, {2000, 0x80, 0, 64, 0}}},
        {0x80647F10u, {{0, 0xB0, 0, 127, 16}}},
    };
    for (const Case& c : cases) {
        engine->PreviewInstrumentNote(120.0f, &soundFont, 1, 0, 512, 60, 100, c.word);
        std::vector<Sent> expected = c.before;
        // The queue orders by time: the note-on joins the events at 0, its note-off comes last.
        auto firstLater =
            std::find_if(expected.begin(), expected.end(), [](const Sent& s) { return s.time > 0; });
        // With no later event the search gives the end of the list, so the note-on is simply
        // appended.
        expected.insert(firstLater, Sent{0, 0x90, 0, 60, 100});
        expected.push_back({48000, 0x80, 0, 60, 0});
        EXPECT_EQ(TakeSoundFont(), expected) << std::hex << c.word;
    }

    // A VST instrument gets the events in call order, the key switch released with velocity 64.
    engine->PreviewInstrumentNote(120.0f, &vst, 2, 0, 256, 60, 100, 0x40647F10u);
    EXPECT_EQ(TakeVst(), (std::vector<Sent>{{0, 0x90, 1, 64, 100},
                                            {0, 0xB0, 1, 127, 16},
                                            {0, 0x90, 1, 60, 100},
                                            {2000, 0x80, 1, 64, 64},
                                            {24000, 0x80, 1, 60, 0}}));
}

// The word asks for velocity 0x20, which is 32, yet the key switch sounds at 100. The note's own
// velocity of 0 becomes 64, and no note-off for key 62 is queued.
TEST_F(PreviewTest, AHeldNoteHasNoNoteOffAndSoundFontKeySwitchesStrikeAtVelocity100) {
    engine->PrepareInstrumentPreview(&soundFont, 1);
    engine->InstrumentNoteOn(&soundFont, 1, 62, 0, 0x40207F10u);
    EXPECT_EQ(
        TakeSoundFont(),
        (std::vector<Sent>{
            {0, 0x90, 0, 64, 100}, {0, 0xB0, 0, 127, 16}, {0, 0x90, 0, 62, 64}, {2000, 0x80, 0, 64, 0}}));
}

// A registered player that is running blocks both calls; the same player stopped does not. The
// phrase call takes its loudness from the note's velocity, 0.5 giving 63, while the note list call
// sends the level, 100. A muted phrase queues nothing.
TEST_F(PreviewTest, NoteSetsPlayOnlyWhileNoPlayerRuns) {
    Phrase phrase(nullptr);
    // Processed notes carry their resolved pitch; a negative one is silent.
    PhraseNote note;
    note.startbeat = 256;
    note.notelength = 256;
    note.pitch = 67;
    note.level = 100;
    note.velocity = 0.5f;
    phrase.processed.AddNote(note);
    PhraseNote silent = note;
    // Placed at tick 0, the silent note would show up as the first event if it were played.
    silent.startbeat = 0;
    silent.pitch = -1;
    phrase.processed.AddNote(silent);

    SongPlayer running;
    running.running = true;
    engine->AddPlayer(&running, 1);
    engine->PrepareInstrumentPreview(&soundFont, 1);
    engine->PreviewPhraseOn(&soundFont, 1, 0, &phrase, 120.0f);
    engine->PreviewNotes(&soundFont, 1, 0, &phrase.processed, 120.0f);
    EXPECT_TRUE(TakeSoundFont().empty());

    running.running = false;
    engine->PreviewPhraseOn(&soundFont, 1, 0, &phrase, 120.0f);
    EXPECT_EQ(TakeSoundFont(), (std::vector<Sent>{{24000, 0x90, 0, 67, 63}, {48000, 0x80, 0, 67, 0}}));
    engine->PreviewNotes(&soundFont, 1, 0, &phrase.processed, 120.0f);
    EXPECT_EQ(TakeSoundFont(), (std::vector<Sent>{{24000, 0x90, 0, 67, 100}, {48000, 0x80, 0, 67, 0}}));
    phrase.muted = 1;
    engine->PreviewPhraseOn(&soundFont, 1, 0, &phrase, 120.0f);
    EXPECT_TRUE(TakeSoundFont().empty());
    // The player lives on this test's stack while the engine lasts until TearDown, so it must
    // leave the list before the test returns.
    engine->RemovePlayer(&running);
}

// These calls take the channel counting from 0, unlike the previews. The bend is split into 7-bit
// halves, low first: 8192 is 64 * 128 + 0, so 0 and 64 are sent. Pressure keeps its low seven
// bits, 300 becoming 44. The call with a null instance adds no event.
TEST_F(PreviewTest, LiveVstEventsGoOutWithTimeZero) {
    engine->VstNoteOn(instance.get(), 9, 36, 110);
    engine->VstNoteOff(instance.get(), 9, 36, 0);
    engine->VstControlChange(instance.get(), 0, 7, 100);
    engine->VstPitchBend(instance.get(), 0, 8192);
    engine->VstChannelPressure(instance.get(), 0, 300);
    engine->VstNoteOn(nullptr, 0, 36, 110);
    EXPECT_EQ(TakeVst(false), (std::vector<Sent>{{0, 0x90, 9, 36, 110},
                                                 {0, 0x80, 9, 36, 0},
                                                 {0, 0xB0, 0, 7, 100},
                                                 {0, 0xE0, 0, 0, 64},
                                                 {0, 0xD0, 0, 300 & 127, 0}}));
}

// The note-off would have been due at 24000. The SoundFont channel gets controller 120, all sound
// off, and the VST instrument 123, all notes off.
TEST_F(PreviewTest, SilencingOneInstrumentDropsWhatItHadQueuedForLater) {
    engine->PrepareInstrumentPreview(&soundFont, 1);
    engine->PreviewInstrumentNote(120.0f, &soundFont, 4, 0, 256, 60, 100, 0xFFFFFFFFu);
    engine->InstrumentAllNotesOff(&soundFont, 4);
    // All sound off, at now, after the note-on; the note-off planned for later is gone.
    EXPECT_EQ(TakeSoundFont(), (std::vector<Sent>{{0, 0x90, 3, 60, 100}, {0, 0xB0, 3, 120, 0}}));

    engine->PrepareInstrumentPreview(&vst, 1);
    engine->PreviewInstrumentNote(120.0f, &vst, 4, 0, 256, 60, 100, 0xFFFFFFFFu);
    engine->InstrumentAllNotesOff(&vst, 4);
    EXPECT_EQ(TakeVst(), (std::vector<Sent>{{0, 0x90, 3, 60, 100}, {0, 0xB0, 3, 123, 0}}));
}

} // namespace
