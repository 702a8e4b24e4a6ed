// The 'phrs' and 'hist' chunks of Phrase.

#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseLimits.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>

namespace {

constexpr const char* kChunkName = "phrs";
constexpr const char* kHistoryChunkName = "hist";
// Past a version 6 chunk's field 24 stand ten words no reader needs.
constexpr int32 kVersion6SkippedWords = 10;

// Looks through a separate probe, so the offset of in stays put even when the chunk is there, and
// the caller must move it. Fewer than four bytes left count as no chunk. On success span tells the
// caller where to resume if the chunk's own reader fails.
bool NextIs(const CxBuffer& in, const char* name, ChunkSpan& span) {
    CxBuffer probe(in.buffer, in.allocated);
    probe.offset = int32(ChunkAlign(in.offset));
    return in.offset < in.allocated - 3 && PeekChunk(probe, name, span);
}

} // namespace

int32 Phrase::WriteChunk(CxBuffer& buffer) const {
    // Resized to its own length is not resized: the reader makes it 0, and so does the writer, so an image
    // read back writes the same bytes.
    const int32 storedResizedLength = resizedlength == length ? 0 : resizedlength;
    const int32 chunkStart = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    // The order is the format: ReadChunk takes these 28 words one by one. The zeros hold places
    // that the reader reads and discards, so dropping one would shift everything behind it. The
    // source is stored as its id, so the ids must be set before any phrase is written, and a
    // source needs an id other than 0, which stands for no source.
    const int32 fields[] = {kChunkVersion,
                            start,
                            length,
                            storedResizedLength,
                            resizemode,
                            transpose,
                            transposemode,
                            id,
                            source != nullptr ? source->id : 0,
                            sourcedetached ? 1 : 0,
                            controllerset,
                            articulationset,
                            int32(artihash),
                            int32(articulation),
                            conversionmode,
                            magnet,
                            magnetsavedtranspose,
                            muted,
                            maskbeginning,
                            timeoffset,
                            locktoscale,
                            inhibitvariations,
                            0,
                            0,
                            voicingkind,
                            voicingsource,
                            0,
                            0};
    // The words as WriteInt32 stores them, in one append: a long composition writes thousands of phrases.
    buffer.WriteBytes(fields, int32(sizeof(fields)));
    buffer.WriteString(voicingname.Text());
    buffer.WriteInt32(usechord);
    buffer.WriteInt32(usescale);
    chord.WriteChunk(buffer);
    scale.WriteChunk(buffer);
    // A ghost stores no notes; on reading, the missing definitions together with a nonzero source
    // id mark it as one. The order of the two chunks matters, since both are named 'pdef' and the
    // reader tells them apart by position.
    if (source == nullptr) {
        definition.WriteChunk(buffer);
        flattened.WriteChunk(buffer);
    }
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        if (const GeneratorDescriptor* variation = variations.ItemAt(i))
            variation->WriteChunk(buffer);
    }
    WriteHistoryChunk(buffer);
    ChunkEndWrite(buffer, chunkStart);
    return kCxOk;
}

// A phrase whose definition is not generated gets no history chunk at all, and that still counts
// as success. ReadChunk takes the missing chunk as an empty history.
int32 Phrase::WriteHistoryChunk(CxBuffer& buffer) const {
    if ((definition.flags & PhraseDefinition::kGenerated) == 0)
        return kCxOk;
    const int32 chunkStart = ChunkBeginWrite(buffer, kHistoryChunkName, nullptr, 0);
    buffer.WriteInt32(kHistoryChunkVersion);
    buffer.WriteInt32(history.CountItems());
    buffer.WriteInt32(historyindex);
    for (int32 i = 0; i < history.CountItems(); ++i) {
        if (const PhraseDefinition* entry = history.ItemAt(i))
            entry->WriteChunk(buffer);
    }
    ChunkEndWrite(buffer, chunkStart);
    return kCxOk;
}

// Both callers have already consumed the version word and emptied the history, since entries are
// appended here. The count is just an upper limit: reading also ends at the first place where no
// chunk stands, so an overlarge count does no more than stop early.
bool Phrase::ReadHistoryBody(CxBuffer& in) {
    const int32 count = ChunkReadInt32(in);
    historyindex = ChunkReadInt32(in);
    for (int32 i = 0; i < count; ++i) {
        in.offset = int32(ChunkAlign(in.offset));
        ChunkSpan entrySpan;
        if (!PeekChunk(in, entrySpan))
            break;
        auto entry = std::make_unique<PhraseDefinition>();
        // A damaged entry is dropped; the next one starts where the damaged one's chunk ends.
        if (entry->ReadChunk(in) == kCxOk)
            history.AddItem(entry.release());
        else
            in.offset = entrySpan.Next();
    }
    return true;
}

int32 Phrase::ReadHistoryChunk(CxBuffer& buffer) {
    ChunkNesting nesting;
    ChunkSpan span;
    if (!nesting.Allowed() || !PeekChunk(buffer, kHistoryChunkName, span))
        return kCxError;
    CxBuffer in = span.View(buffer);
    if (ChunkReadInt32(in) != kHistoryChunkVersion)
        return kCxError;
    // Cleared only after the name and version have matched, so a refused chunk leaves the present
    // history as it was.
    history.MakeEmpty();
    historyindex = 0;
    ReadHistoryBody(in);
    buffer.offset = span.Next();
    return kCxOk;
}

// Reads every version from 1 to kChunkVersion by walking a view of the chunk in the order
// WriteChunk stores it, with branches for the words that older versions lack or have in addition.
// An error is returned before any field changes. Only sourceid is filled in for a ghost; turning
// it into a source pointer is left to the caller, as phrase_clipboard::Read does.
int32 Phrase::ReadChunk(CxBuffer& buffer) {
    ChunkNesting nesting;
    ChunkSpan span;
    if (!nesting.Allowed() || !PeekChunk(buffer, kChunkName, span))
        return kCxError;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    if (!in.ReadInt32(version) || version < 1 || version > kChunkVersion)
        return kCxError;

    // Nothing fails past the version, and a nested chunk that cannot be read leaves its part as it was:
    // the fields are read straight into this phrase, and those a version lacks keep their values.
    Phrase& read = *this;
    read.start = ChunkReadInt32(in);
    // No composition plays past its last tick, nor does a phrase.
    read.length = std::min(ChunkReadInt32(in), kLongestPhraseLength);
    read.resizedlength = std::min(ChunkReadInt32(in), kLongestPhraseLength);
    // Compared after both limits are applied: two different lengths beyond the limit are both cut
    // to it, become equal and so count as not resized.
    if (read.resizedlength == read.length)
        read.resizedlength = 0;
    read.resizemode = ChunkReadInt32(in);
    read.transpose = ChunkReadInt32(in);
    read.transposemode = ChunkReadInt32(in);

    int32 skipA = 0;
    int32 skipB = 0;
    // Versions 1 and 2 store two word counts here. The words they count stand behind the fields
    // and are jumped over further down, once the remaining fields have been read.
    if (version <= 2) {
        skipA = ChunkReadInt32(in);
        skipB = ChunkReadInt32(in);
    }
    read.id = ChunkReadInt32(in);
    read.sourceid = ChunkReadInt32(in);
    read.sourcedetached = ChunkReadInt32(in) != 0;
    if (version == 1)
        ChunkReadInt32(in);
    if (version >= 2) {
        read.controllerset = ChunkReadInt32(in);
        read.articulationset = ChunkReadInt32(in);
        read.artihash = ChunkReadUInt32(in);
        read.articulation = ChunkReadUInt32(in);
    }
    ChunkSpan next;
    // Some old chunks end their fields at 14 with the definitions right behind; nothing more is read as
    // fields then.
    const bool fieldsEnd = version >= 4 && NextIs(in, "pdef", next);
    if (version >= 4 && !fieldsEnd) {
        read.conversionmode = ChunkReadInt32(in);
        read.magnet = ChunkReadInt32(in);
        read.magnetsavedtranspose = ChunkReadInt32(in);
        read.muted = ChunkReadInt32(in);
        if (version >= 5) {
            read.maskbeginning = ChunkReadInt32(in);
            read.timeoffset = ChunkReadInt32(in);
            read.locktoscale = ChunkReadInt32(in);
            read.inhibitvariations = ChunkReadInt32(in);
            ChunkReadInt32(in);
            ChunkReadInt32(in);
        }
        // These words exist in version 6 alone; reading them for version 7 or later would swallow
        // the voicing fields or the definitions.
        if (version == 6) {
            for (int32 k = 0; k < kVersion6SkippedWords; ++k)
                ChunkReadInt32(in);
        }
        if (version >= 8) {
            read.voicingkind = ChunkReadInt32(in);
            read.voicingsource = ChunkReadInt32(in);
            ChunkReadInt32(in);
            ChunkReadInt32(in);
            in.ReadString(read.voicingname);
        }
        if (version >= 9) {
            read.usechord = ChunkReadInt32(in);
            read.usescale = ChunkReadInt32(in);
            // A chunk that is present but unreadable is stepped over, so the scale is still found
            // behind a damaged chord. An absent chunk moves nothing.
            if (NextIs(in, "chrd", next) && read.chord.ReadChunk(in) != kCxOk)
                in.offset = next.Next();
            if (NextIs(in, "scal", next) && read.scale.ReadChunk(in) != kCxOk)
                in.offset = next.Next();
        }
    }
    if (version <= 2) {
        // Never past the end of the data.
        const int64 skip = 4 * (int64(std::max(skipA, 0)) + std::max(skipB, 0));
        in.offset = int32(std::min<int64>(in.offset + skip, in.allocated));
    }

    // The first 'pdef' holds the definition and the second the flattened notes. Without the first,
    // a phrase that names a source is a ghost and remains valid; one that names none has no notes
    // from anywhere and is marked with kOrphanId.
    if (NextIs(in, "pdef", next)) {
        if (read.definition.ReadChunk(in) != kCxOk)
            in.offset = next.Next();
    } else if (read.sourceid == 0) {
        read.id = kOrphanId;
    }
    if (NextIs(in, "pdef", next) && read.flattened.ReadChunk(in) != kCxOk)
        in.offset = next.Next();

    read.variations.MakeEmpty();
    while (in.offset < in.allocated - 3) {
        ChunkSpan variationSpan;
        if (!NextIs(in, "ctrl", variationSpan))
            break;
        // NextIs aligned only its probe, so the offset is brought to the chunk's real start before
        // the variation is created from it. A variation that cannot be created is passed over and
        // the ones behind it are still read.
        in.offset = variationSpan.start;
        if (std::unique_ptr<GeneratorDescriptor> variation = CreateVariationFromChunk(nullptr, in))
            read.variations.AddItem(variation.release());
        else
            in.offset = variationSpan.Next();
    }

    // Unlike fields that a version lacks, the history does not keep its old value: a chunk without
    // one, or with another history version, leaves it empty.
    read.history.MakeEmpty();
    read.historyindex = 0;
    ChunkSpan historySpan;
    if (NextIs(in, kHistoryChunkName, historySpan)) {
        // This local view hides the member of the same name; the entries go into the member
        // through ReadHistoryBody.
        CxBuffer history = historySpan.View(in);
        if (ChunkReadInt32(history) == kHistoryChunkVersion)
            read.ReadHistoryBody(history);
        in.offset = historySpan.Next();
    }

    // Set from the chunk's own span and not from how far the reading came, so unread bytes at the
    // end cannot shift the start of the next chunk.
    buffer.offset = span.Next();
    return kCxOk;
}
