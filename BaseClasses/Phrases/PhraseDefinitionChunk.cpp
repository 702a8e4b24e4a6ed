// The 'pdef' chunk of PhraseDefinition.

#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Phrases/DeferredNotes.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorLookup.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/PhraseLimits.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kChunkName = "pdef";
constexpr const char* kDescriptorChunkName = "ctrl";
constexpr int32 kRecordWords = 21;
constexpr uint32 kLegacyOffsetBits = 0x70;
constexpr int32 kAudioDefaultRate = 48000;
// A stored tempo word in this range is an integer tempo; anything else is the bits of a float.
constexpr uint32 kLowestIntegerTempo = 20;
constexpr uint32 kHighestIntegerTempo = 600;

std::atomic<int32> gEngineSampleRate{kAudioDefaultRate};

// Words of a note record each notes layout stores, in file order (word numbers of the version 7 record).
int32 RecordWordCount(int32 version) {
    switch (version) {
    case 1:
        return 8;
    case 4:
        return 12;
    case 5:
        return 15;
    default:
        return kRecordWords;
    }
}

bool IsNotesLayout(int32 version) {
    return version == 1 || version == 4 || version == 5 || version == 7;
}
bool IsGeneratedLayout(int32 version) {
    return version == 2 || version == 6 || version == 8 || version == 9;
}

void NoteWords(const PhraseNote& note, int32 (&words)[kRecordWords]) {
    uint32 velocityBits;
    std::memcpy(&velocityBits, &note.velocity, sizeof(velocityBits));
    const int32 record[kRecordWords] = {note.startbeat,
                                        note.startoffset,
                                        note.notelength,
                                        note.noteindex,
                                        0,
                                        int32(note.noteflags),
                                        note.level,
                                        note.controllerset,
                                        note.articulationset,
                                        note.artihash1,
                                        int32(note.articulation1),
                                        int32(velocityBits),
                                        note.pitch2,
                                        note.pitch,
                                        note.octaveoffset,
                                        note.artihash2,
                                        int32(note.articulation2),
                                        note.noteoffsetsteps,
                                        note.noteoffsetsemi,
                                        0,
                                        0};
    std::memcpy(words, record, sizeof(record));
}

void WriteNote(CxBuffer& buffer, const PhraseNote& note) {
    int32 words[kRecordWords];
    NoteWords(note, words);
    for (int32 word : words)
        buffer.WriteInt32(word);
}

// Version 1 stores words 1 to 7, then the velocity (word 12).
int32 RecordWordNumber(int32 version, int32 position) {
    if (version == 1 && position == 7)
        return 12;
    return position + 1;
}

void SetRecordWord(PhraseNote& note, int32 word, int32 value, int32& legacyOffset) {
    switch (word) {
    case 1:
        note.startbeat = value;
        break;
    case 2:
        note.startoffset = value;
        break;
    case 3:
        note.notelength = value;
        break;
    case 4:
        note.noteindex = int8(value);
        break;
    case 5:
        legacyOffset = value;
        break;
    case 6:
        note.noteflags = uint32(value);
        break;
    case 7:
        note.level = int8(value);
        break;
    case 8:
        note.controllerset = value;
        break;
    case 9:
        note.articulationset = value;
        break;
    case 10:
        note.artihash1 = value;
        break;
    case 11:
        note.articulation1 = uint32(value);
        break;
    case 12: {
        const uint32 bits = uint32(value);
        std::memcpy(&note.velocity, &bits, sizeof(bits));
        break;
    }
    case 13:
        note.pitch2 = int16(value);
        break;
    case 14:
        note.pitch = int16(value);
        break;
    case 15:
        note.octaveoffset = int8(value);
        break;
    case 16:
        note.artihash2 = value;
        break;
    case 17:
        note.articulation2 = uint32(value);
        break;
    case 18:
        note.noteoffsetsteps = int8(value);
        break;
    case 19:
        note.noteoffsetsemi = int8(value);
        break;
    default:
        break;
    }
}

// Every word of a current record, as SetRecordWord sets them one by one, without the choice per word: an
// undo of a long composition reads millions.
void SetRecordWords(PhraseNote& note, const int32 (&words)[kRecordWords], int32& legacyOffset) {
    note.startbeat = words[0];
    note.startoffset = words[1];
    note.notelength = words[2];
    note.noteindex = int8(words[3]);
    legacyOffset = words[4];
    note.noteflags = uint32(words[5]);
    note.level = int8(words[6]);
    note.controllerset = words[7];
    note.articulationset = words[8];
    note.artihash1 = words[9];
    note.articulation1 = uint32(words[10]);
    std::memcpy(&note.velocity, &words[11], sizeof(note.velocity));
    note.pitch2 = int16(words[12]);
    note.pitch = int16(words[13]);
    note.octaveoffset = int8(words[14]);
    note.artihash2 = words[15];
    note.articulation2 = uint32(words[16]);
    note.noteoffsetsteps = int8(words[17]);
    note.noteoffsetsemi = int8(words[18]);
}

CxString ReadLimitedText(CxBuffer& in, int32 keep) {
    CxString text;
    in.ReadString(text);
    if (text.Length() > keep)
        text.SetTo(text.Text(), keep);
    return text;
}

// The descriptor name a 'ctrl' chunk stores after its version word.
CxString DescriptorNameOf(const CxBuffer& in, const ChunkSpan& span) {
    CxBuffer view = span.View(in);
    view.offset += 4;
    CxString name;
    view.ReadString(name);
    return name;
}

// Reads the descriptor chunk into the descriptor, or passes over it when the chunk cannot be read.
void ReadOrSkipDescriptor(CxBuffer& in, const ChunkSpan& span, GeneratorDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->ReadChunk(in) != kCxOk)
        in.offset = span.Next();
}

} // namespace

int32 PhraseDefinition::EngineSampleRate() {
    return gEngineSampleRate.load(std::memory_order_relaxed);
}

void PhraseDefinition::SetEngineSampleRate(int32 rate) {
    gEngineSampleRate.store(rate > 0 ? rate : kAudioDefaultRate, std::memory_order_relaxed);
}

namespace {

// Most texts of a definition are empty on both sides (a reader's scratch copy and the definition it
// replaces), and two empty texts need no exchange.
void SwapTexts(CxString& a, CxString& b) {
    if (a.Text()[0] != 0 || b.Text()[0] != 0)
        std::swap(a, b);
}

} // namespace

void PhraseDefinition::SwapContents(PhraseDefinition& other) {
    std::swap(length, other.length);
    SwapTexts(name, other.name);
    SwapTexts(group, other.group);
    SwapTexts(explanation, other.explanation);
    SwapTexts(spare, other.spare);
    std::swap(flags, other.flags);
    notes.Swap(other.notes);
    std::swap(generator, other.generator);
    std::swap(rgenerator, other.rgenerator);
    SwapTexts(audiofile, other.audiofile);
    std::swap(samples, other.samples);
    std::swap(channels, other.channels);
    std::swap(frames, other.frames);
    std::swap(peaks, other.peaks);
    std::swap(peakcount, other.peakcount);
    // The fields of the settings words 1 to 19, in word order.
    std::swap(reserved1, other.reserved1);
    std::swap(notelengthmode, other.notelengthmode);
    std::swap(allowoverlap, other.allowoverlap);
    std::swap(notelengthamount, other.notelengthamount);
    std::swap(restsmode, other.restsmode);
    std::swap(restsrestart, other.restsrestart);
    std::swap(restsstart, other.restsstart);
    std::swap(restslength, other.restslength);
    std::swap(restsrepeat, other.restsrepeat);
    std::swap(reserved10, other.reserved10);
    std::swap(rotatesnap, other.rotatesnap);
    std::swap(rotate, other.rotate);
    std::swap(accent4, other.accent4);
    std::swap(accent8, other.accent8);
    std::swap(accent16, other.accent16);
    std::swap(humanizepositions, other.humanizepositions);
    std::swap(humanizelengths, other.humanizelengths);
    std::swap(humanizevelocities, other.humanizevelocities);
    std::swap(dottednotes, other.dottednotes);
    static_assert(kSettingsWordCount == 19, "every settings word's field is swapped above");
}

void EncodeNoteRecord(const PhraseNote& note, uint8* at) {
    static_assert(kNoteRecordBytes == 4 * kRecordWords, "a record is its words");
    int32 words[kRecordWords];
    NoteWords(note, words);
    std::memcpy(at, words, sizeof(words));
}

int32 PhraseDefinition::WriteChunk(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    const bool generated = (flags & kGenerated) != 0;
    const bool audio = !generated && (flags & kAudio) != 0;
    buffer.WriteInt32(generated ? kChunkVersionGenerated : (audio ? kChunkVersionAudio : kChunkVersionNotes));
    buffer.WriteString(name.Text());
    buffer.WriteString(group.Text());
    buffer.WriteInt32(length);
    buffer.WriteInt32(0);
    if (generated) {
        buffer.WriteInt32(int32(flags));
        if (generator != nullptr)
            generator->WriteChunk(buffer);
        if ((flags & kHasRhythmGenerator) != 0 && rgenerator != nullptr)
            rgenerator->WriteChunk(buffer);
        // The reader finds the settings words at the next multiple of 4, with or without descriptors.
        ChunkPadWrite(buffer);
        for (int32 word = 1; word <= 18; ++word)
            buffer.WriteInt32(int32(SettingsWord(word)));
        buffer.WriteInt32(0);
        buffer.WriteInt32(int32(SettingsWord(19)));
        buffer.WriteInt32(0);
    } else if (audio) {
        // Without frames there is no tempo to derive; 0 reads back as "unknown".
        float tempo = 0.0f;
        if (frames > 0)
            tempo = float((double(EngineSampleRate()) * 60.0 * double(length) + 128.0 * double(frames)) /
                          (256.0 * double(frames)));
        buffer.WriteFloat(tempo);
        buffer.WriteString(audiofile.Text());
    } else {
        buffer.WriteInt32(notes.count);
        // An image taken for the history encodes its records later, from a copy of the notes.
        if (!DeferredNotes::Take(buffer, notes)) {
            for (const PhraseNote& note : notes)
                WriteNote(buffer, note);
        }
    }
    ChunkEndWrite(buffer, start);
    return kCxOk;
}

int32 PhraseDefinition::ReadChunk(CxBuffer& buffer) {
    ChunkNesting nesting;
    ChunkSpan span;
    if (!nesting.Allowed() || !PeekChunk(buffer, kChunkName, span))
        return kCxError;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    if (!in.ReadInt32(version) || version < 1 || version > 9)
        return kCxError;

    PhraseDefinition read;
    if (IsNotesLayout(version)) {
        in.ReadString(read.name);
        in.ReadString(read.group);
        read.length = std::min(ChunkReadInt32(in), kLongestPhraseLength);
        ChunkReadInt32(in);
        const int32 recordWords = RecordWordCount(version);
        const int32 recordBytes = 4 * recordWords;
        // Every stored record takes its words; a count beyond what the chunk holds is held to it, and a
        // record cut short by the end reads its missing words as 0.
        const int32 stored = ChunkReadInt32(in);
        const int32 fits = (in.Remaining() + recordBytes - 1) / recordBytes;
        const int32 count = std::clamp(stored, 0, fits);
        read.notes.EnsureCapacity(std::max(count, 1));
        // An old record keeps a single offset in word 5, its unit told by the flags. Records written now
        // store 0 there, so the unit bits of their conversions survive.
        const auto placeLegacyOffset = [version](PhraseNote& note, int32 legacyOffset) {
            if (version != kChunkVersionNotes || legacyOffset == 0)
                return;
            if ((note.noteflags & PhraseNote::kStepOffset) != 0) {
                note.noteoffsetsteps = int8(legacyOffset);
                note.noteoffsetsemi = 0;
            } else {
                note.noteoffsetsemi = int8(legacyOffset);
                note.noteoffsetsteps = 0;
            }
            note.noteflags &= ~kLegacyOffsetBits;
        };
        int32 i = 0;
        if (version == kChunkVersionNotes && recordWords == kRecordWords) {
            // The whole records of the current layout, straight into their slots in one pass: long
            // compositions hold millions. The room was just made, so every slot holds a default note.
            const int32 whole = std::min(count, in.Remaining() / recordBytes);
            PhraseNote* slots = read.notes.begin();
            const uint8* records = in.buffer + in.offset;
            for (; i < whole; ++i) {
                int32 words[kRecordWords];
                std::memcpy(words, records + size_t(i) * size_t(recordBytes), sizeof(words));
                int32 legacyOffset = 0;
                SetRecordWords(slots[i], words, legacyOffset);
                placeLegacyOffset(slots[i], legacyOffset);
            }
            read.notes.count = whole;
            in.offset += whole * recordBytes;
        }
        for (; i < count; ++i) {
            // Read in its place: the room for every record is there, so the slot stays where it is.
            PhraseNote& note = read.notes.InsertAt(-1);
            note = PhraseNote();
            int32 legacyOffset = 0;
            for (int32 position = 0; position < recordWords; ++position)
                SetRecordWord(note, RecordWordNumber(version, position), ChunkReadInt32(in), legacyOffset);
            placeLegacyOffset(note, legacyOffset);
        }
    } else if (IsGeneratedLayout(version)) {
        const CxString storedName = ReadLimitedText(in, kStoredNameSize - 1);
        const CxString storedGroup = ReadLimitedText(in, kStoredNameSize - 1);
        const int32 storedLength = ChunkReadInt32(in);
        ChunkReadInt32(in);
        const uint32 storedFlags = ChunkReadUInt32(in);

        CxString finalName = storedName;
        bool generatorChunkFollows = false;
        ChunkSpan generatorSpan;
        if (storedName.Length() == 0 || storedName == kDummyGeneratorName) {
            finalName = kDummyGeneratorName;
            read.generator = std::make_unique<GeneratorDescriptor>();
            DefineDummyGenerator(*read.generator);
            // The writer stores the Dummy generator too; it carries nothing to read.
            if (in.offset < in.allocated - 3 && PeekChunk(in, kDescriptorChunkName, generatorSpan) &&
                DescriptorNameOf(in, generatorSpan) == kDummyGeneratorName)
                in.offset = generatorSpan.Next();
        } else {
            if (in.offset >= in.allocated - 3 || !PeekChunk(in, kDescriptorChunkName, generatorSpan))
                return kCxError;
            const CxString generatorName = DescriptorNameOf(in, generatorSpan);
            if (generatorName == kDummyGeneratorName) {
                read.generator = std::make_unique<GeneratorDescriptor>();
                DefineDummyGenerator(*read.generator);
            } else {
                const PhraseLibraryLookup* library = PhraseLibraryLookup::Current();
                if (library == nullptr ||
                    library->GetPhrase(generatorName.Text(), kGeneratorsGroup, &read) != 0)
                    return kCxError;
                read.explanation.SetTo("");
            }
            generatorChunkFollows = true;
        }
        read.name = finalName;
        read.group = storedGroup;
        read.length = std::min(storedLength, kLongestPhraseLength);
        read.flags = storedFlags | kNeedsRegeneration;
        if (generatorChunkFollows)
            ReadOrSkipDescriptor(in, generatorSpan, read.generator.get());

        if (in.offset < in.allocated - 3) {
            in.offset = int32(ChunkAlign(in.offset));
            ChunkSpan rhythmSpan;
            // Settings words follow where no rhythm generator is stored; only a chunk that lies wholly inside
            // this one is taken for one.
            if (PeekChunk(in, kDescriptorChunkName, rhythmSpan) &&
                int64(rhythmSpan.start) + rhythmSpan.size <= in.allocated) {
                if ((read.flags & kHasRhythmGenerator) == 0) {
                    in.offset = rhythmSpan.Next();
                } else {
                    const CxString rhythmName = DescriptorNameOf(in, rhythmSpan);
                    if (CompareNoCase(rhythmName.Text(), kManualEditingName) == 0) {
                        if (read.rgenerator == nullptr)
                            read.rgenerator = std::make_unique<GeneratorDescriptor>();
                        DefineManualEditingGenerator(*read.rgenerator);
                    } else if (const GeneratorDescriptor* prototype =
                                   GeneratorLookup::Prototype(rhythmName.Text())) {
                        read.rgenerator = std::make_unique<GeneratorDescriptor>(*prototype);
                    }
                    ReadOrSkipDescriptor(in, rhythmSpan, read.rgenerator.get());
                }
            }
        }
        in.offset = int32(ChunkAlign(in.offset));
        if (version >= 6) {
            for (int32 word = 1; word <= 10; ++word)
                read.SetSettingsWord(word, ChunkReadUInt32(in));
        }
        if (version >= 8) {
            for (int32 word = 11; word <= 18; ++word)
                read.SetSettingsWord(word, ChunkReadUInt32(in));
            ChunkReadInt32(in);
        }
        if (version >= 9) {
            read.SetSettingsWord(19, ChunkReadUInt32(in));
            ChunkReadInt32(in);
        }
    } else {
        in.ReadString(read.name);
        in.ReadString(read.group);
        read.length = std::min(ChunkReadInt32(in), kLongestPhraseLength);
        ChunkReadInt32(in);
        const uint32 tempoWord = ChunkReadUInt32(in);
        float tempo = float(tempoWord);
        if (tempoWord < kLowestIntegerTempo || tempoWord > kHighestIntegerTempo)
            std::memcpy(&tempo, &tempoWord, sizeof(tempo));
        in.ReadString(read.audiofile);
        // The layout itself says the definition is an audio clip; stored again it stays one.
        read.flags = kAudio;
        read.LoadAudio(tempo);
    }
    SwapContents(read);
    buffer.offset = span.Next();
    return kCxOk;
}
