#pragma once
// The song's tracks, as the render thread reads them a block at a time without the song's lock. Every
// change of the list, and the deletion of the tracks it empties, holds the list's render lock, which the
// render thread only tries: a track the render found in the list stays there, and alive, until its
// block ends, and the list's array is never moved under it. The interface holds the lock only for the
// change itself, so the render finds it busy seldom, and then skips the block's tracks.

#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <mutex>

class SongTrackList : public CxOwningList<Track> {
public:
    void AddItem(void* item) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        CxList::AddItem(item);
    }
    void AddItem(void* item, int32 index) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        CxList::AddItem(item, index);
    }
    bool RemoveItem(const void* item) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        return CxList::RemoveItem(item);
    }
    void* RemoveItem(int32 index) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        return CxList::RemoveItem(index);
    }
    bool ReplaceItem(int32 index, void* item) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        return CxList::ReplaceItem(index, item);
    }
    bool SwapItems(int32 indexA, int32 indexB) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        return CxList::SwapItems(indexA, indexB);
    }
    void SortItems(CompareFunction compare) {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        CxList::SortItems(compare);
    }
    // The tracks are deleted under the lock too.
    void MakeEmpty() override {
        std::lock_guard<std::recursive_mutex> guard(mRenderLock);
        CxOwningList<Track>::MakeEmpty();
    }

    // The interface, around a change of what the render thread copied of a track (its instrument): no
    // block is under way meanwhile.
    std::unique_lock<std::recursive_mutex> LockForChange() {
        return std::unique_lock<std::recursive_mutex>(mRenderLock);
    }

    // The render thread, once a block: never waits; false while the interface changes the list.
    bool TryHoldForRender() { return mRenderLock.try_lock(); }
    void ReleaseForRender() { mRenderLock.unlock(); }

private:
    // Recursive: a block may hold it again through a second player of the song.
    std::recursive_mutex mRenderLock;
};
