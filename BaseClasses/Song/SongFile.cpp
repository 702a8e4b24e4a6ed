// The composition file: one 'VelQ' chunk holding the header fields, the generator's settings, the
// fragment tree, the tracks, the global envelope, the shared rhythms and the plug-in states.

#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Stores a composition as one chunk and rebuilds it from there. Save has Write build the image in
// memory, scrambles it and replaces the file in one step; Load undoes the scrambling and passes
// the bytes to Read, which finds the chunk and lets ReadImage fill the song. The header fields
// carry no names, so ReadImage must take them in exactly the order WriteImage puts them down, with
// later additions behind version checks. The song lock is held while the image is written or read,
// but not while plug-in states are gathered for writing. After the fragment tree is read it is
// repaired before the tracks follow.
constexpr const char* kChunkName = "VelQ";
constexpr const char* kPluginChunkName = "vsti";
constexpr const char* kStateChunkName = "stat";
constexpr int32 kPluginChunkVersion = 3;
constexpr int32 kTimeFields = 6;
constexpr int32 kBridgePreviewCount = 4;
// Bit 7 of the identifier's first byte marks a scrambled image.
constexpr int32 kScrambleMarkOffset = 4;
// The identifier's letters are ASCII and stay below 0x80, so a plain image does not have this bit
// set.
constexpr uint8 kScrambleMark = 0x80;
constexpr int32 kMinRowHeight = 1;
constexpr int32 kDefaultRowHeightRead = 160;
constexpr int32 kViewPathSize = 256;
constexpr int32 kPluginNameSize = 128;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64 kEpochDifference = 11644473600LL;
// The placeholder of a tree that came back empty.
constexpr const char* kRepairPart = "Corrupted Part";
constexpr const char* kRepairLine = "Corrupted Line";
constexpr const char* kRepairSection = "AA";
constexpr int32 kRepairLength = 1024;

// Looks ahead without moving the caller's offset, as the probe is a second buffer over the same
// bytes. Fewer than four bytes left means no chunk: with 100 bytes, offset 96 is still tried and
// 97 is not.
bool NextIs(const CxBuffer& in, const char* name) {
    if (in.offset >= in.allocated - 3)
        return false;
    CxBuffer probe(in.buffer, in.allocated);
    probe.offset = in.offset;
    ChunkSpan span;
    return PeekChunk(probe, name, span);
}

// The stored note colouring as a colouring code: codes pass, old indexes go through the table.
int32 ColoringFromFile(int32 stored) {
    // Codes and old indexes do not overlap, so one switch can tell them apart: 141 stays 141, the
    // old index 4 becomes 141, and an unknown value such as 7 becomes 12.
    switch (stored) {
    case 11:
    case 12:
    case 13:
    case 139:
    case 140:
    case 141:
        return stored;
    case 0:
        return 11;
    case 1:
        return 13;
    case 2:
        return 139;
    case 3:
        return 12;
    case 4:
        return 141;
    case 5:
        return 140;
    default:
        return 12;
    }
}

void LocalTimeFields(int32 fields[kTimeFields]) {
    // The clock counts microseconds from 1601, so they are cut to seconds and then moved to the
    // 1970 epoch that localtime_r expects.
    const int64 seconds = CxClock::Current().SystemTime() / 1000000 - kEpochDifference;
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) {
        // A time that cannot be converted is written as six zeros, which keeps the layout of the
        // file.
        std::memset(fields, 0, sizeof(int32) * kTimeFields);
        return;
    }
    // The library counts years from 1900 and months from 0, the file holds the calendar values.
    fields[0] = local.tm_year + 1900;
    fields[1] = local.tm_mon + 1;
    fields[2] = local.tm_mday;
    fields[3] = local.tm_hour;
    fields[4] = local.tm_min;
    fields[5] = local.tm_sec;
}

// A plug-in file name from a file is used only as a bare name: it must not reach outside the scanned
// plug-in folders.
std::unique_ptr<GeneratorDescriptor> SharedRhythmForChunk(const CxBuffer& in) {
    // The generator's name follows the chunk's version word.
    ChunkSpan span;
    if (!PeekChunk(in, "ctrl", span))
        return nullptr;
    // Reads through a view, so the chunk is still unread for the descriptor that is created here.
    CxBuffer view = span.View(in);
    ChunkReadInt32(view);
    CxString stored;
    view.ReadString(stored);
    // This generator is defined in place, the others are created by name. An unknown name may give
    // null, which the caller has to expect.
    if (std::strcmp(stored.Text(), kManualEditingName) == 0) {
        auto descriptor = std::make_unique<GeneratorDescriptor>();
        DefineManualEditingGenerator(*descriptor);
        return descriptor;
    }
    return CreateRhythmGenerator(stored.Text());
}

} // namespace

int32 Song::Write(CxBuffer& buffer) {
    int32 start = 0;
    bool pluginStates = true;
    {
        CxAutoLock guard(mLock);
        if (!guard.IsLocked())
            return -1;
        // Done before anything is written, so that the stored tracks already carry their final
        // ids.
        EnsureUniqueTrackIds();
        start = WriteImage(buffer);
        // Taken and set again under the lock: the bridge's thread writes the song too.
        pluginStates = writePluginStates != 0;
        // The flag holds for one write only: clearing it skips the plug-in states once, and the
        // next write has them again.
        writePluginStates = 1;
    }
    // The states come from the plug-in thread, which may need the song: gathered without the lock.
    if (gVSTBridgeMode.load() == 0 && pluginStates)
        WritePluginStates(buffer);
    // Closed last, so that the composition's chunk also encloses the plug-in states added after
    // the lock was released.
    ChunkEndWrite(buffer, start);
    return 0;
}

// Leaves the chunk open and returns its start, which the caller needs to close it. The caller must
// hold the song lock.
int32 Song::WriteImage(CxBuffer& buffer) {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kFileVersion);
    buffer.WriteString(name.Text());
    buffer.WriteString(composer.Text());
    int32 time[kTimeFields];
    // The time of writing; ReadImage steps over these fields.
    LocalTimeFields(time);
    for (int32 field : time)
        buffer.WriteInt32(field);
    buffer.WriteInt32(nextTrackId);
    // The order of this array is the file's order. A new value cannot simply be put in here, as
    // older files would then be read shifted.
    const int32 settings[] = {noteShading,  chordNotes,     phraseShading,          phraseNames,
                              noteColoring, groupOverwrite, untransposedParameters, exportState,
                              rowHeight};
    for (int32 value : settings)
        buffer.WriteInt32(value);
    // Three switches share one word: loop and view state on, range playback off, gives 1 + 4 = 5.
    buffer.WriteInt32((loopOn != 0 ? 1 : 0) | (rangePlayback != 0 ? 2 : 0) | (restoreViewState != 0 ? 4 : 0));
    const int32 view[] = {rangeStart,          rangeEnd,     playhead, primaryTimeFormat,
                          secondaryTimeFormat, speedSetting, countIn};
    for (int32 value : view)
        buffer.WriteInt32(value);
    buffer.WriteFloat(zoom);
    buffer.WriteFloat(scrollX);
    buffer.WriteFloat(scrollY);
    for (float value : dataRect)
        buffer.WriteFloat(value);
    // A placeholder word that the reader discards; leaving it out would shift the fields behind
    // it.
    buffer.WriteInt32(0);
    buffer.WriteString(activeViewPath);
    WriteGenerationChunk(buffer);

    const bool bridge = gVSTBridgeMode.load() != 0;
    if (bridge) {
        // The reader only checks that this is not zero and then takes its own fixed number of
        // slots, so the number does not control how much follows.
        buffer.WriteInt32(kBridgePreviewCount);
        for (int32 i = 0; i < kPreviewSlots; ++i) {
            buffer.WriteString(previewGroup[i].Text());
            buffer.WriteString(previewName[i].Text());
        }
        for (int32 value : previewValue)
            buffer.WriteInt32(value);
    } else {
        buffer.WriteInt32(0);
    }

    root->Write(buffer);
    WriteTracks(buffer);
    // The envelope and the shared rhythms are read back from chunks of the same name and differ
    // only by position, so the envelope must come first.
    globalEnvelope.WriteChunk(buffer);
    for (int32 i = 0; i < sharedRhythms.CountItems(); ++i)
        sharedRhythms.ItemAt(i)->WriteChunk(buffer);
    return start;
}

void Song::WritePluginStates(CxBuffer& buffer) {
    // Each state becomes a chunk of its own with a nested state chunk. The payload is built
    // separately first, so its full size is known when the outer chunk is written.
    std::vector<PluginState> states = EngineLinks::Current().SaveSongPluginStates(this);
    // The states of plug-ins not loaded go back as they were read, unless a loaded one took the number.
    for (const PluginState& kept : heldBackPlugins)
        if (std::none_of(states.begin(), states.end(),
                         [&](const PluginState& live) { return live.number == kept.number; }))
            states.push_back(kept);
    for (const PluginState& saved : states) {
        CxBuffer payload;
        payload.WriteInt32(kPluginChunkVersion);
        payload.WriteInt32(saved.number);
        payload.WriteInt32(saved.boundTrack);
        payload.WriteString(saved.fileName.Text());
        payload.WriteFloat(saved.gain);
        ChunkBeginWrite(payload, kStateChunkName, saved.state.data(), int32(saved.state.size()));
        ChunkBeginWrite(buffer, kPluginChunkName, payload.buffer, payload.offset);
    }
}

// Returns -1 for a lock not obtained, a bad buffer or an unreadable image. The caller's offset
// moves only on success.
int32 Song::Read(CxBuffer& buffer) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return -1;
    if (buffer.buffer == nullptr || buffer.offset < 0 || buffer.offset >= buffer.allocated)
        return -1;
    const int32 imageStart = buffer.offset;
    const int32 imageLength = buffer.allocated - imageStart;
    // A scrambled image is restored in a copy of its own: the caller's bytes are never written.
    std::vector<uint8> plain;
    CxBuffer image(buffer.buffer + imageStart, imageLength);
    if (imageLength > kScrambleMarkOffset && (image.buffer[kScrambleMarkOffset] & kScrambleMark) != 0) {
        // The copy is declared outside this block because the image, and the views made from it,
        // point into its bytes until the call ends.
        plain.assign(image.buffer, image.buffer + imageLength);
        ScrambleBuffer(plain.data(), uint32(plain.size()));
        image = CxBuffer(plain.data(), imageLength);
    }
    ChunkSpan span;
    // Checked before anything is cleared, so a buffer without a composition leaves the current
    // song as it is.
    if (!PeekChunk(image, kChunkName, span))
        return -1;
    readRepaired = false;
    // The counter runs on across reads, so only its difference tells whether a value of this image
    // had to be clamped.
    const int32 clampedBefore = ChunkClampCount();
    // The audio clips that fail to load from here on are this composition's to report.
    PhraseDefinition::ClearLoadErrorText();

    name.SetTo("");
    composer.SetTo("");
    tracks.MakeEmpty();
    // The remembered fragment is dropped because the tree it belongs to is about to be replaced.
    lastFragment = nullptr;
    detachedFragments.MakeEmpty();
    detachedTracks.MakeEmpty();

    CxBuffer in = span.View(image);
    int32 version = 0;
    // A file of a newer version is refused, since its layout is not known here.
    if (!in.ReadInt32(version) || version < 1 || version > kFileVersion)
        return -1;
    const int32 result = ReadImage(in, version);
    if (result == 0) {
        // The image starts at the caller's offset, so both are added: a start of 100 and a chunk
        // ending at 5000 give 5100.
        buffer.offset = imageStart + span.Next();
        readRepaired = ChunkClampCount() != clampedBefore;
    }
    return result;
}

// Fields a version does not have keep their present values, apart from the preview slots, which
// are also cleared for version 3. A version 2 file, for example, brings the shading and row height
// but leaves the loop and the view alone.
int32 Song::ReadImage(CxBuffer& in, int32 version) {
    in.ReadString(name);
    in.ReadString(composer);
    for (int32 i = 0; i < kTimeFields; ++i)
        ChunkReadInt32(in);
    nextTrackId = ChunkReadInt32(in);
    if (version >= 2) {
        noteShading = ChunkReadInt32(in);
        chordNotes = ChunkReadInt32(in);
        phraseShading = ChunkReadInt32(in);
        phraseNames = ChunkReadInt32(in);
        noteColoring = ColoringFromFile(ChunkReadInt32(in));
        groupOverwrite = ChunkReadInt32(in);
        untransposedParameters = ChunkReadInt32(in);
        exportState = ChunkReadInt32(in);
        rowHeight = ChunkReadInt32(in);
        // A row height of zero or less could not be shown, so 160 takes its place.
        if (rowHeight < kMinRowHeight)
            rowHeight = kDefaultRowHeightRead;
    }
    if (version >= 3) {
        const int32 flags = ChunkReadInt32(in);
        loopOn = (flags & 1) != 0 ? 1 : 0;
        rangePlayback = (flags & 2) != 0 ? 1 : 0;
        restoreViewState = (flags & 4) != 0 ? 1 : 0;
        rangeStart = ChunkReadInt32(in);
        rangeEnd = ChunkReadInt32(in);
        playhead = ChunkReadInt32(in);
        primaryTimeFormat = ChunkReadInt32(in);
        secondaryTimeFormat = ChunkReadInt32(in);
        speedSetting = ChunkReadInt32(in);
        countIn = ChunkReadInt32(in);
        zoom = ChunkReadFloat(in);
        scrollX = ChunkReadFloat(in);
        scrollY = ChunkReadFloat(in);
        for (float& value : dataRect)
            value = ChunkReadFloat(in);
        ChunkReadInt32(in);
    }
    if (version >= 6) {
        CxString path;
        in.ReadString(path);
        SongFragment::CopyName(activeViewPath, kViewPathSize, path.Text());
        // Chunks start at aligned offsets while a string can end anywhere. The cap keeps the
        // offset inside the buffer when the data ends here.
        in.offset = int32(std::min<int64>(ChunkAlign(in.offset), in.allocated));
        // The settings chunk is optional; without it the generator keeps its present settings.
        if (NextIs(in, "sngi"))
            ReadGenerationSettings(in);
    }
    if (version >= 4) {
        const int32 count = ChunkReadInt32(in);
        // Emptied even when the file brings no previews, so that none of an earlier song remain.
        for (int32 i = 0; i < kPreviewSlots; ++i) {
            previewGroup[i].SetTo("");
            previewName[i].SetTo("");
            previewValue[i] = 0;
        }
        if (count != 0 && in.Remaining() > 0) {
            for (int32 i = 0; i < kPreviewSlots; ++i) {
                in.ReadString(previewGroup[i]);
                in.ReadString(previewName[i]);
            }
            for (int32& value : previewValue)
                value = ChunkReadInt32(in);
        }
    } else if (version == 3) {
        for (int32 i = 0; i < kPreviewSlots; ++i) {
            previewGroup[i].SetTo("");
            previewName[i].SetTo("");
            previewValue[i] = 0;
        }
    }

    // The tree is repaired on failure too, so the song is left with a usable root even though the
    // read reports -1.
    if (root->Read(in) != 0) {
        RepairTree();
        return -1;
    }
    RepairTree();

    if (ReadTracks(in) != 0)
        return -1;

    if (NextIs(in, "ctrl")) {
        ChunkSpan span;
        // The end of the chunk is noted first, because a failed read may stop anywhere inside it.
        // Skipping to that end lets the rest of the song load.
        PeekChunk(in, span);
        if (globalEnvelope.ReadChunk(in) != kCxOk)
            in.offset = span.Next();
        if (globalEnvelope.parameterCount > 0)
            globalEnvelope.definitions[0].flags = 0;
    }
    if (version >= 5) {
        sharedRhythms.MakeEmpty();
        // A rhythm that is unknown or unreadable is skipped alone and the following ones still
        // load. On success the list takes the descriptor over, otherwise it is freed at the end of
        // the pass.
        while (NextIs(in, "ctrl")) {
            ChunkSpan span;
            PeekChunk(in, span);
            std::unique_ptr<GeneratorDescriptor> rhythm = SharedRhythmForChunk(in);
            if (rhythm != nullptr && rhythm->ReadChunk(in) == kCxOk)
                sharedRhythms.AddItem(rhythm.release());
            else
                in.offset = span.Next();
        }
    }
    // In bridge mode the plug-in chunks are left unread; moving past the whole composition is up
    // to Read.
    if (gVSTBridgeMode.load() == 0) {
        if (ReadPluginStates(in) != 0)
            return -1;
        EnsureUniqueTrackIds();
    }
    return 0;
}

void Song::RepairTree() {
    root->song = this;
    // A root read under a reference's name holds nothing of its own (the reader takes a reference as its
    // names only) and would drop even the placeholder below: it becomes the composition's root again.
    if (root->IsReference())
        root->SetName(kRootName);
    // Sets up the links of the tree just read before the structure update uses them.
    root->PrepareTree(nullptr, this, SongFragment::kRootLevel);
    structureDirty = 1;
    layoutDirty = 1;
    lastFragment = nullptr;
    UpdateStructure();
    // An empty tree gets one part with one line and one section of 1024, so that tick lookups have
    // something to find.
    if (root->CountChildren() == 0) {
        auto* part = new SongFragment();
        part->SetName(kRepairPart);
        auto* line = new SongFragment();
        line->SetName(kRepairLine);
        auto* section = new SongFragment();
        section->SetName(kRepairSection);
        section->length = kRepairLength;
        // Without a chord library the section keeps the chord it was created with.
        if (ChordLibrary* library = ChordLibrary::Current(); library != nullptr)
            library->GetChord("Major", section->chord);
        section->chord.SetRoot(0);
        line->AddChild(section);
        part->AddChild(line);
        root->AddChild(part);
        // Repeated because the three new fragments were not there when the tree was prepared
        // above.
        root->PrepareTree(nullptr, this, SongFragment::kRootLevel);
        InvalidateAll();
        InvalidateFragmentLayout();
        UpdateStructure();
    }
    RefreshChangeMarks();
}

void Song::WriteTracks(CxBuffer& buffer) {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        // The preview track is not part of the composition and is left out of the file.
        if (track->GetId() != Track::kPreviewTrackId)
            track->WriteChunk(buffer);
    }
}

int32 Song::ReadTracks(CxBuffer& in) {
    InvalidateAll();
    while (NextIs(in, "trak")) {
        // Held by a smart pointer until it is complete: a failed read frees this track, while
        // those already added stay in the song.
        auto track = std::make_unique<Track>(-1, nullptr, this, false);
        if (track->ReadChunk(in) != 0)
            return -1;
        AddTrack(track.release());
    }
    // Links to phrases of other tracks: the first phrase with the stored id, over the tracks in order (as
    // FindPhraseById finds it), indexed once when the first such link is met.
    std::unordered_map<int32, Phrase*> byId;
    auto indexPhrases = [&] {
        for (int32 t = 0; t < tracks.CountItems(); ++t) {
            const Track* track = tracks.ItemAt(t);
            for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
                StepCounter::Step();
                // Adding does not replace an existing entry, so if tracks 0 and 2 both have a
                // phrase with id 7, the one in track 0 is found.
                byId.emplace(track->TrackPhraseAt(p)->id, track->TrackPhraseAt(p));
            }
        }
    };
    // Links are resolved only after all tracks are loaded, since a phrase may refer to a track
    // stored behind its own.
    for (int32 t = 0; t < tracks.CountItems(); ++t) {
        Track* track = tracks.ItemAt(t);
        bool linked = false;
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            if (phrase->sourceid == 0)
                continue;
            // Built at the first link and again after the index has been emptied below.
            if (byId.empty())
                indexPhrases();
            StepCounter::Step();
            const auto found = byId.find(phrase->sourceid);
            Phrase* source = found != byId.end() ? found->second : nullptr;
            // The id has done its work once looked up. If nothing was found, the phrase ends up
            // without a source.
            phrase->sourceid = 0;
            // A link that would lead back to the phrase is refused, so walks along sources end.
            bool cycle = false;
            // If A already has B as its source and B now names A, the walk goes from A to B, meets
            // the phrase itself and leaves B without a source. A phrase naming itself is caught at
            // the first step.
            for (const Phrase* walk = source; walk != nullptr && !cycle; walk = walk->source) {
                StepCounter::Step();
                cycle = walk == phrase;
            }
            phrase->source = cycle ? nullptr : source;
            linked = linked || phrase->source != nullptr;
        }
        // A phrase that has just become a ghost sorts behind the others of its tick, as it did when written.
        if (linked) {
            // Sorting waits until the track's phrases are all linked, as it would shift the
            // indexes the loop runs over.
            const int32 before = track->TrackPhraseCount();
            track->SetNeedsSort(true, true);
            // The check may remove phrases (a damaged file's); the index must not keep them.
            if (track->TrackPhraseCount() != before)
                byId.clear();
        }
    }
    return 0;
}

int32 Song::Load(const char* filePath) {
    // Cleared first, so that after a failed stat or load a later Save without a name cannot write
    // over the previous file. A null path just clears it and counts as success.
    path.SetTo("");
    if (filePath == nullptr)
        return 0;
    struct stat info {};
    // Type and size are checked before loading, so a folder, a device or an oversized file is
    // never read into memory.
    if (::stat(NativePath(filePath).c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        int64(info.st_size) > kMaxFileSize)
        return -1;
    CxBuffer file;
    if (file.LoadFromFile(filePath) != kCxOk)
        return -1;
    path.SetTo(filePath);
    // The block is this call's own: unscrambled in place, so that the reader needs no copy of it.
    if (file.buffer != nullptr && file.allocated > kScrambleMarkOffset &&
        (file.buffer[kScrambleMarkOffset] & kScrambleMark) != 0)
        ScrambleBuffer(file.buffer, uint32(file.allocated));
    // The mark is gone after unscrambling, so Read takes the image as plain and makes no second
    // copy.
    return Read(file) == 0 ? 0 : -1;
}

int32 Song::Save(const char* filePath) {
    const char* target = filePath != nullptr ? filePath : path.Text();
    if (target == nullptr || target[0] == '\0') {
        // The error number gives the caller the reason: no file name here, EBUSY below when the
        // song could not be written to memory.
        errno = ENOENT;
        return -1;
    }
    // Copied because the target may point into the song's own path, whose text could change before
    // the file is written.
    const std::string destination = target;
    UpdateStructure();
    CxBuffer image;
    if (Write(image) != 0 || image.offset <= 0) {
        errno = EBUSY;
        return -1;
    }
    // Only the bytes up to the offset belong to the image; the block behind it may be larger.
    ScrambleBuffer(image.buffer, uint32(image.offset));
    // A short write counts as a failure as well, not only an error result.
    return WriteFileAtomically(destination.c_str(), image.buffer, size_t(image.offset)) == int64(image.offset)
               ? 0
               : -1;
}

int32 Song::ReadPluginStates(CxBuffer& in) {
    EngineLinks& engines = EngineLinks::Current();
    bool anyRead = false;
    // States kept from an earlier song must not be written into this one.
    heldBackPlugins.clear();
    while (NextIs(in, kPluginChunkName)) {
        ChunkSpan span;
        PeekChunk(in, span);
        CxBuffer payload = span.View(in);
        int32 chunkVersion = 0;
        // Another chunk version ends the whole read with -1, as its fields could not be told
        // apart.
        if (!payload.ReadInt32(chunkVersion) || chunkVersion != kPluginChunkVersion)
            return -1;
        const int32 number = ChunkReadInt32(payload);
        const int32 boundTrack = ChunkReadInt32(payload);
        CxString stored;
        payload.ReadString(stored);
        char fileName[kPluginNameSize];
        SongFragment::CopyName(fileName, kPluginNameSize, stored.Text());
        const float gain = ChunkReadFloat(payload);
        // The state must lie wholly inside the 'vsti' chunk: 8 <= its size <= the bytes left.
        payload.offset = int32(std::min<int64>(ChunkAlign(payload.offset), payload.allocated));
        int32 stateSize = 0;
        if (!payload.ReadInt32(stateSize) || stateSize < 8 || stateSize - 4 > payload.Remaining())
            return -1;
        const uint8* state = payload.buffer + payload.offset + 4;
        // The stored size includes the 8 bytes of size and identifier: 108 means 100 bytes of
        // state, and after the size word 104 bytes must still be there.
        const int32 stateLength = stateSize - 8;
        // Moves on by the outer chunk's end, so extra bytes behind the state do not disturb the
        // next one.
        in.offset = span.Next();
        anyRead = true;
        // Held-back plug-ins are not restored but kept with a copy of their state, since the
        // pointer leads into the file's buffer. WritePluginStates puts them back into the next
        // file.
        if (pluginsHeldBack) {
            PluginState kept;
            kept.number = number;
            kept.boundTrack = boundTrack;
            kept.fileName = fileName;
            kept.gain = gain;
            kept.state.assign(state, state + stateLength);
            heldBackPlugins.push_back(std::move(kept));
        } else {
            engines.RestoreSongPluginState(this, number, fileName, gain, state, stateLength);
        }
    }
    // Called even when no state was found, with anyRead telling the engines which case it is.
    if (!pluginsHeldBack)
        engines.FinishSongPluginStates(this, anyRead);
    return 0;
}
