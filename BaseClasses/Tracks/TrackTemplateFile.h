#pragma once
// A track template file as a musician drops or picks it: its bytes are read before the song's lock is
// taken, and go to Track::FromTemplateBytes under it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

inline constexpr int64 kMinTrackTemplateFileSize = 4;
inline constexpr int64 kMaxTrackTemplateFileSize = int64(16) << 20;

// A regular file of kMinTrackTemplateFileSize bytes up to kMaxTrackTemplateFileSize read whole (one that
// outgrows the limit while it is read is refused). False when refused; bytes then holds nothing.
bool ReadTrackTemplateFile(const char* path, std::vector<uint8>& bytes);
