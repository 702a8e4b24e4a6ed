/*
 * Checks the state a track keeps besides its phrases: defaults, channel, mute and solo,
 * variations, lanes, instrument binding, names, menus, held notes and drum map. Tests of a single
 * track construct it directly, while solo and channel choice go through the fixture's song because
 * they depend on the other tracks. Plug-in instances are fakes handed out by RecordingSources,
 * which lives only as long as the test body. Tests that bind a fake therefore clear the pointers
 * left in longer-lived tracks before they return.
 */
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/RecordingSources.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxColor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace tracktest;

class TrackRecordTest : public TrackSongTest {};

// Packs the colour as opaque ARGB with fixed saturation and value, so the expectations below
// depend on the hue alone.
uint32 HueColor(uint8 hue) {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    HsvToRgb(hue, 40, 245, red, green, blue);
    return 0xFF000000u | (uint32(red) << 16) | (uint32(green) << 8) | blue;
}

TEST_F(TrackRecordTest, ConstructionDefaults) {
    Track plain(7, nullptr, nullptr, false);
    EXPECT_EQ(plain.GetColor(), HueColor(17));
    EXPECT_EQ(Track(0, nullptr, nullptr, false).GetColor(), HueColor(0));
    ASSERT_NE(plain.velocityLane, nullptr);
    EXPECT_EQ(plain.velocityLane->status, 0x90);
    ASSERT_EQ(plain.VariationCount(), 1);
    EXPECT_EQ(plain.VariationAt(0)->name, "Expression");
    EXPECT_EQ(plain.GetMidiChannel(), Track::kNoChannel);
    // A new track is not dirty, although its range end already stands at the whole song.
    EXPECT_FALSE(plain.IsDirty());
    EXPECT_EQ(plain.dirtyTo, Track::kWholeSong);
    EXPECT_EQ(plain.GetLowestPitch(), 64);
    EXPECT_EQ(plain.phraseEnvelope.name, "Track Phrase Envelope");
    // Addresses are compared: the current list is the track's first slot itself, not a copy of it.
    EXPECT_EQ(&plain.GetEventList(), &plain.eventLists[0]);

    // An audio instrument changes what construction sets up: no velocity lane, and a gain
    // variation in place of the expression one.
    Instrument audio;
    audio.kind = Instrument::kAudio;
    Track clips(1, &audio, nullptr, false);
    EXPECT_EQ(clips.velocityLane, nullptr);
    EXPECT_EQ(clips.VariationAt(0)->name, "Audio Gain");
    EXPECT_EQ(clips.GetInstrumentKind(), Track::kAudioInstrument);
}

TEST_F(TrackRecordTest, ChannelsMuteSoloAndColouring) {
    Track track(1, nullptr, nullptr, false);
    track.SetMidiChannel(4);
    // Zero is not taken as a channel, so the 4 set before stays.
    track.SetMidiChannel(0);
    EXPECT_EQ(track.GetMidiChannel(), 4);
    EXPECT_EQ(track.channelAssigned, 0);

    Track* a = AddTrack();
    Track* b = AddTrack();
    Track* preview = AddTrack();
    // The preview id exempts this track from solo: it stays audible below while b is silenced.
    preview->SetId(Track::kPreviewTrackId);
    b->SetMuted(false);
    preview->SetMuted(false);
    // With no solo in the song, the effective mute is just the track's own flag.
    EXPECT_EQ(a->IsMuted(), a->GetMuteFlag());
    CxList nowMuted;
    // The list receives the tracks this call silences. That is b alone, since a is the soloed
    // track and the preview is exempt.
    a->SetSolo(true, &nowMuted);
    EXPECT_FALSE(a->IsMuted());
    EXPECT_TRUE(b->IsMuted());
    EXPECT_FALSE(preview->IsMuted());
    EXPECT_TRUE(b->IsMutedBySolo());
    EXPECT_EQ(nowMuted.CountItems(), 1);
    EXPECT_EQ(nowMuted.ItemAt(0), b);

    EXPECT_EQ(Track::LegacyColoringCode(0), 11);
    EXPECT_EQ(Track::LegacyColoringCode(4), 141);
    EXPECT_EQ(Track::LegacyColoringCode(9), 12);

    track.SetKind(Track::kDrumTrack);
    // A drum track does not take the flag, so it still reads false after being set.
    track.SetNoteViewFlag(true);
    EXPECT_FALSE(track.GetNoteViewFlag());
}

TEST_F(TrackRecordTest, TransposeFromTheFirstActiveTransposeVariation) {
    Track track(1, nullptr, nullptr, false);
    EXPECT_EQ(track.GetTranspose(), 0);
    std::unique_ptr<GeneratorDescriptor> bypassed = CreateTransposeController();
    std::unique_ptr<GeneratorDescriptor> active = CreateTransposeController();
    ASSERT_NE(active, nullptr);
    // Values are set by index, so the labels are asserted first; a reordered controller stops the
    // test instead of receiving the wrong value.
    ASSERT_EQ(active->definitions[0].label, "Transpose");
    bypassed->flags |= GeneratorDescriptor::kBypassed;
    bypassed->SetValueAt(0, 0, 7.0f);
    active->SetValueAt(0, 0, 2.0f);
    ASSERT_EQ(active->definitions[1].label, "Octave Transpose");
    active->SetValueAt(1, 0, -1.0f);
    // The bypassed variation goes in first, so its 7 would be the answer if bypassing were
    // ignored. Releasing the pointer hands the variation to the track.
    track.InsertVariation(bypassed.release(), -1);
    track.InsertVariation(active.release(), -1);
    // Two semitones up and one octave down: 2 - 12 = -10.
    EXPECT_EQ(track.GetTranspose(), -10);
}

TEST_F(TrackRecordTest, VariationAndLaneLists) {
    Track track(1, nullptr, nullptr, false);
    GeneratorDescriptor* expression = track.VariationAt(0);
    auto* swing = CreateSwingController().release();
    auto* strum = CreateStrummingController().release();
    track.InsertVariation(swing, -1);
    track.InsertVariation(strum, 0);
    // Index -1 appended, 0 inserted at the front and null is ignored, which leaves strum,
    // expression, swing.
    track.InsertVariation(nullptr, 0);
    EXPECT_EQ(track.VariationAt(0), strum);
    EXPECT_EQ(track.FindVariation("Expression"), expression);
    // The lookup is case-sensitive.
    EXPECT_EQ(track.FindVariation("expression"), nullptr);
    // Moving the first entry up, like moving the last one down further on, changes nothing.
    track.MoveVariationUp(strum);
    EXPECT_EQ(track.VariationAt(0), strum);
    track.MoveVariationDown(strum);
    EXPECT_EQ(track.VariationAt(1), strum);
    track.MoveVariationDown(swing);
    EXPECT_TRUE(track.IsLastVariation(swing));
    track.RemoveVariation(swing);
    EXPECT_EQ(track.VariationCount(), 2);
    // Removal only unlinks a variation; the caller then owns it and must delete it.
    delete swing;

    EXPECT_TRUE(track.IsLastControllerLane(nullptr));
    MidiControllerLane* volume = track.CreateControllerLane(7, 100, "Volume", 0xB0, 1);
    MidiControllerLane* bend = track.CreateControllerLane(-1, -1, "Pitch Bend", 0xE0, 2);
    // A default of -1 gives the bend lane 8192, the centre of the 14-bit range.
    EXPECT_EQ(bend->GetValueAt(0), 8192.0f);
    EXPECT_EQ(track.ControllerLaneAt(2), nullptr);
    track.MoveControllerLaneUp(bend);
    EXPECT_EQ(track.ControllerLaneAt(0), bend);
    EXPECT_TRUE(track.IsLastControllerLane(volume));
    // The lane was created with number -1, which is 255 as an unsigned byte. The caller owns what
    // is returned, hence the unique_ptr.
    std::unique_ptr<MidiControllerLane> taken(track.RemoveControllerLaneFor(255, 0xE0));
    EXPECT_EQ(taken.get(), bend);
    EXPECT_EQ(track.ControllerLaneCount(), 1);

    // Lanes shown, hidden and shown again: only lanes with an envelope that were shown come back.
    volume->definition.flags = (volume->definition.flags & ~0x1u) | 0x2u;
    volume->definition.capabilities |= 0x2u;
    EXPECT_TRUE(track.RefreshLanesShown());
    track.SetLanesShown(false);
    EXPECT_EQ(volume->definition.flags & 0x2u, 0u);
    track.SetLanesShown(true);
    EXPECT_NE(volume->definition.flags & 0x2u, 0u);

    track.SetArticulation(3, 0x3C640B7Fu);
    // Choosing a controller set drops the articulation picked before, and its set and index then
    // read as 0.
    track.SetControllerSet(2);
    EXPECT_EQ(track.articulation, Track::kNoArticulation);
    EXPECT_EQ(track.GetArticulationSet(), 0);
    EXPECT_EQ(track.GetArticulationIndex(), 0);
}

TEST_F(TrackRecordTest, ChannelChoiceWhenBinding) {
    RecordingSources sources;
    Instrument drums;
    drums.kind = Instrument::kMidi;
    drums.function = 0x8;
    drums.name = "Drums";
    Track* percussion = song.CreateTrack(&drums, 0);
    // Channel 10 is the General MIDI percussion channel; the pianos below are numbered from 1.
    EXPECT_EQ(percussion->GetMidiChannel(), 10);
    EXPECT_EQ(percussion->GetName(), "Drums");

    Instrument piano;
    piano.kind = Instrument::kMidi;
    piano.name = "Piano";
    Track* first = song.CreateTrack(&piano, 0);
    Track* second = song.CreateTrack(&piano, 0);
    EXPECT_EQ(first->GetMidiChannel(), 1);
    EXPECT_EQ(second->GetMidiChannel(), 2);
    // An explicit channel wins over the automatic choice. With -1, as in the later call, a channel
    // the track already has is kept.
    second->SetInstrument(&piano, 5);
    EXPECT_EQ(second->GetMidiChannel(), 5);
    EXPECT_EQ(second->channelAssigned, 0);
    second->SetMidiChannel(9);
    second->SetInstrument(&piano, -1);
    EXPECT_EQ(second->GetMidiChannel(), 9);

    // A failed plug-in load is reported, and the track goes on without it.
    RecordingNotifier notifier;
    // Must be in place before the track is created, because the load and its alert happen during
    // that call.
    UserNotifier::Scoped scoped(&notifier);
    sources.failLoads = true;
    Instrument plugin;
    plugin.kind = Instrument::kVSTi;
    plugin.file = "missing.so";
    plugin.name = "Synth";
    Track* failed = song.CreateTrack(&plugin, 0);
    ASSERT_EQ(notifier.Alerts().size(), 1u);
    EXPECT_EQ(notifier.Alerts()[0].title, "VST plug-in could not be loaded");
    EXPECT_EQ(failed->GetInstrument().GetVSTi(), nullptr);
}

// A track bound to a plug-in instance takes the channel the song's allocator gives: 1 while the instance
// is one track's (or no roster runs), the lowest its other tracks leave free while the song shares it.
TEST_F(TrackRecordTest, PluginChannelComesFromTheSongsAllocator) {
    RecordingSources sources;
    Instrument plugin;
    plugin.kind = Instrument::kVSTi;
    plugin.file = "Synth.so";
    plugin.name = "Synth";
    plugin.vsti = sources.Fake(1);
    // This track stays for the whole test and holds channel 1 on the instance, which is why the
    // shared row expects 2.
    Track* first = song.CreateTrack(nullptr, 0);
    first->SetInstrument(&plugin, 1);
    ASSERT_EQ(first->GetInstrument().GetVSTi(), sources.Fake(1));
    // An empty optional means no roster runs, false that the instance is not shared, true that the
    // song shares it.
    const struct {
        std::optional<bool> shares;
        int32 channel;
    } rows[] = {{std::nullopt, 1}, {false, 1}, {true, 2}};
    for (const auto& row : rows) {
        FakeEngineLinks links(row.shares);
        Track* next = song.CreateTrack(nullptr, 0);
        next->SetInstrument(&plugin, -1);
        EXPECT_EQ(next->GetMidiChannel(), row.channel) << row.shares.value_or(false);
        // Removing does not delete the track, so both steps are needed. A track left behind would
        // occupy a channel and change the next row's result.
        song.RemoveTrackById(next->GetId());
        delete next;
    }
    // The song outlives the sources declared in this test, so its tracks must not keep pointers to
    // the fakes.
    for (int32 i = 0; i < song.CountTracks(); ++i)
        song.TrackAt(i)->GetInstrument().vsti = nullptr;
    plugin.vsti = nullptr;
}

TEST_F(TrackRecordTest, BorrowedInstrumentStaysLoaded) {
    RecordingSources sources;
    Instrument owner;
    owner.kind = Instrument::kVSTi;
    owner.vsti = sources.Fake(3);
    uint8 ownerChannel = 6;
    // The borrowing track reads its channel through this reference, so it shows the owner's 6.
    owner.channel_ref = &ownerChannel;
    {
        // The last argument marks the instrument as borrowed. The inner scope destroys the track
        // before the calls are read, so a release made by its destructor would be among them.
        Track preview(Track::kPreviewTrackId, &owner, nullptr, true);
        EXPECT_EQ(preview.GetMidiChannel(), 6);
        EXPECT_EQ(preview.GetInstrument().GetVSTi(), sources.Fake(3));
    }
    for (const std::string& call : sources.TakeCalls())
        EXPECT_EQ(call.find("release"), std::string::npos) << call;
    owner.vsti = nullptr;
}

TEST_F(TrackRecordTest, DisplayNameExpandsTokens) {
    Instrument strings;
    strings.name = "Strings";
    RecordingSources sources;
    Track track(3, &strings, nullptr, false);
    track.SetName("{preset} {id}");
    EXPECT_EQ(track.GetDisplayName(), "Strings 3");
    track.SetName("{colour} ({plugin})");
    // An unknown token stays as written, while a known one without a value, here the plug-in of a
    // track that has none, becomes empty text.
    EXPECT_EQ(track.GetDisplayName(), "{colour} ()");
    track.SetName("");
    EXPECT_EQ(track.GetDisplayName(), "");
}

TEST_F(TrackRecordTest, ControllerMenuFromTheSet) {
    constexpr uint32 kMenuCode = FourCC("ctrl");
    ArticulationDB library(nullptr);
    library.controllers.ownsItems = true;
    for (const char* controllerName : {"Modulation", "Expression", "Modulation"}) {
        auto* controller = new ControllerDefinition();
        controller->set_hash = 77;
        controller->name = controllerName;
        // All three definitions share number 1, so a check mark set by number would also land on
        // "Expression".
        controller->number = 1;
        library.controllers.AddItem(controller);
    }
    Track track(1, nullptr, nullptr, false);
    std::vector<ControllerMenuItem> items = track.BuildControllerSetMenu(kMenuCode, &library);
    ASSERT_EQ(items.size(), 1u);
    // Without a chosen set the menu is a single disabled hint; a set with no definitions, such as
    // 78 below, gives a different one.
    EXPECT_EQ(items[0].label, "None (Select Controller Set)");
    EXPECT_FALSE(items[0].enabled);

    track.SetControllerSet(78);
    items = track.BuildControllerSetMenu(kMenuCode, &library);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "No Controllers In Controller Set");

    track.SetControllerSet(77);
    track.CreateControllerLane(1, 0, "Modulation", 0xB0, 1);
    items = track.BuildControllerSetMenu(kMenuCode, &library);
    ASSERT_EQ(items.size(), 3u);
    // Checked by name: both "Modulation" items.
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[1].checked);
    EXPECT_TRUE(items[2].checked);
    EXPECT_EQ(items[1].message.what, kMenuCode);
    const char* text = nullptr;
    items[1].message.FindString("name", &text);
    EXPECT_STREQ(text, "Expression");
}

TEST_F(TrackRecordTest, HeldNoteCounters) {
    Track track(1, nullptr, nullptr, false);
    // Notes outside 0 to 127 are ignored; neither this one nor -1 shows up in the held list.
    track.CountNoteEvent(128, true);
    track.CountNoteEvent(-1, true);
    track.CountNoteEvent(60, true);
    track.CountNoteEvent(60, true);
    track.CountNoteEvent(60, false);
    track.CountNoteEvent(61, false);
    std::vector<int16> held;
    track.CollectHeldNotes(held);
    EXPECT_EQ(held, (std::vector<int16>{60, 61}));
    // Counters are unsigned bytes: the off for 61 without an on takes 0 to 255, and any nonzero
    // count is listed as held. Note 60 had two ons and one off, so 1 remains.
    EXPECT_EQ(track.heldNotes[61], 255);
    // The second list is used to show that the reset reaches more than the first slot.
    track.eventLists[1].channelState[7] = 3;
    track.ResetPlaybackState();
    held.clear();
    track.CollectHeldNotes(held);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(track.eventLists[1].channelState[7], 0xFF);
}

TEST_F(TrackRecordTest, DrumMapIsCopiedDeeply) {
    Track track(1, nullptr, nullptr, false);
    auto map = std::make_unique<DrumMap>();
    std::snprintf(map->name, sizeof(map->name), "Kit");
    auto* snare = new DrumNote();
    std::snprintf(snare->name, sizeof(snare->name), "Snare");
    snare->note = 38;
    map->notes.owns_notes = 1;
    map->notes.AddItem(snare);
    track.SetDrumMap(*map);
    // The map owns its notes, so this frees the snare. The checks after it hold only if the track
    // made its own copy of each note.
    map.reset();
    ASSERT_EQ(track.drumMap.notes.CountItems(), 1);
    EXPECT_STREQ(track.drumMap.notes.NoteAt(0)->name, "Snare");
    EXPECT_EQ(track.drumMap.notes.NoteAt(0)->note, 38);
}

} // namespace
