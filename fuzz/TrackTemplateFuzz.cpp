// A dropped track template, as the drop takes it: the file read whole within its limits, the marker,
// the track chunk and the plug-in chunk read for the composition, the track added to it and the
// composition brought up to date and written. Short files and files with another marker give no track;
// every other input gives a track that writes its chunk and a composition that writes and reads back,
// without a crash, hang or unbounded allocation. The track is then stored as a template of the library
// under its own name, as the track menu stores one: the store succeeds whatever the name, a later store
// succeeds too, and a fresh library finds both templates.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTemplateFile.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SongFileFixtures.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    static const std::string path = FuzzScratchFolder() + "/Dropped.qvTRAK";
    FuzzWriteFile(path, data, size);
    std::vector<uint8> bytes;
    const bool read = ReadTrackTemplateFile(path.c_str(), bytes);
    FUZZ_CHECK(read == (int64(size) >= kMinTrackTemplateFileSize));
    if (!read)
        return 0;
    FUZZ_CHECK(bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0);

    Song song;
    songfixture::BuildFixtureSong(song);
    const int32 tracks = song.CountTracks();
    std::unique_ptr<Track> track(Track::FromTemplateBytes(bytes.data(), int32(bytes.size()), &song));
    const bool marked =
        size >= 12 && (std::memcmp(data, "QVBN", 4) == 0 || std::memcmp(data, "NBVQ", 4) == 0);
    FUZZ_CHECK((track != nullptr) == marked);
    if (track == nullptr)
        return 0;
    FUZZ_CHECK(track->GetId() == -1);
    CxBuffer chunk;
    FUZZ_CHECK(track->WriteTemplateChunks(chunk) == 0);

    Track* added = track.release();
    song.AddTrack(added);
    for (int32 i = 0; i < song.CountTracks(); ++i)
        song.TrackAt(i)->SetMidiInputEnabled(song.TrackAt(i) == added);
    FUZZ_CHECK(song.CountTracks() == tracks + 1);
    song.UpdateStructure();
    CxBuffer image;
    FUZZ_CHECK(song.Write(image) == 0);
    Song again;
    CxBuffer reading(image.buffer, image.offset);
    FUZZ_CHECK(again.Read(reading) == 0);
    FUZZ_CHECK(again.CountTracks() == tracks + 1);

    const std::string folder = FuzzScratchFolder() + "/Templates";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directory(folder, error);
    {
        TrackTemplateDB library(folder.c_str(), "Tracks.qvTRAK");
        FUZZ_CHECK(library.StoreTrack(added, nullptr, "") == 0);
        FUZZ_CHECK(library.StoreTrack(added, "Later", "") == 0);
    }
    TrackTemplateDB reloaded(folder.c_str(), "Tracks.qvTRAK");
    FUZZ_CHECK(reloaded.FindByName("Later", "") != nullptr);
    FUZZ_CHECK(reloaded.CountRecords() ==
               (CompareNoCase(added->GetDisplayName().Text(), "Later") == 0 ? 1 : 2));
    return 0;
}
