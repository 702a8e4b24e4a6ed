// The track's chunks: 'trak' with the track's settings and nested material, 'trki' with its idea
// settings, and the 'Tvst' chunk of a track template.

#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "BaseClasses/Tracks/TrackTemplateFile.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Saves a track as a chunk and rebuilds it, with the fields in one fixed order that the writer and
// the reader share. The reader takes the layout version first and reads later additions only when
// that version has them, then walks the nested phrases, variations, controller lanes, idea
// settings and envelope by chunk name. A template is the same track chunk followed by an optional
// chunk with the plug-in's saved state, and it enters through a byte buffer that starts with a
// marker. MIDI ports and plug-ins are reached through EngineLinks, instrument records through the
// global instrument library.
constexpr const char* kChunkName = "trak";
constexpr const char* kIdeaChunkName = "trki";
constexpr const char* kEnvelopeChunkName = "ctrp";
constexpr const char* kPluginChunkName = "Tvst";
constexpr int32 kIdeaVersion = 1;
constexpr int32 kPluginVersion = 1;
constexpr int32 kChannelMessageNumber = 255;
constexpr int32 kMinHeight = 8;
constexpr int32 kMaxHeight = 4095;
constexpr int32 kFallbackHeight = 64;
constexpr int32 kLegacyGuitarKind = 2;
// This limit and the other text limits count a closing zero, so ReadLimited keeps at most 127
// bytes of a name.
constexpr int32 kNameLimit = 128;
constexpr int32 kPluginNameLimit = 256;
constexpr int32 kIdeaReservedText = 16;
constexpr int32 kChannels = 16;
constexpr const char* kAudioPath = "File";
constexpr const char* kAudioName = "Audio";

// Flag word bits.
constexpr uint32 kMuted = 0x1;
// ReadChunk still understands these two bits, but WriteChunk leaves them clear, since the note
// coloring now travels in the top byte of the color word.
constexpr uint32 kLegacyColoring = 0x6;
constexpr uint32 kLanesShown = 0x8;
constexpr uint32 kMidiInput = 0x10;
constexpr uint32 kNoteView = 0x20;
constexpr uint32 kChannelAssigned = 0x40;
constexpr uint32 kHidden = 0x100;
constexpr uint32 kVelocityLaneShown = 0x200;
// A set bit means "not shown" here, and likewise for kChordNotesLocked and kCpeHidden, so a flag
// word with these bits clear reads back as shown and editable.
constexpr uint32 kChordNotesHidden = 0x400;
constexpr uint32 kChordNotesLocked = 0x800;
// The three display options take two bits each, at 12-13, 14-15 and 16-17, which is why the next
// single flag is bit 18 (0x40000).
constexpr int32 kNoteShadingShift = 12;
constexpr int32 kPhraseShadingShift = 14;
constexpr int32 kPhraseNamesShift = 16;
constexpr uint32 kNoteParametersShown = 0x40000;
constexpr uint32 kCpeHidden = 0x80000;
constexpr uint32 kAllNoteNamesShown = 0x100000;

// Tells whether the next chunk, after alignment padding, carries the given name. `in` itself does
// not move, so a caller that accepts the chunk must set in.offset to span.start before reading it.
bool NextIs(const CxBuffer& in, const char* name, ChunkSpan& span) {
    // With fewer than four bytes left there is no room for even a size field, which is how the
    // loops over nested chunks notice the end of the track chunk.
    if (in.offset >= in.allocated - 3)
        return false;
    CxBuffer probe(in.buffer, in.allocated);
    probe.offset = int32(ChunkAlign(in.offset));
    return PeekChunk(probe, name, span);
}

// The reading side of ChunkPadWrite. The result is held to the end of the buffer, because rounding
// up near the end could otherwise step past it.
void AlignRead(CxBuffer& in) {
    in.offset = int32(std::min<int64>(ChunkAlign(in.offset), in.allocated));
}

// A 2-bit display option is stored inverted; 3 cannot be stored and reads back as the fallback.
uint32 StoreOption(int32 value, int32 shift) {
    // Shading 2 gives ~2 & 3 = 1, so at shift 12 it is stored as 0x1000; the values 0, 1 and 2
    // become 3, 2 and 1.
    return (uint32(~value) & 3u) << shift;
}

// Undoes StoreOption: stored bits 1 come back as 2. Bits that are both zero invert to 3, so a flag
// word in which the option was not set yields the caller's fallback.
int32 ReadOption(uint32 flags, int32 shift, int32 fallback) {
    const int32 value = int32((~flags >> shift) & 3u);
    return value == 3 ? fallback : value;
}

// Copies a stored text into out, cut at limit - 1 bytes.
void ReadLimited(CxBuffer& in, CxString& out, int32 limit) {
    CxString text;
    // The whole text is read before it is cut, so the position in the buffer follows the stored
    // length and the next field is found even when the text is too long.
    in.ReadString(text);
    std::string cut(text.Text());
    if (int32(cut.size()) > limit - 1)
        cut.resize(size_t(limit - 1));
    out.SetTo(cut.c_str());
}

// A stored track variation: from the variation library, else one of the track controllers every track
// makes for itself.
std::unique_ptr<GeneratorDescriptor> VariationFromChunk(CxBuffer& in) {
    if (std::unique_ptr<GeneratorDescriptor> variation = CreateVariationFromChunk(nullptr, in))
        return variation;
    ChunkSpan span;
    if (!PeekChunk(in, span))
        return nullptr;
    // A separate view reads the name, so `in` stays at the start of the chunk for the controller's
    // own ReadChunk below.
    CxBuffer view = span.View(in);
    // The first number in the chunk is passed over to reach the name that follows it.
    ChunkReadInt32(view);
    CxString stored;
    view.ReadString(stored);
    // Each candidate is built only to compare its name with the stored one; the one that matches
    // reads the chunk and is handed to the caller, the others are destroyed at the end of their
    // turn. A match that fails to read gives null, the same as an unknown name.
    for (auto make : {CreateExpressionController, CreateAudioGainController}) {
        std::unique_ptr<GeneratorDescriptor> controller = make();
        if (controller != nullptr && controller->name == stored)
            return controller->ReadChunk(in) == kCxOk ? std::move(controller) : nullptr;
    }
    return nullptr;
}

// The instrument record a stored path and name stand for; null without a library.
Instrument* StoredInstrument(const CxString& path, const CxString& instrumentName) {
    if (gInstrumentDB == nullptr)
        return nullptr;
    const std::string full = path.Text();
    const size_t cut = full.rfind('\\');
    const std::string group = cut == std::string::npos ? full : full.substr(0, cut);
    if (Instrument* found = gInstrumentDB->FindInstrument(group.c_str(), instrumentName.Text()))
        return found;
    // The track's instrument name can differ from the record's own name, so the last part of the
    // path gets a second try. A path without a backslash has no such part and goes straight to the
    // default instrument.
    if (cut != std::string::npos) {
        if (Instrument* found = gInstrumentDB->FindInstrument(group.c_str(), full.substr(cut + 1).c_str()))
            return found;
    }
    return gInstrumentDB->DefaultInstrument();
}

// Breaks self-links and links that would close a cycle, so that walks along sources always end.
void BreakSourceCycles(CxOwningList<Phrase>& phrases) {
    const int32 count = phrases.CountItems();
    for (int32 i = 0; i < count; ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        const Phrase* walk = phrase->source;
        // The step limit ends walks that run into a cycle the phrase is not part of. With A from
        // B, B from C and C from B, the walk from A circles through B and C until the limit and
        // changes nothing; B's own turn then meets B after two steps and clears its source,
        // leaving C linked to B.
        for (int32 steps = 0; walk != nullptr && steps <= count; ++steps) {
            if (walk == phrase) {
                phrase->source = nullptr;
                break;
            }
            walk = walk->source;
        }
    }
}

} // namespace

// Appends the whole track as one chunk. ReadChunk takes the values in exactly this order, so a
// field that is added, dropped or moved here needs the same change there, together with a version
// test for files written before it.
int32 Track::WriteChunk(CxBuffer& buffer) {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kChunkVersion);
    buffer.WriteInt32(id);
    buffer.WriteInt32(int32(midiChannel));
    buffer.WriteString(midiPortName.Text());
    buffer.WriteInt32(height);
    // The top byte, where the color would hold its alpha, carries the note coloring instead: color
    // 0xFF336699 with coloring 12 is stored as 0x0C336699. The reader puts the 0xFF back, and only
    // colorings from 0 to 255 survive.
    buffer.WriteInt32(int32((color & 0xFFFFFFu) | (uint32(noteColoring & 0xFF) << 24)));
    uint32 flags =
        (muted != 0 ? kMuted : 0) | (lanesShown != 0 ? kLanesShown : 0) | (midiInput != 0 ? kMidiInput : 0) |
        (noteView != 0 ? kNoteView : 0) | (channelAssigned != 0 ? kChannelAssigned : 0) |
        (hidden != 0 ? kHidden : 0) | (chordNotesShown == 0 ? kChordNotesHidden : 0) |
        (chordNotesEditable == 0 ? kChordNotesLocked : 0) | StoreOption(noteShading, kNoteShadingShift) |
        StoreOption(phraseShading, kPhraseShadingShift) | StoreOption(phraseNameDisplay, kPhraseNamesShift) |
        (noteParametersShown != 0 ? kNoteParametersShown : 0) | (cpeShown == 0 ? kCpeHidden : 0) |
        (allNoteNamesShown != 0 ? kAllNoteNamesShown : 0);
    // Whether the velocity lane is shown is kept in the lane's definition, not in a field of the
    // track, so it is fetched from there; a track without that lane stores the bit clear.
    if (velocityLane != nullptr && (velocityLane->definition.flags & ParameterDefinition::kLaneShown) != 0)
        flags |= kVelocityLaneShown;
    buffer.WriteInt32(int32(flags));
    buffer.WriteInt32(kind);
    buffer.WriteString(name.Text());

    const bool audio = instrumentKind == kAudioInstrument;
    // An audio track stores fixed texts and stops after the kind and a zero id. The reader skips
    // the controller and articulation fields for this kind, so nothing more may be written in this
    // branch.
    if (audio) {
        buffer.WriteString(kAudioPath);
        buffer.WriteString(kAudioName);
        buffer.WriteInt32(kAudioInstrument);
        buffer.WriteInt32(0);
    } else {
        CxString path = instrumentPath;
        // The path is rebuilt from the library record, so it names the place where the instrument
        // is now. Without a library or a record the path the track already holds is written back,
        // which keeps the reference for a later load.
        if (gInstrumentDB != nullptr && instrument.record != nullptr) {
            path = gInstrumentDB->RecordPath(instrument.record);
            path += "\\";
            path += instrument.record->name;
        }
        buffer.WriteString(path.Text());
        buffer.WriteString(instrument.name.Text());
        buffer.WriteInt32(instrumentKind);
        VSTiInstance* instance = instrument.GetVSTi();
        // A plug-in instance known to the engine gives its current id. Otherwise the id kept in
        // pluginInstanceId is written, so saving a track whose instance is not loaded does not
        // lose the link.
        const std::optional<int32> registered =
            instance != nullptr ? EngineLinks::Current().RegisteredInstanceId(instance) : std::nullopt;
        buffer.WriteInt32(registered.value_or(pluginInstanceId));
        buffer.WriteInt32(controllerSet);
        buffer.WriteInt32(articulationSet);
        buffer.WriteInt32(articulationIndex);
        buffer.WriteInt32(int32(articulation));
        buffer.WriteInt32(velocityLane != nullptr ? velocityLane->definition.rowHeight : 0);
        // This zero and the one after hostProgram hold places that the reader reads and drops.
        // Leaving one out would shift all that follows.
        buffer.WriteInt32(0);
        buffer.WriteInt32(hostProgram);
        buffer.WriteInt32(0);
    }
    // The reader collects one kind of chunk at a time and moves on at the first chunk with another
    // name, so phrases, variations, lanes and idea settings must stay grouped and in this order.
    for (int32 i = 0; i < phrases.CountItems(); ++i)
        phrases.ItemAt(i)->WriteChunk(buffer);
    for (int32 i = 0; i < variations.CountItems(); ++i)
        variations.ItemAt(i)->WriteChunk(buffer);
    for (int32 i = 0; i < controllerLanes.CountItems(); ++i)
        controllerLanes.ItemAt(i)->WriteChunk(buffer);
    WriteIdeaChunk(buffer);
    if (kind == kDrumTrack) {
        // The drum map is padded because the reader aligns its position before reading it. It
        // depends on the track kind, which was written earlier and is therefore known to the
        // reader by then.
        ChunkPadWrite(buffer);
        drumMap.Write(&buffer);
    }
    buffer.WriteInt32(voicingMode);
    buffer.WriteInt32(useMasterVoicing);
    buffer.WriteInt32(0);
    buffer.WriteInt32(0);
    buffer.WriteString(voicingName.Text());
    if (ownEnvelope != 0) {
        ChunkPadWrite(buffer);
        // Taken after the padding, so that it marks the first byte of the envelope's chunk.
        const int32 envelopeStart = buffer.offset;
        phraseEnvelope.WriteChunk(buffer);
        // The envelope writes itself under its own chunk name, which is replaced here so that the
        // reader can tell it from the other nested chunks. The name sits in bytes 4 to 7, after
        // the size. buffer.buffer is fetched after the envelope is written, since growing the
        // buffer may move its memory.
        std::memcpy(buffer.buffer + envelopeStart + 4, kEnvelopeChunkName, 4);
    }
    ChunkEndWrite(buffer, start);
    return 0;
}

// Replaces the track's settings and material with those of the chunk at the buffer's position. On
// success the buffer stands after the chunk; on -1 it has not been moved, but the fields read
// before the failure keep their new values.
int32 Track::ReadChunk(CxBuffer& buffer) {
    ChunkSpan span;
    if (!PeekChunk(buffer, kChunkName, span))
        return -1;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    // A layout newer than this code is refused, because its fields could not be placed.
    if (!in.ReadInt32(version) || version < 1 || version > kChunkVersion)
        return -1;

    id = ChunkReadInt32(in);
    // A channel from the file is taken only by a track without one, and only when it is a channel.
    const int32 storedChannel = ChunkReadInt32(in) & 0xFF;
    if (midiChannel == kNoChannel)
        midiChannel = storedChannel >= 1 && storedChannel <= kChannels ? uint8(storedChannel) : kNoChannel;
    // Closes the port of the earlier settings even when the file is older than version 5 and has
    // no port name to open another with.
    ReleaseMidiPort();
    midiPortName.SetTo("");
    if (version >= 5) {
        ReadLimited(in, midiPortName, kNameLimit);
        OpenMidiPortByName();
    }
    height = ChunkReadInt32(in);
    // A height outside 8 to 4095 is replaced by 64, not moved to the nearest bound, so a stored
    // 5000 becomes 64.
    if (height < kMinHeight || height > kMaxHeight)
        height = kFallbackHeight;
    const uint32 storedColor = ChunkReadUInt32(in);
    noteColoring = int32(storedColor >> 24);
    color = storedColor | 0xFF000000u;
    const uint32 flags = ChunkReadUInt32(in);
    muted = (flags & kMuted) != 0 ? 1 : 0;
    // Older files kept the coloring in two flag bits, and these override the byte just taken from
    // the color word. For flags 0x4 the case is (0x4 & 0x6) >> 1 = 2, giving coloring 139; with
    // both bits clear the byte stands.
    switch ((flags & kLegacyColoring) >> 1) {
    case 1:
        noteColoring = 13;
        break;
    case 2:
        noteColoring = 139;
        break;
    case 3:
        noteColoring = 12;
        break;
    default:
        break;
    }
    lanesShown = (flags & kLanesShown) != 0 ? 1 : 0;
    midiInput = (flags & kMidiInput) != 0 ? 1 : 0;
    noteView = (flags & kNoteView) != 0 ? 1 : 0;
    channelAssigned = (flags & kChannelAssigned) != 0 ? 1 : 0;
    hidden = (flags & kHidden) != 0 ? 1 : 0;
    if (velocityLane != nullptr) {
        if ((flags & kVelocityLaneShown) != 0)
            velocityLane->definition.flags |= ParameterDefinition::kLaneShown;
        else
            velocityLane->definition.flags &= ~ParameterDefinition::kLaneShown;
    }
    chordNotesShown = (flags & kChordNotesHidden) == 0 ? 1 : 0;
    chordNotesEditable = (flags & kChordNotesLocked) == 0 ? 1 : 0;
    noteShading = ReadOption(flags, kNoteShadingShift, 2);
    phraseShading = ReadOption(flags, kPhraseShadingShift, 1);
    phraseNameDisplay = ReadOption(flags, kPhraseNamesShift, 1);
    noteParametersShown = (flags & kNoteParametersShown) != 0 ? 1 : 0;
    cpeShown = (flags & kCpeHidden) == 0 ? 1 : 0;
    // A track already showing every note name (the preference for new tracks) keeps doing so.
    allNoteNamesShown = allNoteNamesShown != 0 || (flags & kAllNoteNamesShown) != 0 ? 1 : 0;

    kind = ChunkReadInt32(in);
    // Remembered before kind is overwritten, because the voicing fields at the end of the chunk
    // still have to be adjusted for such a track.
    const bool legacyGuitar = kind == kLegacyGuitarKind;
    if (legacyGuitar) {
        kind = kInstrumentTrack;
    } else if (kind != kInstrumentTrack && kind != kDrumTrack && kind != kAudioTrack) {
        kind = kInstrumentTrack;
    }
    in.ReadString(name);
    CxString path;
    CxString instrumentName;
    ReadLimited(in, path, kNameLimit);
    ReadLimited(in, instrumentName, kNameLimit);
    // A version 1 file has neither kind nor instance id and so counts as a MIDI instrument with id
    // 0.
    int32 storedKind = kMidiInstrument;
    int32 instanceId = 0;
    if (version >= 2) {
        storedKind = ChunkReadInt32(in);
        if (storedKind < kMidiInstrument || storedKind > kAudioInstrument)
            storedKind = kMidiInstrument;
        instanceId = ChunkReadInt32(in);
        // Fields missing from an older layout keep the values the track had before the read: a
        // version 3 file sets the controller and articulation fields but leaves the lane height
        // and hostProgram alone.
        if (storedKind != kAudioInstrument && version >= 3) {
            controllerSet = ChunkReadInt32(in);
            articulationSet = ChunkReadInt32(in);
            articulationIndex = ChunkReadInt32(in);
            articulation = ChunkReadUInt32(in);
            if (version >= 4) {
                const int32 laneHeight = ChunkReadInt32(in);
                if (velocityLane != nullptr)
                    velocityLane->definition.rowHeight = laneHeight;
                ChunkReadInt32(in);
                hostProgram = ChunkReadInt32(in);
                ChunkReadInt32(in);
            }
        }
    }
    instrumentPath = path;
    pluginInstanceId = instanceId;
    Instrument* record = StoredInstrument(path, instrumentName);
    // This branch needs both sides to agree that the instrument is a plug-in: the kind stored with
    // the track and the kind of the record found in the library. A stored plug-in that is now
    // found as some other kind goes through SetInstrument instead.
    if (record != nullptr && song != nullptr && version >= 2 && storedKind == kVstInstrument &&
        record->kind == Instrument::kVSTi) {
        // A composition's plug-in track loads no instance: once the song has read its plug-in states,
        // the roster connects the track to the instance its id names (VSTiRoster::RelinkSong).
        instrument.channel_ref = &midiChannel;
        instrument.output_port_ref = &midiPort;
        instrument.AssignWithoutPlugin(record, song, id, nullptr);
    } else if (record != nullptr) {
        SetInstrument(record, version == 1 ? -1 : int32(midiChannel));
    } else {
        // An audio track's instrument is always written as "Audio", whatever name it was read with: the
        // track's name, taken from it when empty, then reads back as it was written.
        instrument.name = storedKind == kAudioInstrument ? CxString(kAudioName) : instrumentName;
        instrument.kind = uint32(storedKind);
        instrument.channel_ref = &midiChannel;
        instrument.output_port_ref = &midiPort;
    }
    // Set after the branches above, so the track ends up with the stored kind whichever of them
    // ran.
    instrumentKind = storedKind;
    if (name.Length() == 0)
        name = instrument.name;

    phrases.MakeEmpty();
    ChunkSpan next;
    while (NextIs(in, "phrs", next)) {
        in.offset = next.start;
        auto phrase = std::make_unique<Phrase>(nullptr);
        // A phrase that cannot be read fails the whole track, whereas an unreadable variation or
        // lane further down is merely skipped.
        if (phrase->ReadChunk(in) != kCxOk)
            return -1;
        phrase->track = this;
        // Orphans are dropped here; the phrase is destroyed with its pointer, and the buffer is
        // already past it.
        if (phrase->id == Phrase::kOrphanId)
            continue;
        // Zero stands for "no id", and sourceid uses zero for "no link", so a phrase needs another
        // number before others can refer to it. Numbers come from the song's counter and are given
        // only when the track has a song.
        if (phrase->id == 0 && song != nullptr)
            phrase->id = song->nextPhraseId++;
        phrases.AddItem(phrase.release());
    }
    // The links, through the first phrase of each id as PhraseById finds it, indexed once: a track of many
    // linked phrases loads in time linear in its phrases.
    std::unordered_map<int32, Phrase*> byId;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->sourceid == 0)
            continue;
        // The index is built at the first phrase that has a link, so a track without linked
        // phrases does not pay for it. All phrases are in the list by now, which lets a phrase
        // link to one stored after it.
        if (byId.empty()) {
            for (int32 k = 0; k < phrases.CountItems(); ++k) {
                StepCounter::Step();
                // emplace leaves an existing entry alone, so when two phrases share an id the
                // earlier one stays the target.
                byId.emplace(phrases.ItemAt(k)->id, phrases.ItemAt(k));
            }
        }
        StepCounter::Step();
        const auto found = byId.find(phrase->sourceid);
        if (Phrase* source = found != byId.end() ? found->second : nullptr;
            source != nullptr && source != phrase) {
            // From here on the pointer carries the link and the id is cleared. A phrase whose
            // source is not found, or that names itself, gets no pointer and keeps its sourceid.
            phrase->source = source;
            phrase->sourceid = 0;
        }
    }
    // Must follow the linking loop, since a cycle can be seen only once all the pointers are set.
    BreakSourceCycles(phrases);

    variations.MakeEmpty();
    while (NextIs(in, "ctrl", next)) {
        in.offset = next.start;
        // A variation the program does not know is passed over.
        if (std::unique_ptr<GeneratorDescriptor> variation = VariationFromChunk(in))
            variations.AddItem(variation.release());
        else
            in.offset = next.Next();
    }
    controllerLanes.MakeEmpty();
    while (NextIs(in, "mctr", next)) {
        in.offset = next.start;
        auto lane = std::make_unique<MidiControllerLane>();
        if (lane->ReadChunk(in) == kCxOk) {
            // The controller set's name for the controller, which the controller menu looks lanes up by
            // (the set numbers a channel message, as pitch bend, 255).
            const int32 number = lane->controllerNumber == MidiControllerLane::kNotAController
                                     ? kChannelMessageNumber
                                     : lane->controllerNumber;
            if (gArticulationDB != nullptr && controllerSet != 0)
                gArticulationDB->FindControllerName(uint32(controllerSet), number, lane->status,
                                                    &lane->definition.label);
            controllerLanes.AddItem(lane.release());
        } else
            in.offset = next.Next();
    }
    // The idea chunk is optional. If ReadIdeaChunk refuses it, the track still loads and reading
    // goes on behind the chunk.
    if (version >= 6 && NextIs(in, kIdeaChunkName, next)) {
        in.offset = next.start;
        if (ReadIdeaChunk(in) != 0)
            in.offset = next.Next();
    }
    if (version >= 7 && kind == kDrumTrack) {
        // The drum map is not found by name: it is expected right at the next aligned position, so
        // everything before it must have been read or skipped exactly.
        AlignRead(in);
        drumMap.Read(&in);
    }
    if (version >= 8) {
        voicingMode = ChunkReadInt32(in);
        useMasterVoicing = ChunkReadInt32(in);
        ChunkReadInt32(in);
        ChunkReadInt32(in);
        ReadLimited(in, voicingName, kNameLimit);
    }
    // The old guitar track plays acoustic guitar voicings of its own.
    if (legacyGuitar) {
        voicingMode = 1;
        useMasterVoicing = 0;
    }
    // Cleared first, so a track without an envelope chunk is marked as having none of its own. An
    // unreadable envelope is skipped and leaves the mark clear; if several can be read, the last
    // one stays.
    ownEnvelope = 0;
    while (NextIs(in, kEnvelopeChunkName, next)) {
        in.offset = next.start;
        if (phraseEnvelope.ReadChunk(in) != kCxOk) {
            in.offset = next.Next();
            continue;
        }
        if (phraseEnvelope.parameterCount > 0)
            phraseEnvelope.definitions[0].flags = 0;
        ownEnvelope = 1;
    }

    // Phrases were added in file order, which need not be the order the track keeps, so the list
    // is marked for sorting before it is validated.
    needsSort = 1;
    ValidatePhrases();
    InvalidateAll(true);
    // A track saved taking live input takes it again, on the instrument it was read with.
    if (midiInput != 0)
        SetMidiInputEnabled(true);
    // Moves by the chunk's own size, so bytes left unread inside the chunk do not disturb whatever
    // follows it.
    buffer.offset = span.Next();
    return 0;
}

// Opens the output named in midiPortName after giving up the present one. If it cannot be opened,
// midiPort stays -1 and the name is kept, so it is still there to be saved.
void Track::OpenMidiPortByName() {
    ReleaseMidiPort();
    const std::optional<int32> port = EngineLinks::Current().OpenMidiOutput(midiPortName.Text());
    if (!port)
        return;
    midiPort = *port;
    // Only a port number from 0 up counts as opened by this track; a negative one is kept but will
    // not be closed later.
    ownsMidiPort = midiPort >= 0 ? 1 : 0;
}

// Closes the port only if this track opened it; a port set from elsewhere is just forgotten.
// Calling it twice is harmless, because the first call clears ownsMidiPort.
void Track::ReleaseMidiPort() {
    if (ownsMidiPort != 0)
        EngineLinks::Current().CloseMidiOutput(midiPort);
    ownsMidiPort = 0;
    midiPort = -1;
}

// Writes the generator settings first, then three counts, then the items in the order of the
// counts. keptRowHeight is not stored, so reading a chunk leaves it as it is.
int32 Track::WriteIdeaChunk(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kIdeaChunkName, nullptr, 0);
    buffer.WriteInt32(kIdeaVersion);
    buffer.WriteInt32(idea.generationEnabled);
    buffer.WriteInt32(idea.rowHeight);
    buffer.WriteInt32(idea.phrasesToUse);
    buffer.WriteInt32(idea.arrangement);
    buffer.WriteInt32(idea.rhythmPatternsToUse);
    buffer.WriteInt32(idea.variationsToUse);
    buffer.WriteFloat(idea.variationsPerPhrase);
    buffer.WriteInt32(idea.magnet);
    // The empty texts and zeros in this chunk hold places that ReadIdeaChunk reads and drops; they
    // must keep their number and type.
    buffer.WriteString("");
    buffer.WriteInt32(0);
    buffer.WriteInt32(idea.lockToScale);
    for (int32 i = 0; i < 3; ++i)
        buffer.WriteInt32(0);
    buffer.WriteInt32(idea.harmonizationAlgorithm);
    buffer.WriteString(idea.ruleSetName.Text());
    // The order of this array is the stored order, and it must match the single reads that follow
    // ruleSetName in ReadIdeaChunk.
    const int32 harmony[] = {idea.chordChange,
                             idea.allowSecondaryChords,
                             idea.allowDominantSeventh,
                             idea.allowSixthAndSeventh,
                             idea.expectedness,
                             idea.startWith,
                             idea.endWith};
    for (int32 value : harmony)
        buffer.WriteInt32(value);
    for (int32 i = 0; i < 6; ++i)
        buffer.WriteInt32(0);
    buffer.WriteString("");
    buffer.WriteInt32(idea.possiblePhrases.CountItems());
    buffer.WriteInt32(idea.rhythmPatterns.CountItems());
    buffer.WriteInt32(idea.possibleVariations.CountItems());
    for (int32 i = 0; i < idea.possiblePhrases.CountItems(); ++i)
        idea.possiblePhrases.ItemAt(i)->WriteChunk(buffer);
    for (int32 i = 0; i < idea.rhythmPatterns.CountItems(); ++i)
        idea.rhythmPatterns.ItemAt(i)->WriteChunk(buffer);
    for (int32 i = 0; i < idea.possibleVariations.CountItems(); ++i)
        idea.possibleVariations.ItemAt(i)->WriteChunk(buffer);
    ChunkEndWrite(buffer, start);
    return 0;
}

// Reads the idea settings and their material. On -1 the buffer has not moved, which lets ReadChunk
// skip the chunk by its size; settings read before the failure stay in place.
int32 Track::ReadIdeaChunk(CxBuffer& buffer) {
    ChunkSpan span;
    if (!PeekChunk(buffer, kIdeaChunkName, span))
        return -1;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    // Only the one known version is taken, unlike the track chunk, which accepts a range of older
    // ones.
    if (!in.ReadInt32(version) || version != kIdeaVersion)
        return -1;
    idea.generationEnabled = ChunkReadInt32(in);
    idea.rowHeight = ChunkReadInt32(in);
    // More phrases than the arrangements cover would leave the generator without a pattern.
    idea.phrasesToUse = std::clamp(ChunkReadInt32(in), 0, TrackIdeaSettings::kMaxPhrasesToUse);
    idea.arrangement = ChunkReadInt32(in);
    idea.rhythmPatternsToUse = ChunkReadInt32(in);
    idea.variationsToUse = ChunkReadInt32(in);
    idea.variationsPerPhrase = ChunkReadFloat(in);
    idea.magnet = ChunkReadInt32(in);
    CxString reserved;
    ReadLimited(in, reserved, kIdeaReservedText);
    ChunkReadInt32(in);
    idea.lockToScale = ChunkReadInt32(in);
    for (int32 i = 0; i < 3; ++i)
        ChunkReadInt32(in);
    idea.harmonizationAlgorithm = ChunkReadInt32(in);
    in.ReadString(idea.ruleSetName);
    idea.chordChange = ChunkReadInt32(in);
    idea.allowSecondaryChords = ChunkReadInt32(in);
    idea.allowDominantSeventh = ChunkReadInt32(in);
    idea.allowSixthAndSeventh = ChunkReadInt32(in);
    idea.expectedness = ChunkReadInt32(in);
    idea.startWith = ChunkReadInt32(in);
    idea.endWith = ChunkReadInt32(in);
    for (int32 i = 0; i < 6; ++i)
        ChunkReadInt32(in);
    ReadLimited(in, reserved, kIdeaReservedText);
    // The three counts are read together before any item, as they were written. A negative count
    // simply makes its loop run zero times.
    const int32 phraseCount = ChunkReadInt32(in);
    const int32 patternCount = ChunkReadInt32(in);
    const int32 variationCount = ChunkReadInt32(in);

    // Each item read moves past its chunk, so the loops end with the chunk whatever the counts say.
    idea.possiblePhrases.MakeEmpty();
    for (int32 i = 0; i < phraseCount; ++i) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        if (phrase->ReadChunk(in) != kCxOk)
            return -1;
        phrase->track = this;
        idea.possiblePhrases.AddItem(phrase.release());
    }
    idea.rhythmPatterns.MakeEmpty();
    for (int32 i = 0; i < patternCount; ++i) {
        auto pattern = std::make_unique<PhraseDefinition>();
        if (pattern->ReadChunk(in) != kCxOk)
            return -1;
        idea.rhythmPatterns.AddItem(pattern.release());
    }
    idea.possibleVariations.MakeEmpty();
    for (int32 i = 0; i < variationCount; ++i) {
        // Only library variations are accepted here, without the fallback to track controllers
        // that VariationFromChunk offers. One that cannot be made ends the read with -1.
        std::unique_ptr<GeneratorDescriptor> variation = CreateVariationFromChunk(nullptr, in);
        if (variation == nullptr)
            return -1;
        idea.possibleVariations.AddItem(variation.release());
    }
    buffer.offset = span.Next();
    return 0;
}

// Gives the saved idea settings their starting values, along with keptRowHeight, which starts
// equal to rowHeight. The three lists are emptied too, so no earlier material remains as a choice
// for the generator.
void Track::ResetIdeaSettings() {
    idea.generationEnabled = 1;
    idea.rowHeight = 64;
    idea.keptRowHeight = 64;
    idea.phrasesToUse = 2;
    idea.arrangement = 0;
    idea.rhythmPatternsToUse = 1;
    idea.variationsToUse = 1;
    idea.variationsPerPhrase = 0.5f;
    idea.magnet = 0;
    idea.lockToScale = 0;
    idea.harmonizationAlgorithm = 0;
    idea.ruleSetName.SetTo("");
    idea.chordChange = 0;
    idea.allowSecondaryChords = 3;
    idea.allowDominantSeventh = 0;
    idea.allowSixthAndSeventh = 3;
    idea.expectedness = 0;
    idea.startWith = 1;
    idea.endWith = 128;
    idea.possiblePhrases.MakeEmpty();
    idea.rhythmPatterns.MakeEmpty();
    idea.possibleVariations.MakeEmpty();
}

// Writes the track chunk and, for a plug-in track whose state can be saved, the plug-in chunk
// after it. A track without a running instance, or whose state is not available, still makes a
// complete template, so the result is 0 in these cases too.
int32 Track::WriteTemplateChunks(CxBuffer& buffer) {
    WriteChunk(buffer);
    VSTiInstance* instance = instrument.GetVSTi();
    if (instrumentKind != kVstInstrument || instance == nullptr)
        return 0;
    const std::optional<PluginState> saved = EngineLinks::Current().SavePluginState(instance);
    if (!saved)
        return 0;
    // The contents are gathered in a buffer of their own, so that their full size is known when
    // the chunk is written in a single call below.
    CxBuffer payload;
    payload.WriteInt32(kPluginVersion);
    payload.WriteFloat(saved->gain);
    payload.WriteString(saved->fileName.Text());
    ChunkBeginWrite(payload, "stat", saved->state.data(), int32(saved->state.size()));
    ChunkBeginWrite(buffer, kPluginChunkName, payload.buffer, payload.offset);
    return 0;
}

// Reads the track and then, if an owner is given and the track is a plug-in track, the plug-in
// chunk behind it. A plug-in chunk of another version is passed over, and the track stays without
// the saved state.
int32 Track::ReadTemplateChunks(CxBuffer& buffer, Song* owner) {
    ReadChunk(buffer);
    ChunkSpan span;
    if (owner != nullptr && instrumentKind == kVstInstrument && PeekChunk(buffer, kPluginChunkName, span)) {
        CxBuffer in = span.View(buffer);
        int32 version = 0;
        if (in.ReadInt32(version) && version == kPluginVersion) {
            const float gain = ChunkReadFloat(in);
            CxString fileName;
            ReadLimited(in, fileName, kPluginNameLimit);
            // The state is a nested chunk that starts on an alignment boundary, while the file
            // name before it can end anywhere.
            AlignRead(in);
            int32 stateSize = 0;
            const int32 stateStart = in.offset;
            // The state must lie wholly inside the chunk: 8 <= its size <= the bytes left.
            const bool stateFits =
                in.ReadInt32(stateSize) && stateSize >= 8 && stateSize - 4 <= in.Remaining();
            // A plug-in is loaded only by a bare name, from the scanned plug-in folders.
            const char* text = fileName.Text();
            const bool bare = text[0] != '\0' && std::strchr(text, '/') == nullptr &&
                              std::strchr(text, '\\') == nullptr && std::strstr(text, "..") == nullptr;
            if (stateFits && bare)
                EngineLinks::Current().LoadTemplatePlugin(*this, owner, text, gain,
                                                          in.buffer + stateStart + 8, stateSize - 8);
        }
        buffer.offset = span.Next();
    }
    // The id read from the file is discarded, so the new track does not pass for the one the
    // template was saved from.
    id = -1;
    return 0;
}

// Reads a whole template file into bytes. On any failure, including a null path or a size outside
// the limits, the result is false and bytes is empty, so no partial contents reach the caller.
bool ReadTrackTemplateFile(const char* path, std::vector<uint8>& bytes) {
    bytes.clear();
    const FileHandle file = path != nullptr ? OpenRegularFile(path, O_RDONLY) : kInvalidFileHandle;
    if (file == kInvalidFileHandle)
        return false;
    // One byte past the limit tells a file that grew while it was read from one that fits.
    constexpr uint32 kChunk = 1u << 16;
    int64 got = 0;
    // The loop ends at the end of the file, at a read error or once the limit is passed, so the
    // vector holds at most the limit plus one 64 KB block.
    while (int64(bytes.size()) <= kMaxTrackTemplateFileSize) {
        const size_t at = bytes.size();
        bytes.resize(at + kChunk);
        got = FileRead(file, bytes.data() + at, kChunk);
        // Shrinks the vector to what was really read. A negative result counts as zero here and is
        // turned into a failure after the loop.
        bytes.resize(at + size_t(std::max<int64>(got, 0)));
        if (got <= 0)
            break;
    }
    FileClose(file);
    const auto size = int64(bytes.size());
    // got keeps the result of the last read: below zero, it rejects the file even if the bytes so
    // far would have been enough.
    if (got < 0 || size < kMinTrackTemplateFileSize || size > kMaxTrackTemplateFileSize) {
        bytes.clear();
        return false;
    }
    return true;
}

// Builds a new track from the contents of a template file, or returns null if they are too short
// or lack the marker. The caller owns the track returned.
Track* Track::FromTemplateBytes(const uint8* bytes, int32 size, Song* owner) {
    constexpr int32 kMarkerSize = 4;
    constexpr int32 kHeaderSize = 8;
    // The least that can hold a template is 12 bytes: the 4-byte marker and the 8-byte header of
    // the track chunk.
    if (bytes == nullptr || size < kMarkerSize + kHeaderSize)
        return nullptr;
    if (std::memcmp(bytes, "QVBN", kMarkerSize) != 0 && std::memcmp(bytes, "NBVQ", kMarkerSize) != 0)
        return nullptr;
    // The buffer begins behind the marker, so chunk positions and their alignment are counted from
    // the track chunk and not from the start of the file.
    CxBuffer in(bytes + kMarkerSize, size - kMarkerSize);
    auto track = std::make_unique<Track>(0, nullptr, nullptr, false);
    track->ReadTemplateChunks(in, owner);
    // The song is attached only after reading. Until then the owner is known just to
    // ReadTemplateChunks, which needs it to load the plug-in.
    track->SetSong(owner);
    return track.release();
}
