#include "BaseClasses/Phrases/DeferredNotes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

static_assert(std::is_trivially_copyable_v<PhraseNote>, "notes are held back as their bytes");

namespace {

thread_local DeferredNotes* tActive = nullptr;

// Generations are unique in the process: a stamp one reuse made never names a block of another.
std::atomic<uint64> gGenerations{0};

} // namespace

DeferredNotes::~DeferredNotes() {
    End();
}

DeferredNotes::DeferredNotes(DeferredNotes&& other) noexcept {
    *this = std::move(other);
}

DeferredNotes& DeferredNotes::operator=(DeferredNotes&& other) noexcept {
    if (this == &other)
        return *this;
    End();
    other.End();
    mHoles = std::move(other.mHoles);
    mHeld = std::exchange(other.mHeld, 0);
    mBuffer = nullptr;
    return *this;
}

void DeferredNotes::Begin(CxBuffer& buffer, NoteReuse* reuse) {
    End();
    mHoles.clear();
    mHeld = 0;
    mBuffer = &buffer;
    mReuse = reuse;
    mBlocks.clear();
    mCopied = 0;
    mGeneration = reuse != nullptr ? gGenerations.fetch_add(1, std::memory_order_relaxed) + 1 : 0;
    // One begun while another holds back its own buffer (an image taken inside a write) leaves that one
    // as it was when it ends.
    mOuter = tActive;
    tActive = this;
}

void DeferredNotes::End() {
    if (tActive == this)
        tActive = mOuter;
    mOuter = nullptr;
    mBuffer = nullptr;
    // Every list this image took is stamped with its block here: those are what the next image shares.
    if (mReuse != nullptr) {
        mReuse->mGeneration = mGeneration;
        mReuse->mBlocks = std::move(mBlocks);
        mReuse->mCopied = mCopied;
        mReuse = nullptr;
    }
    mBlocks.clear();
}

std::shared_ptr<const DeferredNotes::Block> DeferredNotes::BlockFor(const PhraseNoteArray& notes) {
    const size_t count = size_t(notes.count);
    const uint64 stamp = notes.Stamp();
    if (mReuse != nullptr && stamp != 0) {
        const uint64 generation = stamp >> kIndexBits;
        const size_t index = size_t(stamp & ((uint64(1) << kIndexBits) - 1));
        // The last image's block, or this one's when the same list is written twice.
        const std::vector<std::shared_ptr<const Block>>* blocks =
            generation == mReuse->mGeneration ? &mReuse->mBlocks
                                              : (generation == mGeneration ? &mBlocks : nullptr);
        if (blocks != nullptr && index < blocks->size() && (*blocks)[index]->notes.size() == count) {
            std::shared_ptr<const Block> shared = (*blocks)[index];
            if (blocks != &mBlocks && mBlocks.size() < (size_t(1) << kIndexBits)) {
                notes.SetStamp((mGeneration << kIndexBits) | mBlocks.size());
                mBlocks.push_back(shared);
            }
            return shared;
        }
    }
    auto block = std::make_shared<Block>();
    static_assert(sizeof(NoteSlot) == sizeof(PhraseNote));
    const auto* slots = reinterpret_cast<const NoteSlot*>(notes.begin());
    block->notes.assign(slots, slots + count);
    mCopied += int64(count);
    if (mReuse != nullptr) {
        // Past the stamps' room a list is copied every time.
        if (mBlocks.size() < (size_t(1) << kIndexBits)) {
            notes.SetStamp((mGeneration << kIndexBits) | mBlocks.size());
            mBlocks.push_back(block);
        } else {
            notes.MarkChanged();
        }
    }
    return block;
}

bool DeferredNotes::Take(CxBuffer& buffer, const PhraseNoteArray& notes) {
    DeferredNotes* active = tActive;
    const int32 count = notes.count;
    if (active == nullptr || active->mBuffer != &buffer || count <= 0 || buffer.buffer == nullptr ||
        buffer.readonly != 0 || buffer.offset < 0)
        return false;
    const int64 bytes = int64(count) * kNoteRecordBytes;
    // The whole image must stay within what one buffer can hold, as a plain write's does.
    if (int64(buffer.offset) + active->mHeld + bytes > std::numeric_limits<int32>::max())
        return false;
    Hole hole;
    hole.at = buffer.offset;
    hole.before = active->mHeld;
    hole.block = active->BlockFor(notes);
    active->mHoles.push_back(std::move(hole));
    active->mHeld += bytes;
    return true;
}

int64 DeferredNotes::HeldAfter(const CxBuffer& buffer, int32 start) {
    const DeferredNotes* active = tActive;
    if (active == nullptr || active->mBuffer != &buffer || active->mHoles.empty())
        return 0;
    // A hole at the chunk's start offset was made before the chunk began: only later ones are inside.
    // Most chunks that end hold none or only the last (a phrase's notes): those are answered at once.
    const Hole& last = active->mHoles.back();
    if (last.at <= start)
        return 0;
    if (active->mHoles.size() == 1 || active->mHoles[active->mHoles.size() - 2].at <= start)
        return active->mHeld - last.before;
    const auto inside = std::upper_bound(active->mHoles.begin(), active->mHoles.end(), start,
                                         [](int32 offset, const Hole& hole) { return offset < hole.at; });
    return inside == active->mHoles.end() ? 0 : active->mHeld - inside->before;
}

bool DeferredNotes::Assemble(const uint8* bytes, int32 size, std::vector<uint8>& out) const {
    out.clear();
    if (size < 0 || (bytes == nullptr && size > 0) ||
        int64(size) + mHeld > std::numeric_limits<int32>::max() ||
        (!mHoles.empty() && mHoles.back().at > size))
        return false;
    // Appended, not sized first: a long composition's image would be filled with zeros only to be
    // overwritten. The records go through a small block that stays in the cache.
    out.reserve(size_t(int64(size) + mHeld));
    constexpr int32 kBlockNotes = 48;
    uint8 block[kBlockNotes * kNoteRecordBytes];
    int32 from = 0;
    for (const Hole& hole : mHoles) {
        if (hole.at > from)
            out.insert(out.end(), bytes + from, bytes + hole.at);
        from = hole.at;
        const std::vector<NoteSlot>& notes = hole.block->notes;
        const int32 count = int32(notes.size());
        for (int32 done = 0; done < count;) {
            const int32 n = std::min(kBlockNotes, count - done);
            for (int32 i = 0; i < n; ++i) {
                PhraseNote note;
                std::memcpy(static_cast<void*>(&note), notes[size_t(done + i)].bytes, sizeof(note));
                EncodeNoteRecord(note, block + size_t(i) * kNoteRecordBytes);
            }
            out.insert(out.end(), block, block + size_t(n) * kNoteRecordBytes);
            done += n;
        }
    }
    if (size > from)
        out.insert(out.end(), bytes + from, bytes + size);
    return true;
}
