/*
 * Keeps one track of a song: its instrument and MIDI channel, its phrases, variations and
 * controller lanes, and the tick range that has to be rendered again. The constructor sets the
 * defaults and then borrows or loads an instrument; SetInstrument drops the render image before it
 * touches the old one. Dirtying runs through WidenDirtyRange, which stays within the track, or
 * InvalidateRange, which also reaches the song's other tracks. Questions about harmony, shared
 * rhythms and solo go to the owning song, with a neutral answer when there is none.
 */
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>
#include <cmath>

namespace {

// Odd, so it shares no factor with the 256 hues: 256 consecutive track ids get 256 different hues.
constexpr uint32 kHueStep = 39;
constexpr uint8 kColorSaturation = 40;
constexpr uint8 kColorValue = 245;
// Contains the kShownAsLane bit (0x2), so the velocity lane starts out shown.
constexpr uint32 kVelocityLaneFlags = 0xC02;
// Counted from 1, as midiChannel is; 0 is no channel here.
constexpr int32 kPercussionChannel = 10;
constexpr uint32 kPercussionFunction = 0x8;
// The definition flag a lane or variation parameter is shown under the track with, the one-value flag,
// the never-a-lane flag, and the second flags word's "was shown" bit.
constexpr uint32 kOneValue = 0x1;
constexpr uint32 kShownAsLane = 0x2;
constexpr uint32 kNeverALane = 0x40;
constexpr uint32 kWasShown = 0x2;

std::atomic<bool> gRunsHosted{false};
std::atomic<Track::LiveSinkFinder> gLiveSinkFinder{nullptr};

// Tells whether an instrument can be borrowed as it stands: a sound font needs its id and a
// plug-in its instance, while the other kinds need nothing loaded.
bool InstrumentUsable(const Instrument& instrument) {
    if (instrument.kind == Instrument::kSoundFont && instrument.sfont_id < 0)
        return false;
    if (instrument.kind == Instrument::kVSTi && instrument.vsti == nullptr)
        return false;
    return true;
}

// Visits the controller lanes first, then each parameter of each variation. The velocity lane is
// not visited, so showing or hiding the lanes leaves it alone.
template <typename Fn> void ForEachLaneDefinition(Track& track, Fn fn) {
    for (int32 i = 0; i < track.controllerLanes.CountItems(); ++i) {
        if (MidiControllerLane* lane = track.controllerLanes.ItemAt(i))
            fn(lane->definition);
    }
    for (int32 i = 0; i < track.variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = track.variations.ItemAt(i);
        if (variation == nullptr)
            continue;
        for (int32 p = 0; p < variation->parameterCount; ++p)
            fn(variation->definitions[p]);
    }
}

} // namespace

Track::Track(int32 trackId, const Instrument* trackInstrument, Song* owner, bool shareInstrument)
    : id(trackId), song(owner), sharesInstrument(shareInstrument ? 1 : 0) {
    phrases.ownsItems = true;
    variations.ownsItems = true;
    controllerLanes.ownsItems = true;
    // Has to be empty before the instrument is set: both branches below take the instrument's name
    // only when the track has none.
    name.SetTo("");
    // The user's defaults for new tracks; reading a track from a file replaces them with its own.
    noteColoring = ModelSettings::Get(ModelSetting::kDefaultTrackNoteColoring);
    phraseNameDisplay = ModelSettings::Get(ModelSetting::kDefaultTrackPhraseNameDisplay);
    chordNotesShown = uint8(ModelSettings::Get(ModelSetting::kDefaultTrackChordNotesShown));
    chordNotesEditable = uint8(ModelSettings::Get(ModelSetting::kDefaultTrackChordNotesEditable));
    noteShading = ModelSettings::Get(ModelSetting::kDefaultTrackNoteShading);
    phraseShading = ModelSettings::Get(ModelSetting::kDefaultTrackPhraseShading);
    noteParametersShown = uint8(ModelSettings::Get(ModelSetting::kDefaultTrackNoteParametersShown));
    cpeShown = uint8(ModelSettings::Get(ModelSetting::kDefaultTrackCpeShown));
    allNoteNamesShown = uint8(ModelSettings::Get(ModelSetting::kDefaultTrackAllNoteNamesShown));
    // An audio track gets no velocity lane, so velocityLane is null there.
    const bool audio = trackInstrument != nullptr && trackInstrument->kind == Instrument::kAudio;
    if (!audio) {
        velocityLane = std::make_unique<MidiControllerLane>();
        velocityLane->SetChannelMessage(MidiControllerLane::kNoteOn, 1, -1, "Note On Velocity");
        velocityLane->definition.flags = kVelocityLaneFlags;
    }

    // Sharing holds only for a usable instrument. Otherwise the flag is cleared and the track
    // loads its own, which also tells the destructor not to detach it.
    if (sharesInstrument != 0 && trackInstrument != nullptr && InstrumentUsable(*trackInstrument)) {
        // Borrowed as it is: the other owner's instance, channel and port.
        instrument.AssignAll(*trackInstrument);
        instrument.vsti = trackInstrument->vsti;
        instrument.sfont_id = trackInstrument->sfont_id;
        instrument.channel_ref = trackInstrument->channel_ref;
        instrument.output_port_ref = trackInstrument->output_port_ref;
        // A copy taken once: channel_ref still points at the other owner's channel, but
        // midiChannel does not follow later changes there. Without a reference the channel is 0
        // and the port -1.
        midiChannel = trackInstrument->channel_ref != nullptr ? *trackInstrument->channel_ref : 0;
        midiPort = trackInstrument->output_port_ref != nullptr ? *trackInstrument->output_port_ref : -1;
        instrumentKind = int32(instrument.kind);
        if (name.Length() == 0)
            name = instrument.name;
    } else {
        sharesInstrument = 0;
        SetInstrument(trackInstrument, -1);
    }

    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    // The product is cut to 8 bits: id 7 gives 273, which is hue 17. Saturation and value are the
    // same for all tracks, so only the hue tells them apart.
    HsvToRgb(uint8(uint32(id) * kHueStep), kColorSaturation, kColorValue, red, green, blue);
    color = 0xFF000000u | (uint32(red) << 16) | (uint32(green) << 8) | uint32(blue);

    // Placed first in the variations, which own it from here on.
    std::unique_ptr<GeneratorDescriptor> first =
        audio ? CreateAudioGainController() : CreateExpressionController();
    if (first != nullptr)
        variations.AddItem(first.release());

    ParameterDefinition segments;
    segments.label.SetTo("Envelope Segments");
    phraseEnvelope.AddParameter(segments, 0.0f);
    phraseEnvelope.name.SetTo("Track Phrase Envelope");
    phraseEnvelope.ClearPoints(0);
}

// The flag asks for sharing and counts only when there is an instrument to share.
std::unique_ptr<Track> TrackConstruct(int32 trackId, const Instrument* instrument, Song* owner, uint32 flag) {
    return std::make_unique<Track>(trackId, instrument, owner, instrument != nullptr && flag != 0);
}

// Takes the song's lock before the track's own, and the track's own only if the song's was
// obtained or there is no song. The initialiser of own reads songLock, so songLock must be
// declared first in the class.
Track::EditLock::EditLock(Track& track)
    : songLock(track.song != nullptr ? &track.song->GetLock() : nullptr),
      own(track.song == nullptr || songLock.IsLocked() ? &track.lock : nullptr) {}

Track::~Track() {
    // Restricts the lock to this thread before taking it, so that a thread arriving later is
    // turned away instead of waiting on a lock about to be destroyed.
    lock.SetExclusiveThread(CurrentThreadId());
    CxLockGuard hold(lock);
    phrases.MakeEmpty();
    variations.MakeEmpty();
    controllerLanes.MakeEmpty();
    velocityLane.reset();
    ReleaseMidiPort();
    // The instrument member is destroyed after this body, so a borrowed one must have let go of
    // everything by then.
    if (sharesInstrument != 0) {
        // The other owner keeps its instance and preset loaded.
        instrument.kind = uint32(-1);
        instrument.vsti = nullptr;
        instrument.sfont_id = -1;
    }
}

// --- Accessors ---

void Track::SetMidiChannel(uint8 channel) {
    if (channel != 0) {
        midiChannel = channel;
        channelAssigned = 1;
    } else {
        // Zero leaves midiChannel as it is and only ends the assignment: the next SetInstrument
        // with a negative channel picks a new one.
        channelAssigned = 0;
    }
}

MIDIEventList& Track::GetEventList() {
    // The low bit of the song's render slot picks one of the two lists, so slot 5 uses list 1. A
    // track without a song stays on list 0.
    return eventLists[song != nullptr ? (song->CurrentRenderSlot() & 1) : 0];
}

void Track::CopyRenderImage(bool anySolo) {
    RenderImage& image = renderImage;
    // An audio track plays its clips whatever instrument it names.
    image.kind = kind == kAudioTrack ? kAudioInstrument : instrumentKind;
    // As IsMuted, with the song's solo state counted once for all its tracks.
    image.muted = solo == 0 && ((anySolo && id != kPreviewTrackId) || muted != 0);
    image.channel = midiChannel;
    image.port = midiPort;
    // A bare pointer to the instance, which is why ForgetRenderImage must run before the
    // instrument changes.
    image.vsti = instrument.GetVSTi();
    image.soundFontId = instrument.sfont_id;
}

// The track's own solo wins over its mute. Otherwise a solo on another track silences this one,
// except that the preview track listens only to its own mute flag.
bool Track::IsMuted() const {
    if (solo != 0)
        return false;
    if (id != kPreviewTrackId && song != nullptr) {
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            if (song->TrackAt(i)->solo != 0)
                return true;
        }
    }
    return muted != 0;
}

// Tells whether a solo elsewhere is what silences the track; its own mute flag plays no part.
bool Track::IsMutedBySolo() const {
    if (solo != 0 || song == nullptr)
        return false;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        if (song->TrackAt(i)->solo != 0)
            return true;
    }
    return false;
}

// With a list given, appends each track that is silent after the change, including those that were
// silent before; the list is not emptied first. With tracks A, B and C and B muted, soloing A adds
// B and C, and ending that solo adds only B.
void Track::SetSolo(bool on, CxList* nowMuted) {
    solo = on ? 1 : 0;
    if (song == nullptr || nowMuted == nullptr)
        return;
    // Counted after the flag is set, since ending this solo may leave another track's in force.
    bool anySolo = false;
    for (int32 i = 0; i < song->CountTracks(); ++i)
        anySolo = anySolo || song->TrackAt(i)->solo != 0;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* other = song->TrackAt(i);
        if (other->id == kPreviewTrackId || other->solo != 0)
            continue;
        if (anySolo || other->muted != 0)
            nowMuted->AddItem(other);
    }
}

// Only the first "Transpose" variation that is not bypassed counts; later ones are not added.
// Values are floored, so -0.5 becomes -1. A transpose of 3 with an octave transpose of -1 gives 3
// - 12 = -9.
int32 Track::GetTranspose() const {
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        const GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation == nullptr || variation->name != "Transpose" ||
            (variation->flags & GeneratorDescriptor::kBypassed) != 0)
            continue;
        int32 semitones = 0;
        // The label is checked as well as the position, so a parameter of another name in that
        // place adds nothing.
        if (variation->parameterCount > 0 && variation->definitions[0].label == "Transpose")
            semitones += int32(std::floor(variation->GetValueAt(0, 0)));
        if (variation->parameterCount > 1 && variation->definitions[1].label == "Octave Transpose")
            semitones += 12 * int32(std::floor(variation->GetValueAt(1, 0)));
        return semitones;
    }
    return 0;
}

int32 Track::LegacyColoringCode(int32 stored) {
    static constexpr int32 kCodes[] = {11, 13, 139, 12, 141, 140};
    // 4 was a scheme that no longer exists: its nearest is rendered kind with velocity.
    if (stored >= 0 && stored < int32(std::size(kCodes)))
        return kCodes[stored];
    return 12;
}

void Track::AssignGlobalEnvelope() {
    if (song != nullptr)
        phraseEnvelope.Assign(song->globalEnvelope);
}

// Resets the phrases' sets along with their articulations. No dirty range is marked here.
void Track::ClearPhraseArticulations() {
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        phrase->SetArticulation(0, kNoArticulation);
        phrase->controllerset = 0;
        phrase->articulationset = 0;
    }
}

// --- Instrument ---

void Track::SetLiveSinkFinder(LiveSinkFinder finder) {
    gLiveSinkFinder.store(finder);
}

// Disabling clears the one target of the whole program, not a target of this track alone. Enabling
// builds a new target from the track's current instrument, channel and port, so it has to be
// called again when these change, as SetInstrument does.
void Track::SetMidiInputEnabled(bool enabled) {
    midiInput = enabled ? 1 : 0;
    if (!enabled) {
        EngineLinks::Current().SetMidiInputTarget(nullptr);
        return;
    }
    MidiInputTarget target;
    switch (instrument.kind) {
    case Instrument::kVSTi:
        target.kind = MidiInputTarget::Kind::kVst;
        break;
    case Instrument::kSoundFont:
        target.kind = MidiInputTarget::Kind::kSoundFont;
        break;
    default:
        target.kind = MidiInputTarget::Kind::kMidiDevice;
        break;
    }
    // The input needs a real channel: 0 or 17, for example, becomes 1.
    target.midiChannel = midiChannel >= 1 && midiChannel <= 16 ? midiChannel : 1;
    target.port = midiPort;
    target.bridgedPort = instrument.program;
    if (target.kind != MidiInputTarget::Kind::kMidiDevice) {
        // Only plug-ins and sound fonts have a sink to look up; it stays null while no finder is
        // installed.
        LiveSinkFinder finder = gLiveSinkFinder.load();
        target.sink = finder != nullptr ? finder(this) : nullptr;
    }
    // The target lives on this stack frame, so the pointer is good only during the call.
    EngineLinks::Current().SetMidiInputTarget(&target);
}

void Track::ForgetRenderImage() {
    if (song == nullptr) {
        renderImage = RenderImage();
        return;
    }
    // The guard must live until the image is replaced, so that the change falls within the lock on
    // the song's track list.
    const auto guard = song->tracks.LockForChange();
    renderImage = RenderImage();
}

// A channel of 0 or more is used as given. A negative one keeps a channel the user assigned, and
// otherwise picks one for the new instrument. A null source counts as a plain MIDI instrument and,
// unless a channel is given or assigned, leaves the track without one.
void Track::SetInstrument(const Instrument* source, int32 channel) {
    // Comes first because the load below may replace the instance the image points to.
    ForgetRenderImage();
    if (channel >= 0) {
        midiChannel = uint8(channel);
    } else if (channelAssigned == 0 || midiChannel == kNoChannel) {
        // Cleared before the search, so the song's allocator meets this track without its old
        // channel; a null source leaves it this way.
        midiChannel = kNoChannel;
        if (source != nullptr) {
            // A plain MIDI instrument with the percussion function bit and no file goes to channel
            // 10 without a search.
            if (source->kind == Instrument::kMidi && (uint32(source->function) & kPercussionFunction) != 0 &&
                source->file.Length() == 0) {
                midiChannel = uint8(kPercussionChannel);
            } else {
                // The song's allocator decides; a track outside a song has every channel free.
                VSTiInstance* instance = source->kind == Instrument::kVSTi ? source->vsti : nullptr;
                midiChannel = song != nullptr ? song->FindFreeMidiChannel(int32(source->kind),
                                                                          source->file.Text(), instance)
                                              : uint8(1);
            }
        }
    }
    // The instrument points into this track from here on, so a track must stay at its address as
    // long as it lives.
    instrument.channel_ref = &midiChannel;
    instrument.output_port_ref = &midiPort;
    CxString errors;
    instrument.Load(source, song, id, &errors);
    if (errors.Length() > 0) {
        UserNotifier::Report("VST plug-in could not be loaded", errors.Text(), kAlertIconWarning);
        // Without a database or a default entry the instrument stays as the failed load left it.
        // The channel picked above is kept in either case.
        Instrument* fallback =
            gInstrumentDB != nullptr ? gInstrumentDB->FindInstrument(nullptr, nullptr) : nullptr;
        if (fallback != nullptr) {
            instrument.AssignAll(*fallback);
            // Set again because AssignAll has just copied another instrument over this one; both
            // must point at this track's members.
            instrument.channel_ref = &midiChannel;
            instrument.output_port_ref = &midiPort;
        }
    }
    // Read after the fallback, so it names the kind in use and not the one asked for.
    instrumentKind = source != nullptr ? int32(instrument.kind) : kMidiInstrument;
    // A "VST Output" instrument carries its companion's number: the track's events go to that client.
    if (source != nullptr && source->kind == Instrument::kMidi && source->source_index >= 0)
        midiPort = source->source_index;
    // Fills an empty name only: a track that already has one keeps it when its instrument changes.
    if (name.Length() == 0)
        name = instrument.name;
    // Live input follows the track's instrument: a new kind or instance takes the keys from now on.
    if (midiInput != 0)
        SetMidiInputEnabled(true);
}

void Track::SetRunsHosted(bool hosted) {
    // Relaxed order is enough as long as the flag stands alone and announces no other data.
    gRunsHosted.store(hosted, std::memory_order_relaxed);
}

bool Track::RunsHosted() {
    return gRunsHosted.load(std::memory_order_relaxed);
}

// Expands the tokens "plugin", "id" and "preset" in the track's name. Asking for the instance's
// index may start the plug-in roster, so this is more than a plain read.
CxString Track::GetDisplayName() {
    TokenTable tokens{};
    tokens.Set("plugin", instrument.file.Text());
    tokens.Set("id", CxString("%d", id).Text());
    CxString preset = instrument.name;
    VSTiInstance* instance = instrument.GetVSTi();
    EngineLinks& engines = EngineLinks::Current();
    // An instance with at most one program and no stored chunk has no preset worth naming, so the
    // effect's name takes its place. As the second instance on channel 3 it reads like "Synth [2]
    // ch3"; an index below 1 leaves the bare effect name.
    if (instance != nullptr && std::max(engines.ProgramCount(instance), 1) <= 1 &&
        instrument.chunk.Length() == 0) {
        const int32 n = engines.InstanceIndex(instance, song);
        if (n < 1)
            preset = engines.EffectName(instance);
        else
            preset = CxString("%s [%d] ch%d", engines.EffectName(instance).Text(), n, int32(midiChannel));
    }
    tokens.Set("preset", preset.Text());
    return tokens.Expand(name.Text());
}

// --- Dirty range ---

void Track::WidenDirtyRange(int32 from, int32 to) {
    phraseReachValid = false;
    if (from > to)
        std::swap(from, to);
    if (!dirty) {
        dirtyFrom = from;
        dirtyTo = to;
    } else {
        dirtyFrom = std::min(dirtyFrom, from);
        dirtyTo = std::max(dirtyTo, to);
    }
    dirty = 1;
    if (song != nullptr)
        song->NoteEdited();
}

// Calls InvalidateRange on the other tracks, which call Propagate in turn. The recursion ends
// because a track already dirty over the whole song returns early. It can also come back to the
// first track: if A is dirtied over 10..20 and B was clean, B passes the whole song back to A,
// which then regenerates too.
void Track::Propagate() {
    if (song == nullptr)
        return;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* other = song->TrackAt(i);
        if (other != this)
            other->InvalidateRange(0, kWholeSong, true);
    }
}

void Track::InvalidateRange(int32 from, int32 to, bool regenerateToo) {
    // Cleared even when the range turns out to be covered, so the phrases' reach is worked out
    // again after each call.
    phraseReachValid = false;
    if (from > to)
        std::swap(from, to);
    if (dirty) {
        // Already covered: nothing changes, and the propagation ends here.
        if (from >= dirtyFrom && to <= dirtyTo)
            return;
        dirtyFrom = std::min(dirtyFrom, from);
        dirtyTo = std::max(dirtyTo, to);
        if (regenerateToo)
            regenerate = 1;
    } else {
        // The dirty flag and range must be in place before Propagate runs, because the early
        // return that stops the recursion tests them.
        dirty = 1;
        regenerate = regenerateToo ? 1 : 0;
        dirtyFrom = from;
        dirtyTo = to;
    }
    if (song != nullptr)
        song->NoteEdited();
    Propagate();
}

void Track::InvalidateAll(bool regenerateToo) {
    InvalidateRange(0, kWholeSong, regenerateToo);
}

// The phrase is not looked at: a change in one phrase dirties its whole track.
void Track::InvalidateAll(Phrase*, bool regenerateToo) {
    InvalidateAll(regenerateToo);
}

// --- Playback counters, refresh, drum map ---

void Track::CountNoteEvent(int16 note, bool noteOn) {
    if (note < 0 || note > 127)
        return;
    // Counts per key, so two overlapping notes need two note-offs. Adding 255 in eight bits
    // subtracts one: 1 + 255 = 256 is stored as 0. The count holds only while each note-off
    // answers a counted note-on.
    heldNotes[note] = uint8(heldNotes[note] + (noteOn ? 1 : 255));
}

// Appends the keys in ascending order without emptying the list first.
void Track::CollectHeldNotes(std::vector<int16>& out) const {
    for (int16 note = 0; note < 128; ++note) {
        if (heldNotes[note] > 0)
            out.push_back(note);
    }
}

void Track::ResetPlaybackState() {
    std::fill(std::begin(heldNotes), std::end(heldNotes), uint8(0));
    // Both lists are reset, since the render slot may be using either.
    eventLists[0].ResetChannelState();
    eventLists[1].ResetChannelState();
}

void Track::RefreshAllPhrases(bool fitToNotes) {
    if (kind == kAudioTrack)
        return;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        phrase->PrepareEditBase();
        phrase->ConvertToEdited(fitToNotes);
    }
    // Once after the loop, so the other tracks are dirtied a single time however many phrases
    // there are.
    InvalidateAll(true);
}

void Track::SetDrumMap(const DrumMap& map) {
    // Copying a map onto itself would empty the source before its notes are read.
    if (&map == &drumMap)
        return;
    // Has to come before the map is replaced: the phrases first record their sounds through the
    // old map, then look them up in the new one. An empty old map has no sounds to record.
    if (ModelSettings::Get(ModelSetting::kConvertDrumNotesOnMapChange) != 0 &&
        drumMap.notes.CountItems() > 0) {
        for (int32 i = 0; i < phrases.CountItems(); ++i) {
            Phrase* phrase = phrases.ItemAt(i);
            phrase->RecordDrumSounds(&drumMap);
            phrase->RemapDrumSounds(map);
        }
    }
    // A deep copy: the track's map owns its notes, so the source may go at any time.
    drumMap.notes.MakeEmpty();
    // Set only after MakeEmpty, so the old notes are dropped under the ownership they had.
    drumMap.notes.owns_notes = 1;
    std::copy(std::begin(map.name), std::end(map.name), std::begin(drumMap.name));
    for (int32 i = 0; i < map.notes.CountItems(); ++i) {
        const DrumNote* note = map.notes.NoteAt(i);
        if (note != nullptr)
            drumMap.notes.AddItem(new DrumNote(*note));
    }
    // Comes last because the shown notes are derived from the copied ones.
    drumMap.RebuildShownNotes();
}

// --- Variations and controller lanes ---

GeneratorDescriptor* Track::FindVariation(const char* variationName) const {
    // Returns the first variation of that exact name, bypassed or not.
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation != nullptr && variation->name == variationName)
            return variation;
    }
    return nullptr;
}

// The list owns the descriptor from here on. An index that is negative or past the end appends.
void Track::InsertVariation(GeneratorDescriptor* descriptor, int32 index) {
    if (descriptor == nullptr)
        return;
    if (index < 0 || index >= variations.CountItems())
        variations.AddItem(descriptor);
    else
        variations.AddItem(descriptor, index);
}

void Track::RemoveVariation(GeneratorDescriptor* descriptor) {
    variations.RemoveItem(descriptor);
}

void Track::MoveVariationUp(GeneratorDescriptor* descriptor) {
    const int32 index = descriptor != nullptr ? variations.IndexOf(descriptor) : -1;
    if (index > 0) {
        // The move relies on removal leaving the object alive, since the same pointer goes back
        // in.
        variations.RemoveItem(index);
        variations.AddItem(descriptor, index - 1);
    }
}

void Track::MoveVariationDown(GeneratorDescriptor* descriptor) {
    const int32 index = descriptor != nullptr ? variations.IndexOf(descriptor) : -1;
    if (index < 0)
        return;
    variations.RemoveItem(index);
    // The count is already one shorter here. In A, B, C, moving A leaves two items and inserts it
    // at 1, giving B, A, C; moving B reaches the end and is appended. The last item returns to its
    // place.
    if (index + 1 >= variations.CountItems())
        variations.AddItem(descriptor);
    else
        variations.AddItem(descriptor, index + 1);
}

bool Track::IsLastVariation(const GeneratorDescriptor* descriptor) const {
    return variations.IndexOf(descriptor) == variations.CountItems() - 1;
}

GeneratorDescriptor* Track::AdoptVariation(std::unique_ptr<GeneratorDescriptor> descriptor, int32 index) {
    // The list takes ownership and the returned pointer is only for use; null goes in and comes
    // out as null.
    GeneratorDescriptor* placed = descriptor.release();
    InsertVariation(placed, index);
    return placed;
}

MidiControllerLane* Track::AdoptControllerLane(std::unique_ptr<MidiControllerLane> lane) {
    return AddControllerLane(lane.release());
}

MidiControllerLane* Track::AddControllerLane(MidiControllerLane* lane) {
    if (lane != nullptr)
        controllerLanes.AddItem(lane);
    return lane;
}

// The label is shown to the user and also ticks the lane in the controller menu. For controllers
// 0..127 the status and byte count are ignored; any other number makes a channel message lane from
// them.
MidiControllerLane* Track::CreateControllerLane(int32 controller, int32 initialValue, const char* label,
                                                int32 status, int32 dataBytes) {
    auto* lane = new MidiControllerLane();
    if (controller >= 0 && controller <= 127)
        lane->SetController(controller, initialValue, label);
    else
        lane->SetChannelMessage(status, dataBytes, initialValue, label);
    return AddControllerLane(lane);
}

// Takes out the first matching lane and hands it to the caller, who owns it from then on; null
// when none matches. Both -1 and 255 mean "not a controller", and then the status byte decides.
MidiControllerLane* Track::RemoveControllerLaneFor(int32 controller, int32 status) {
    for (int32 i = 0; i < controllerLanes.CountItems(); ++i) {
        MidiControllerLane* lane = controllerLanes.ItemAt(i);
        const bool match =
            (controller == -1 || controller == 255)
                ? lane->controllerNumber == MidiControllerLane::kNotAController && lane->status == status
                : lane->controllerNumber == controller;
        if (match) {
            controllerLanes.RemoveItem(i);
            return lane;
        }
    }
    return nullptr;
}

void Track::RemoveControllerLane(MidiControllerLane* lane) {
    controllerLanes.RemoveItem(lane);
}

void Track::MoveControllerLaneUp(MidiControllerLane* lane) {
    const int32 index = lane != nullptr ? controllerLanes.IndexOf(lane) : -1;
    if (index > 0) {
        controllerLanes.RemoveItem(index);
        controllerLanes.AddItem(lane, index - 1);
    }
}

void Track::MoveControllerLaneDown(MidiControllerLane* lane) {
    const int32 index = lane != nullptr ? controllerLanes.IndexOf(lane) : -1;
    if (index < 0)
        return;
    controllerLanes.RemoveItem(index);
    // Tested against the shortened list, as in MoveVariationDown.
    if (index + 1 >= controllerLanes.CountItems())
        controllerLanes.AddItem(lane);
    else
        controllerLanes.AddItem(lane, index + 1);
}

bool Track::IsLastControllerLane(const MidiControllerLane* lane) const {
    return controllerLanes.IndexOf(lane) == controllerLanes.CountItems() - 1;
}

// Articulation sets are looked up within a controller set, so a new controller set makes the
// chosen set and articulation meaningless; both are reset.
void Track::SetControllerSet(int32 index) {
    controllerSet = index;
    articulationSet = 0;
    articulationIndex = 0;
    articulation = kNoArticulation;
}

void Track::SetArticulationSet(int32 index) {
    articulationSet = index;
    articulationIndex = 0;
    articulation = kNoArticulation;
}

// Stores the index and its packed word as given; the caller keeps the two in step.
void Track::SetArticulation(int32 index, uint32 word) {
    articulationIndex = index;
    articulation = word;
}

// Builds one item per controller of the chosen set. Each message carries what CreateControllerLane
// takes: name, number, status, byte count and default value. With nothing to offer, the menu holds
// a single disabled line saying why.
std::vector<ControllerMenuItem> Track::BuildControllerSetMenu(uint32 code,
                                                              const ArticulationDB* library) const {
    std::vector<ControllerMenuItem> items;
    auto disabled = [&items](const char* label) {
        ControllerMenuItem item;
        item.label = label;
        item.enabled = false;
        items.push_back(std::move(item));
    };
    if (controllerSet == 0) {
        disabled("None (Select Controller Set)");
        return items;
    }
    const auto set = uint32(controllerSet);
    // Asks for entry 0 with no outputs, only to learn whether the set has any controllers.
    if (library == nullptr ||
        library->GetController(0, set, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
        disabled("No Controllers In Controller Set");
        return items;
    }
    CxString controllerName;
    int32 number = 0;
    int32 defaultValue = 0;
    int32 status = 0;
    int32 bytes = 0;
    for (int32 i = 0;
         library->GetController(i, set, &controllerName, &number, &defaultValue, &status, &bytes) != 0; ++i) {
        ControllerMenuItem item;
        item.label = controllerName;
        item.message = CxMessage(code);
        item.message.AddString("name", controllerName);
        item.message.AddInt32("ctrl", number);
        item.message.AddInt32("status", status);
        item.message.AddInt32("numbytes", bytes);
        item.message.AddInt32("default", defaultValue);
        // A controller is ticked when a lane already bears its name; the number is not compared.
        for (int32 k = 0; k < controllerLanes.CountItems() && !item.checked; ++k)
            item.checked = controllerLanes.ItemAt(k)->definition.label == controllerName;
        items.push_back(std::move(item));
    }
    return items;
}

// Enters each articulation under the key that switches to it and returns whether there was one.
// The two set numbers are written even when the result is false, and keys without an articulation
// keep what the table held.
bool Track::CollectKeyswitches(KeyswitchTable& table) const {
    table.controllerSet = controllerSet;
    table.articulationSet = articulationSet;
    const ArticulationDB* library = gArticulationDB;
    if (library == nullptr || controllerSet == 0 || articulationSet == 0)
        return false;
    CxString articulationName;
    uint32 nameHash = 0;
    uint32 packed = 0;
    bool any = false;
    for (int32 i = 0; library->GetArticulation(i, uint32(controllerSet), uint32(articulationSet),
                                               &articulationName, &nameHash, &packed) != 0;
         ++i) {
        // The top byte is the key: 0x24000001 belongs to key 36. Bytes from 128 up are no MIDI key
        // and are skipped. Of two articulations on one key the later one stays.
        const uint32 key = packed >> 24;
        if (packed == kNoArticulation || key >= 128)
            continue;
        table.value[key] = int32(packed);
        table.hash[key] = int32(nameHash);
        any = true;
    }
    return any;
}

const HarmonySection* Track::HarmonyAt(int32 tick, int32 level) {
    return song != nullptr ? song->FragmentAt(tick, level) : nullptr;
}

const HarmonySection* Track::HarmonyAtClamped(int32 tick, int32 level) {
    return song != nullptr ? song->FragmentAtClamped(tick, level) : nullptr;
}

// An empty result means there is no song or root, which a length of 0 could not tell apart from an
// empty song.
std::optional<int32> Track::SongLength() const {
    const SongFragment* root = song != nullptr ? song->GetRoot() : nullptr;
    return root != nullptr ? std::optional<int32>(root->length) : std::nullopt;
}

void Track::SetLanesShown(bool shown) {
    if ((lanesShown != 0) == shown)
        return;
    // Hiding clears the shown flag but leaves the "was shown" bit in capabilities, so showing
    // again brings back just those lanes. One-value parameters are never brought back.
    ForEachLaneDefinition(*this, [shown](ParameterDefinition& definition) {
        if (!shown)
            definition.flags &= ~kShownAsLane;
        else if ((definition.flags & kOneValue) == 0 && (definition.capabilities & kWasShown) != 0)
            definition.flags |= kShownAsLane;
    });
    lanesShown = shown ? 1 : 0;
}

// Sets lanesShown again from the definitions' own flags, for when these were changed one by one.
bool Track::RefreshLanesShown() {
    bool any = false;
    ForEachLaneDefinition(*this, [&any](ParameterDefinition& definition) {
        any = any || (definition.flags & kShownAsLane) != 0;
    });
    lanesShown = any ? 1 : 0;
    return any;
}

bool Track::HasLanesToShow() const {
    bool any = false;
    // The helper wants a track it may change; the cast is sound because this function only reads
    // the flags.
    ForEachLaneDefinition(const_cast<Track&>(*this), [&any](ParameterDefinition& definition) {
        any = any || (definition.flags & (kOneValue | kNeverALane)) == 0;
    });
    return any;
}

// --- What a phrase asks of its track ---

bool Track::IsGuitarTrack() const {
    // The track's own voicing mode counts only while it does not use the master voicing.
    return useMasterVoicing == 0 && voicingMode == 1;
}

void Track::SelectedPhrases(CxList& out) {
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        if (phrases.ItemAt(i)->selected)
            out.AddItem(phrases.ItemAt(i));
    }
}

GeneratorDescriptor* Track::FindSharedRhythm(int32 rhythmId) {
    return song != nullptr ? song->FindSharedRhythm(rhythmId) : nullptr;
}

void Track::DeferPhrase(Phrase* phrase) {
    // A phrase is listed once, however often it is deferred.
    if (phrase != nullptr && !deferredPhrases.HasItem(phrase))
        deferredPhrases.AddItem(phrase);
}

const GeneratorDescriptor* Track::FindController(const char* controllerName) const {
    // Controllers such as expression and audio gain live in the variations list, so one search
    // serves both.
    return FindVariation(controllerName);
}
