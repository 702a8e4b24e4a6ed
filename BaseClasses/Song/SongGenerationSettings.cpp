// The song generator's settings and their 'sngi' chunk.

#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <memory>

namespace {

constexpr const char* kChunkName = "sngi";
// Writer and reader share this count; if they differed, all that follows these words would be read
// from the wrong place.
constexpr int32 kReservedWords = 3;

// The cast keeps all 32 bits, and the reader gets them back unsigned.
void WriteWord(CxBuffer& buffer, uint32 value) {
    buffer.WriteInt32(int32(value));
}

} // namespace

// The fields carry no tags, so their order is the format and ReadGenerationSettings must follow it
// exactly. A change of layout needs a new kGenerationVersion, by which the reader turns down other
// layouts.
int32 Song::WriteGenerationChunk(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kGenerationVersion);
    buffer.WriteInt32(workflow);
    buffer.WriteInt32(melodyTrackId);
    buffer.WriteInt32(generateBars);
    buffer.WriteInt32(generateBeatsPerBar);
    buffer.WriteInt32(addNewPart);
    buffer.WriteInt32(masterTrackIncluded);
    buffer.WriteInt32(progressionMethod);
    WriteWord(buffer, progressionOptions);
    buffer.WriteFloat(generationTempo);
    buffer.WriteString(ruleSetName);
    buffer.WriteInt32(chordCount);
    buffer.WriteFloat(diversity);
    buffer.WriteInt32(keepHarmonicRhythm);
    buffer.WriteInt32(allowReturnToPrevious);
    WriteWord(buffer, markerA);
    WriteWord(buffer, markerB);
    buffer.WriteInt32(repeatLineCount);
    for (int32 i = 0; i < kReservedWords; ++i)
        buffer.WriteInt32(0);
    generationScale.WriteChunk(buffer);
    buffer.WriteInt32(progressionList.CountItems());
    for (int32 i = 0; i < progressionList.CountItems(); ++i)
        progressionList.ItemAt(i)->WriteChunk(buffer);
    ChunkEndWrite(buffer, start);
    return 0;
}

// Returns -1 and leaves the settings alone if the next chunk has another name or the version
// differs; in the second case the buffer still moves past the chunk.
int32 Song::ReadGenerationSettings(CxBuffer& buffer) {
    ChunkSpan span;
    if (!PeekChunk(buffer, kChunkName, span))
        return -1;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    if (!in.ReadInt32(version) || version != kGenerationVersion) {
        buffer.offset = span.Next();
        return -1;
    }
    workflow = ChunkReadInt32(in);
    melodyTrackId = ChunkReadInt32(in);
    generateBars = ChunkReadInt32(in);
    generateBeatsPerBar = ChunkReadInt32(in);
    addNewPart = ChunkReadInt32(in);
    masterTrackIncluded = ChunkReadInt32(in);
    progressionMethod = ChunkReadInt32(in);
    progressionOptions = ChunkReadUInt32(in);
    generationTempo = ChunkReadFloat(in);
    CxString text;
    in.ReadString(text);
    SongFragment::CopyName(ruleSetName, sizeof(ruleSetName), text.Text());
    chordCount = ChunkReadInt32(in);
    diversity = ChunkReadFloat(in);
    keepHarmonicRhythm = ChunkReadInt32(in);
    allowReturnToPrevious = ChunkReadInt32(in);
    markerA = ChunkReadUInt32(in);
    markerB = ChunkReadUInt32(in);
    repeatLineCount = ChunkReadInt32(in);
    for (int32 i = 0; i < kReservedWords; ++i)
        ChunkReadInt32(in);
    ChunkSpan scaleSpan;
    // The check for a scale runs on a second buffer at the same offset, so that in doesn't move.
    // Without a scale chunk the present scale is kept, and a failed read jumps to the chunk's end,
    // where the count is.
    CxBuffer probe(in.buffer, in.allocated);
    probe.offset = in.offset;
    if (PeekChunk(probe, "scal", scaleSpan)) {
        if (generationScale.ReadChunk(in) != 0)
            in.offset = scaleSpan.Next();
    }
    const int32 count = ChunkReadInt32(in);
    progressionList.MakeEmpty();
    // Each progression read moves past its chunk, so the loop ends with the chunk whatever the count.
    for (int32 i = 0; i < count; ++i) {
        auto progression = std::make_unique<ChordProgression>();
        // A progression that can't be read ends the loop; those before it are kept and the result
        // is still 0.
        if (progression->ReadChunk(in) != kCxOk)
            break;
        progressionList.AddItem(progression.release());
    }
    // Moves on by the chunk's own size, however much of it was read.
    buffer.offset = span.Next();
    return 0;
}
