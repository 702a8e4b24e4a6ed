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

// Generations are unique in the process: a stamp one reuse made never names an entry of another.
std::atomic<uint64> gGenerations{0};

} // namespace

struct DeferredNotes::Generation {
    std::vector<std::unique_ptr<NoteSlot[]>> lists;
    int64 notes = 0;
};

namespace {

// Past this many notes kept alive beyond twice those an image uses, the next image copies every list.
constexpr int64 kSpareNotes = 1 << 16;

} // namespace

DeferredNotes::DeferredNotes() = default;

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
    mGenerations = std::move(other.mGenerations);
    mOwn = std::move(other.mOwn);
    mOwnIndex = std::exchange(other.mOwnIndex, -1);
    mBuffer = nullptr;
    return *this;
}

void DeferredNotes::Begin(CxBuffer& buffer, NoteReuse* reuse) {
    End();
    mHoles.clear();
    mHeld = 0;
    mBuffer = &buffer;
    mReuse = reuse;
    mGenerations.clear();
    mOwn.reset();
    mOwnIndex = -1;
    mEntries.clear();
    mAdopted.assign(reuse != nullptr ? reuse->mGenerations.size() : 0, -1);
    mCopied = 0;
    mUsed = 0;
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
    // Every list this image took is stamped with its entry here: those are what the next image shares.
    if (mReuse != nullptr) {
        int64 kept = 0;
        for (const auto& generation : mGenerations)
            kept += generation->notes;
        mReuse->mGeneration = mGeneration;
        std::swap(mReuse->mEntries, mEntries);
        mReuse->mGenerations = mGenerations;
        mReuse->mCopied = mCopied;
        mReuse->mFresh = kept > 2 * mUsed + kSpareNotes;
        mReuse = nullptr;
    }
    mEntries.clear();
    mAdopted.clear();
}

int32 DeferredNotes::Adopt(int32 lastGeneration) {
    int32& adopted = mAdopted[size_t(lastGeneration)];
    if (adopted < 0) {
        adopted = int32(mGenerations.size());
        mGenerations.push_back(mReuse->mGenerations[size_t(lastGeneration)]);
    }
    return adopted;
}

const DeferredNotes::NoteSlot* DeferredNotes::NotesFor(const PhraseNoteArray& notes) {
    const int32 count = notes.count;
    const uint64 stamp = notes.Stamp();
    const bool room = mEntries.size() < (size_t(1) << kIndexBits);
    if (mReuse != nullptr && stamp != 0) {
        const uint64 generation = stamp >> kIndexBits;
        const size_t index = size_t(stamp & ((uint64(1) << kIndexBits) - 1));
        if (generation == mGeneration && index < mEntries.size() && mEntries[index].count == count)
            return mEntries[index].notes; // the same list written twice into this image
        if (generation == mReuse->mGeneration && !mReuse->mFresh && index < mReuse->mEntries.size()) {
            const Entry last = mReuse->mEntries[index];
            if (last.count == count && size_t(last.generation) < mAdopted.size()) {
                if (room) {
                    notes.SetStamp((mGeneration << kIndexBits) | mEntries.size());
                    mEntries.push_back({last.notes, count, Adopt(last.generation)});
                    mUsed += count;
                } else {
                    // Past the table's room the next image copies the list again; this one still
                    // needs the generation that holds it.
                    Adopt(last.generation);
                    notes.MarkChanged();
                }
                return last.notes;
            }
        }
    }
    if (mOwn == nullptr) {
        mOwn = std::make_shared<Generation>();
        mOwnIndex = int32(mGenerations.size());
        mGenerations.push_back(mOwn);
    }
    static_assert(sizeof(NoteSlot) == sizeof(PhraseNote));
    auto copy = std::unique_ptr<NoteSlot[]>(new NoteSlot[size_t(count)]);
    std::memcpy(static_cast<void*>(copy.get()), static_cast<const void*>(notes.begin()),
                size_t(count) * sizeof(NoteSlot));
    const NoteSlot* held = copy.get();
    mOwn->lists.push_back(std::move(copy));
    mOwn->notes += count;
    mCopied += int64(count);
    if (mReuse != nullptr) {
        if (room) {
            notes.SetStamp((mGeneration << kIndexBits) | mEntries.size());
            mEntries.push_back({held, count, mOwnIndex});
            mUsed += count;
        } else {
            notes.MarkChanged();
        }
    }
    return held;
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
    hole.count = count;
    hole.before = active->mHeld;
    hole.notes = active->NotesFor(notes);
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
        const NoteSlot* notes = hole.notes;
        const int32 count = hole.count;
        for (int32 done = 0; done < count;) {
            const int32 n = std::min(kBlockNotes, count - done);
            for (int32 i = 0; i < n; ++i) {
                PhraseNote note;
                std::memcpy(static_cast<void*>(&note), notes[done + i].bytes, sizeof(note));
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
