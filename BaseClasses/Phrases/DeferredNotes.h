#pragma once
// DeferredNotes: an image written with its note records held back. While it is active on a thread for a
// buffer, each note list written into that buffer is copied aside as plain notes instead of being encoded,
// and every chunk around it counts the bytes the records will take. Assemble later puts the encoded
// records in their places: the result is byte for byte the image a plain write gives.
//
// Copying notes is a block copy, where encoding them is most of the cost of writing a long composition:
// the thread that must not be held takes the copy, and another assembles the image from it, with nothing
// the composition's later edits can change.
//
// Given a NoteReuse, the copies are shared between images: a note list whose stamp (see TArray) still
// names the entry the last image of that reuse made for it, with the same count, has not changed since,
// and the new image shares that copy instead of copying the notes again. Every list taken is stamped with
// its entry in the new image. The copies an image makes form one generation, held by every image that
// shares one of them; the table and the holes name copies plainly, so sharing a list reads neither the
// copy nor a count of its owners (a long composition shares tens of thousands of lists an image).
// Generations never change once their image has ended, so the thread assembling an image reads them while
// the next image is taken.

#include "BaseClasses/Core/PhraseNote.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <vector>

// One note's record in a notes definition chunk: its size, and its bytes at `at` as the chunk writes them.
constexpr int32 kNoteRecordBytes = 84;
void EncodeNoteRecord(const PhraseNote& note, uint8* at);

class DeferredNotes {
    // The notes' bytes: a note is a plain record, and slots of bytes are copied in one block where
    // notes with member initialisers would be copied one by one.
    struct NoteSlot {
        alignas(PhraseNote) uint8 bytes[sizeof(PhraseNote)];
    };
    // The lists one image copied, each in its own block. Never changed once that image has ended.
    struct Generation;
    // A copied list as an image's table names it: its notes, and which of that image's generations
    // holds them.
    struct Entry {
        const NoteSlot* notes = nullptr;
        int32 count = 0;
        int32 generation = 0;
    };

public:
    // The table of the last image taken with it, for the next one to share. Used by one image at a time.
    class NoteReuse {
    public:
        // Notes the last image copied (the rest it shared).
        int64 CopiedNotes() const { return mCopied; }

    private:
        friend class DeferredNotes;
        uint64 mGeneration = 0;
        std::vector<Entry> mEntries;
        std::vector<std::shared_ptr<const Generation>> mGenerations;
        int64 mCopied = 0;
        // The next image copies every list afresh: the generations the last one kept alive held far more
        // notes than it used.
        bool mFresh = false;
    };

    DeferredNotes();
    ~DeferredNotes();
    DeferredNotes(const DeferredNotes&) = delete;
    DeferredNotes& operator=(const DeferredNotes&) = delete;
    DeferredNotes(DeferredNotes&& other) noexcept;
    DeferredNotes& operator=(DeferredNotes&& other) noexcept;

    // Holds back the note lists written into buffer on this thread until End; what was held before is
    // dropped. Nested on one thread, the inner one holds back its own buffer until it ends, and the outer
    // one goes on afterwards; they end in the reverse order of beginning.
    void Begin(CxBuffer& buffer, NoteReuse* reuse = nullptr);
    void End();

    // The writer's side. When buffer is the one held back on this thread, the notes are copied aside, the
    // offset stays, and the result is true; otherwise nothing happens (false) and the writer encodes them.
    static bool Take(CxBuffer& buffer, const PhraseNoteArray& notes);
    // Bytes held back in buffer after offset start: a chunk that began at start holds them.
    static int64 HeldAfter(const CxBuffer& buffer, int32 start);

    // The bytes the held records take.
    int64 HeldBytes() const { return mHeld; }
    // The written bytes (as the buffer held them) with every held record in its place, into out; false
    // (out empty) when the bytes do not cover the places recorded.
    bool Assemble(const uint8* bytes, int32 size, std::vector<uint8>& out) const;

private:
    struct Hole {
        int32 at = 0;     // the offset in the written bytes the records go to
        int32 count = 0;  // notes
        int64 before = 0; // bytes held back before this hole
        const NoteSlot* notes = nullptr;
    };
    // The notes held for the list: the last image's copy when its stamp names one of as many notes, else
    // a new copy.
    const NoteSlot* NotesFor(const PhraseNoteArray& notes);
    // This image's place for a generation the last image's table names.
    int32 Adopt(int32 lastGeneration);
    // A stamp names a table entry by the image's generation (high bits) and its place in that image's table.
    static constexpr int32 kIndexBits = 24;

    std::vector<Hole> mHoles;
    int64 mHeld = 0;
    const CxBuffer* mBuffer = nullptr;
    DeferredNotes* mOuter = nullptr;
    NoteReuse* mReuse = nullptr;
    // What the holes' notes lie in; the image's own copies are in mOwn, one of them.
    std::vector<std::shared_ptr<const Generation>> mGenerations;
    std::shared_ptr<Generation> mOwn;
    int32 mOwnIndex = -1;
    // This image's number and table, which go to the reuse when it ends, and the places in mGenerations
    // of the last image's generations (-1 until one is used).
    uint64 mGeneration = 0;
    std::vector<Entry> mEntries;
    std::vector<int32> mAdopted;
    int64 mCopied = 0;
    int64 mUsed = 0;
};
