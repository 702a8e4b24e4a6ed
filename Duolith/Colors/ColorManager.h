#pragma once
// The colour roles of the whole user interface. A colour field of a view holds a literal 0xAARRGGBB
// colour (above 0xFFFFFF), 0, or a role code: role byte in bits 16-23, a modifier operation in bits 8-11
// and its amount in bits 0-7. Views resolve their fields each time they draw, so changing a role
// recolours every window at its next repaint. Numeric drawing parameters sit under role byte << 16 with
// the low 16 bits set.
//
// One manager exists at a time, reached through Instance(); every operation locks the table.

#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>
#include <string>
#include <vector>

struct ColorRole {
    uint32 id = 0;
    uint32 value = 0;
    uint32 hsv = 0;
    char name[64] = {};
};

// One record of scheme tables and exported tables: role id, HSV word, colour word (12 bytes, LE).
struct ColorSchemeEntry {
    uint32 id;
    uint32 hsv;
    uint32 color;
};
constexpr int32 kColorSchemeEntrySize = 12;

class ColorManager {
public:
    ColorManager();
    ColorManager(const ColorManager&) = delete;
    ColorManager& operator=(const ColorManager&) = delete;
    ~ColorManager();

    // The installed manager, or null. Install replaces it (the caller owns both) and makes icons resolve
    // their colour roles through it.
    static ColorManager* Instance();
    static void Install(ColorManager* manager);
    // Resolves through the installed manager; a role code stays as it is without one.
    static uint32 Resolve(uint32 value);

    uint32 ResolveColor(uint32 value);
    uint32 ResolveHSV(uint32 code);
    uint32 GetRoleReference(uint32 code);

    void SetRole(uint32 id, uint32 value, const char* name);
    void SetRoleFromHSV(uint32 id, uint32 hsv, const char* name);
    void SetRoleValue(uint32 id, uint32 value);
    void SetRoleHSV(uint32 id, uint32 hsv);
    int32 CountRoles() const;
    // Copies the display name (64 bytes) and id; outside the table an empty name and id 0.
    void GetRoleAt(int32 index, char* name, uint32* id) const;

    // Registers the library roles, then applies "Dark" in update-only mode.
    void BuildScheme();
    // The built-in schemes "Default V3" (also for null), "Dark", "Orlen.Default", "Desert", "Default V2",
    // "Windy 10" and "OS Y" (names compared exactly). An unknown name changes nothing and gives false.
    bool ApplyScheme(const char* scheme, bool updateOnly);

    // The table as records (12 bytes each, in table order).
    std::vector<uint8> ExportTable() const;
    // Applies whole records from the bytes (a trailing partial record is ignored); unknown ids are
    // appended unless updateOnly, while the table holds fewer than kMaxRoles. Returns the number of
    // records read.
    int32 ImportTable(const uint8* bytes, int32 byteCount, bool updateOnly);
    // Every colour lookup walks the table, and the table is kept in the settings: a theme full of made-up
    // ids must neither slow each drawing nor every later start.
    static constexpr size_t kMaxRoles = 2048;

    // Theme files (".qvTHEME"): nothing but the table's records. Saving replaces the file as a whole;
    // false when it could not be written. Loading reads at most 4 MiB, applies the whole records (ids the
    // table lacks are appended without names) and returns how many it read; an unreadable file changes
    // nothing.
    bool SaveToFile(const char* path) const;
    int32 LoadFromFile(const char* path);

private:
    ColorRole* FindByCode(uint32 code);
    ColorRole* FindExact(uint32 id);
    uint32 ResolveLocked(uint32 value, int32 depth);
    uint32 ResolveHSVLocked(uint32 code, int32 depth);
    void ApplyRecord(const ColorSchemeEntry& entry, bool updateOnly);

    mutable std::recursive_mutex mMutex;
    std::vector<ColorRole> mRoles;
};

// Applies a modifier (operation in bits 8-11, amount in bits 0-7) to a colour whose HSV form is given
// (0 = compute it).
CxColor ApplyColorModifier(CxColor color, uint32 hsv, uint32 modifier);
