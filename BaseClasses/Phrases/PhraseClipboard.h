#pragma once
// The phrase clipboard: copies of selected phrases that keep their ghost links among themselves, and the
// file that carries them to another running copy of the program ("clipboardphr", one 'phrs' chunk per
// phrase). A ghost's chunk holds no notes, only the clipboard id of its source; the reader links each
// ghost to an earlier phrase of the file, so a file naming unknown ids or ids that point forwards (a
// phrase made its own ghost, or a cycle) links nothing.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

class CxBuffer;
class Phrase;

namespace phrase_clipboard {

// The file is read only when its size lies in 1 .. kMaxFileSize - 1 (512 MiB).
constexpr int64 kMaxFileSize = int64(1) << 29;
constexpr const char* kFileName = "clipboardphr";

// Deep copies of the phrases in their order. A ghost whose source is among the phrases ghosts that
// source's copy; any other ghost becomes an independent phrase with its own copy of its source's notes
// and generators. The copies belong to no track.
std::vector<std::unique_ptr<Phrase>> CopyForClipboard(const std::vector<Phrase*>& phrases);
// Copies of clipboard phrases with their links kept between the copies.
std::vector<std::unique_ptr<Phrase>> CopyKeepingLinks(const std::vector<std::unique_ptr<Phrase>>& phrases);
// Moves every start back by the earliest start; returns the span up to the latest end (start plus source
// length), 0 for none.
int32 Normalise(std::vector<std::unique_ptr<Phrase>>& phrases);

// The chunks of the phrases, numbered 1, 2, ... (the phrases' ids take those numbers).
void Write(std::vector<std::unique_ptr<Phrase>>& phrases, CxBuffer& out);
// The phrases of the bytes up to the first chunk that cannot be read; links resolved, ids cleared.
std::vector<std::unique_ptr<Phrase>> Read(const uint8* data, size_t size);

// Whether the path names a plain file of an accepted size.
bool FileAccepted(const char* path);
// Written to a temporary file and renamed over the old one, so another program never reads half of it.
bool WriteFile(const char* path, std::vector<std::unique_ptr<Phrase>>& phrases);
// False (and nothing read) when the file is not accepted or cannot be read whole.
bool ReadFile(const char* path, std::vector<std::unique_ptr<Phrase>>& out);

} // namespace phrase_clipboard
