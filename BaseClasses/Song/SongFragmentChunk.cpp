// The 'frag' chunk of SongFragment: a fragment, its scale and chord, and its children nested inside it.

#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kChunkName = "frag";
constexpr int32 kChunkVersion = 4;
// Stored tempo words in this range are whole beats per minute written as integers by old versions.
constexpr uint32 kIntegerTempoLow = 20;
constexpr uint32 kIntegerTempoHigh = 600;
constexpr float kHostlessTempo = 120.0f;
constexpr int32 kHostlessBeatsPerBar = 4;

bool NextIs(const CxBuffer& in, int64 end, const char* name, ChunkSpan& span) {
    if (in.offset >= end)
        return false;
    CxBuffer probe(in.buffer, in.allocated);
    probe.offset = int32(ChunkAlign(in.offset));
    return PeekChunk(probe, name, span);
}

} // namespace

int32 SongFragment::Write(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kChunkVersion);
    buffer.WriteString(name);
    buffer.WriteString(parent != nullptr ? parent->name : "");
    if (IsNotReference()) {
        buffer.WriteFloat(tempo);
        buffer.WriteInt32(beatsPerBar);
        buffer.WriteInt32(length);
        buffer.WriteInt32(chordNotation);
        buffer.WriteInt32(voiceLeadingMode);
        buffer.WriteInt32(0);
        buffer.WriteInt32(int32(color));
        buffer.WriteInt32(0);
        buffer.WriteInt32(0);
        buffer.WriteString(ruleSetName.Text());
        if (scale.name[0] != '\0')
            scale.WriteChunk(buffer);
        if (chord.name[0] != '\0')
            chord.WriteChunk(buffer);
        for (int32 i = 0; i < CountChildren(); ++i)
            ChildAt(i)->Write(buffer);
    }
    ChunkEndWrite(buffer, start);
    return 0;
}

int32 SongFragment::Read(CxBuffer& buffer) {
    return ReadAtDepth(buffer, kRootLevel);
}

int32 SongFragment::ReadAtDepth(CxBuffer& buffer, int32 depth) {
    ChunkSpan span;
    if (!PeekChunk(buffer, kChunkName, span))
        return -1;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    if (!in.ReadInt32(version) || version < 1 || version > kChunkVersion)
        return -1;
    // The final padding never counts as content.
    const int64 end = int64(span.end) - 3;

    name[0] = '\0';
    parentName[0] = '\0';
    level = kRootLevel;
    parent = nullptr;
    song = nullptr;
    scale = Scale();
    scale.name[0] = '\0';
    chord = Chord();
    chord.name[0] = '\0';
    tempo = 0.0f;
    beatsPerBar = 0;
    length = 0;
    position = 0;
    if (children) {
        for (int32 i = 0; i < children->CountItems(); ++i)
            delete children->ItemAt(i);
        children.reset();
    }

    CxString text;
    in.ReadString(text);
    SetName(text.Text());
    in.ReadString(text);
    CopyName(parentName, kNameSize, text.Text());
    // A reference is only its names: its length and children come from its source, never from the file.
    if (IsNotReference() && in.offset < end) {
        const uint32 rawTempo = ChunkReadUInt32(in);
        if (rawTempo >= kIntegerTempoLow && rawTempo <= kIntegerTempoHigh)
            tempo = float(rawTempo);
        else
            std::memcpy(&tempo, &rawTempo, sizeof(tempo));
        beatsPerBar = ChunkReadInt32(in);
        if (HostConnected.load() == 0) {
            if (tempo == float(kFollowHost))
                tempo = kHostlessTempo;
            if (beatsPerBar == kFollowHost)
                beatsPerBar = kHostlessBeatsPerBar;
        }
        length = ChunkReadInt32(in);
        if (version >= 2)
            chordNotation = ChunkReadInt32(in);
        if (version >= 3) {
            voiceLeadingMode = ChunkReadInt32(in);
            ChunkReadInt32(in);
            color = ChunkReadUInt32(in);
            ChunkReadInt32(in);
            ChunkReadInt32(in);
        }
        if (version >= 4)
            in.ReadString(ruleSetName);

        ChunkSpan next;
        if (NextIs(in, end, "scal", next) && scale.ReadChunk(in) != 0)
            in.offset = next.Next();
        in.offset = std::min(in.offset, in.allocated);
        if (NextIs(in, end, "chrd", next) && chord.ReadChunk(in) != 0)
            in.offset = next.Next();
        in.offset = std::min(in.offset, in.allocated);

        while (NextIs(in, end, kChunkName, next)) {
            // Fragments below chord sections have no meaning: passed over by their bounded size.
            if (depth >= kSectionLevel) {
                in.offset = next.Next();
                continue;
            }
            in.offset = next.start;
            auto child = std::make_unique<SongFragment>();
            if (child->ReadAtDepth(in, depth + 1) != 0)
                return -1;
            // The colours stored are kept as read, whatever level the fragment is read at: the rules for
            // new children clear a part's line colours while the part has no parent yet, so they came back
            // otherwise on the next read. The layout colours what a file leaves at 0.
            SongFragment* read = child.release();
            EnsureChildren().AddItem(read);
            Attach(read, false);
        }
    }
    buffer.offset = span.Next();
    return 0;
}
