#pragma once
// A track template file as a file manager would hold one: the marker and the track's template chunks.

#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <fstream>
#include <string>

// False when the track's chunks or the file could not be written.
inline bool WriteTrackTemplateFile(Track* track, const std::string& path) {
    CxBuffer chunks;
    if (track == nullptr || track->WriteTemplateChunks(chunks) != 0)
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write("QVBN", 4);
    out.write(reinterpret_cast<const char*>(chunks.buffer), chunks.offset);
    return bool(out.flush());
}
