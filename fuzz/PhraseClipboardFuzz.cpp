// The phrase clipboard file as another running copy of the program may have left it: whatever the bytes,
// every phrase read links only to an earlier phrase of the result (never to itself, never in a circle),
// and what was read writes and reads back as the same phrases with the same links.
#include "fuzz/FuzzSupport.h"
#include "fuzz/PhraseChunkFixtures.h"

#include "BaseClasses/Phrases/PhraseClipboard.h"

#include <algorithm>

namespace {

std::vector<int32> SourceIndexes(const std::vector<std::unique_ptr<Phrase>>& phrases) {
    std::vector<int32> indexes;
    for (size_t i = 0; i < phrases.size(); ++i) {
        int32 found = -1;
        for (size_t j = 0; j < i; ++j)
            if (phrases[i]->source == phrases[j].get())
                found = int32(j);
        FUZZ_CHECK(phrases[i]->source == nullptr || found >= 0);
        FUZZ_CHECK(phrases[i]->source == nullptr || phrases[size_t(found)]->source == nullptr);
        indexes.push_back(found);
    }
    return indexes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static phrasechunks::Prototypes prototypes;
    std::vector<std::unique_ptr<Phrase>> read = phrase_clipboard::Read(data, size);
    const std::vector<int32> links = SourceIndexes(read);
    CxBuffer written;
    phrase_clipboard::Write(read, written);
    std::vector<std::unique_ptr<Phrase>> again =
        phrase_clipboard::Read(written.buffer, size_t(std::max(0, written.offset)));
    FUZZ_CHECK(again.size() == read.size());
    FUZZ_CHECK(SourceIndexes(again) == links);
    return 0;
}
