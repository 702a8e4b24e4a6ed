/*
 * Copies phrases for the clipboard and turns them into bytes or a file and back, keeping the ghost
 * links within the set. In memory a link is a pointer to another phrase of the same list, so the
 * phrases of a list must live as long as their ghosts. In the bytes it is a number: Write gives
 * out ids, the phrase chunks store them, and Read turns them back into pointers. The file
 * functions add size checks and whole-file reading around Write and Read.
 */
#include "BaseClasses/Phrases/PhraseClipboard.h"

#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phrase_clipboard {

namespace {

// The copy stops ghosting: it takes the notes and generators its source gave it.
void MakeIndependent(Phrase& copy, const Phrase& source) {
    copy.SetDefinition(source.definition);
    copy.flattened.Copy(source.flattened);
    copy.source = nullptr;
    copy.sourceid = 0;
    copy.sourcedetached = false;
}

int32 IndexOf(const std::vector<const Phrase*>& list, const Phrase* phrase) {
    const auto found = std::find(list.begin(), list.end(), phrase);
    return found == list.end() ? -1 : int32(found - list.begin());
}

// Each copy's source, when it is one of the originals, becomes that original's copy.
void Relink(std::vector<std::unique_ptr<Phrase>>& copies, const std::vector<const Phrase*>& originals) {
    for (auto& copy : copies) {
        if (copy->source == nullptr)
            continue;
        // The index fits both lists because CopyForClipboard appends to them in pairs and skips
        // null phrases in both. A phrase that names itself as source is made independent like one
        // whose source was not copied.
        const int32 index = IndexOf(originals, copy->source);
        if (index >= 0 && copies[size_t(index)].get() != copy.get())
            copy->source = copies[size_t(index)].get();
        else
            MakeIndependent(*copy, *copy->source);
    }
}

} // namespace

std::vector<std::unique_ptr<Phrase>> CopyForClipboard(const std::vector<Phrase*>& phrases) {
    std::vector<std::unique_ptr<Phrase>> copies;
    std::vector<const Phrase*> originals;
    for (Phrase* phrase : phrases) {
        if (phrase == nullptr)
            continue;
        std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*phrase, true);
        copy->track = nullptr;
        copy->selected = false;
        copies.push_back(std::move(copy));
        originals.push_back(phrase);
    }
    // Links are mended only after all copies exist, since a ghost may stand before its source in
    // the list. Until then the copies still point at the original sources.
    Relink(copies, originals);
    return copies;
}

std::vector<std::unique_ptr<Phrase>> CopyKeepingLinks(const std::vector<std::unique_ptr<Phrase>>& phrases) {
    std::vector<Phrase*> originals;
    for (const auto& phrase : phrases)
        originals.push_back(phrase.get());
    return CopyForClipboard(originals);
}

int32 Normalise(std::vector<std::unique_ptr<Phrase>>& phrases) {
    if (phrases.empty())
        return 0;
    int64 earliest = INT32_MAX;
    int64 latest = INT32_MIN;
    for (const auto& phrase : phrases) {
        earliest = std::min<int64>(earliest, phrase->start);
        // Summed in 64 bits, as a late start plus a length can pass the 32-bit range. Phrases at
        // 480 and 960, each 480 long, give 480 and 1440: the starts become 0 and 480 and the
        // result is 960.
        latest = std::max<int64>(latest, int64(phrase->start) + phrase->SourceLength());
    }
    for (auto& phrase : phrases)
        phrase->start = int32(phrase->start - earliest);
    return int32(std::clamp<int64>(latest - earliest, 0, INT32_MAX));
}

void Write(std::vector<std::unique_ptr<Phrase>>& phrases, CxBuffer& out) {
    int32 number = 0;
    // All ids are given out before the first chunk is written, because a ghost's chunk stores the
    // id its source has at that moment. Numbering begins at 1, as 0 means no source.
    for (auto& phrase : phrases)
        phrase->id = ++number;
    for (const auto& phrase : phrases)
        phrase->WriteChunk(out);
}

std::vector<std::unique_ptr<Phrase>> Read(const uint8* data, size_t size) {
    std::vector<std::unique_ptr<Phrase>> phrases;
    // The upper limit also keeps the size within int32 for the buffer below.
    if (data == nullptr || size == 0 || size >= size_t(kMaxFileSize))
        return phrases;
    CxBuffer in(data, int32(size));
    std::vector<int32> ids;
    while (in.offset < in.allocated) {
        // A chunk cut short by the end of the file is where the clipboard ends: the phrase reader would
        // take what it could of it.
        ChunkSpan span;
        if (!PeekChunk(in, span) || int64(span.start) + span.size > in.allocated)
            break;
        auto phrase = std::make_unique<Phrase>(nullptr);
        if (phrase->ReadChunk(in) != kCxOk)
            break;
        ids.push_back(phrase->id);
        phrases.push_back(std::move(phrase));
    }
    // Only an earlier phrase can be a source, so no phrase ghosts itself and no links run in a circle; a
    // ghost of a ghost follows the chain to its root.
    std::vector<std::unique_ptr<Phrase>> linked;
    std::vector<int32> keptIds;
    for (size_t i = 0; i < phrases.size(); ++i) {
        Phrase& phrase = *phrases[i];
        const int32 wanted = phrase.sourceid;
        // The stored link is cleared first and set again only if its source is found among the
        // phrases already kept.
        phrase.source = nullptr;
        phrase.sourceid = 0;
        phrase.sourcedetached = false;
        if (wanted != 0) {
            const auto found = std::find(keptIds.begin(), keptIds.end(), wanted);
            // A ghost whose source never came holds no notes of its own: nothing to paste.
            if (found == keptIds.end())
                continue;
            Phrase* source = linked[size_t(found - keptIds.begin())].get();
            // One hop reaches the root, since every kept phrase already points to its own root. If
            // 2 ghosts 1 and 3 ghosts 2, then 3 finds 2 and takes its source, 1.
            phrase.source = source->source != nullptr ? source->source : source;
        }
        // Added after the lookup, so a phrase cannot find itself, and in step with linked, so one
        // index serves both. A dropped ghost's id is not added, which drops its own ghosts too.
        // Moving the owning pointer leaves the phrase at its address, so links to it hold.
        keptIds.push_back(ids[i]);
        linked.push_back(std::move(phrases[i]));
    }
    for (auto& phrase : linked)
        phrase->id = 0;
    return linked;
}

bool FileAccepted(const char* path) {
    struct stat info {};
    return path != nullptr && *path != 0 && ::stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size > 0 && info.st_size < kMaxFileSize;
}

// Renumbers the phrases' ids through Write, and succeeds only if the whole byte count was written.
bool WriteFile(const char* path, std::vector<std::unique_ptr<Phrase>>& phrases) {
    CxBuffer bytes;
    Write(phrases, bytes);
    return WriteFileAtomically(path, bytes.buffer, size_t(bytes.offset)) == int64(bytes.offset);
}

bool ReadFile(const char* path, std::vector<std::unique_ptr<Phrase>>& out) {
    if (!FileAccepted(path))
        return false;
    const FileHandle handle = OpenRegularFile(path, O_RDONLY);
    if (handle == kInvalidFileHandle)
        return false;
    struct stat info {};
    std::vector<uint8> bytes;
    // The size is taken again from the open handle, because the path may name a different file by
    // now than when it was first checked.
    bool whole = ::fstat(handle, &info) == 0 && info.st_size > 0 && info.st_size < kMaxFileSize;
    if (whole) {
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        // A single read may return fewer bytes than asked for, so it repeats until the buffer is
        // full. An error or an early end leaves done short, and the file is refused.
        while (done < bytes.size()) {
            const ssize_t got = ::read(handle, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        whole = done == bytes.size();
    }
    ::close(handle);
    if (!whole)
        return false;
    // Replaced only once all bytes are in, so a failure leaves out alone. A complete file whose
    // first chunk cannot be read still returns true, with an empty list.
    out = Read(bytes.data(), bytes.size());
    return true;
}

} // namespace phrase_clipboard
