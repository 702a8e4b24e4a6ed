#include "Duolith/Colors/ColorManager.h"

#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Colors/ColorArithmetic.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32 kSame = 0xFFFFFFFE;
constexpr uint32 kNotSet = 0xFFFFFFFD;
// References chain through roles; a table that loops is cut off here instead of recursing forever.
constexpr int32 kMaxReferenceDepth = 16;

constexpr int32 kSchemeCount = 7;
// In the order ApplyScheme compares the names; the tables below list the schemes after the first.
constexpr const char* kSchemeNames[kSchemeCount] = {"Default V3", "Dark",     "Orlen.Default", "Desert",
                                                    "Default V2", "Windy 10", "OS Y"};

struct LibraryRole {
    uint32 id;
    const char* name;
    uint32 registered;
    uint32 schemes[kSchemeCount - 1];
};

struct SchemeRow {
    uint32 id;
    uint32 values[kSchemeCount];
};

// clang-format off
#include "Duolith/Colors/LibraryRoles.inc"
// clang-format on

std::atomic<ColorManager*> gInstance{nullptr};

bool IsReference(uint32 value) {
    return value >= 1 && value <= 0xFFFFFF;
}

CxColor FromHsv(uint32 hsv) {
    return HsvToRgbPacked(hsv);
}

CxColor HsvResult(uint32 h, uint32 s, uint32 v, uint32 alpha) {
    return FromHsv(alpha << 24 | (h & 0xFF) << 16 | (s & 0xFF) << 8 | (v & 0xFF));
}

uint32 ResolveForIcons(uint32 color) {
    return ColorManager::Resolve(color);
}

void CopyName(char (&target)[64], const char* name) {
    std::memset(target, 0, sizeof target);
    if (name != nullptr)
        std::strncpy(target, name, sizeof target - 1);
}

} // namespace

CxColor ApplyColorModifier(CxColor c, uint32 h, uint32 modifier) {
    const uint32 operation = (modifier >> 8) & 0xF;
    const uint32 a = modifier & 0xFF;
    if (h == 0)
        h = RgbToHsvPacked(c);
    const uint32 hue = (h >> 16) & 0xFF, sat = (h >> 8) & 0xFF;
    const uint32 l = ColorLuminance(c);
    switch (operation) {
    case 1:
        return BlendColor(c, a << 24 | 0xFFFFFF);
    case 2:
        return BlendColor(c, a << 24);
    case 3:
        return (c & 0xFFFFFF) | a << 24;
    case 4:
        return HsvAddSaturationToRgb(h, a);
    case 5:
        return HsvSubSaturationToRgb(h, a);
    case 6:
        return HsvSetSaturationToRgb(h, a);
    case 7:
        return HsvLimitSaturationToRgb(h, a);
    case 8:
        return l > a ? 0xFF000000u : 0xFFFFFFFFu;
    case 9: {
        const uint32 n = l > 140 ? (a & 0xF) : (a >> 4);
        return 0xFF000000u | n * 0x111111u;
    }
    case 10: {
        int32 s = static_cast<int32>(sat);
        const int32 lum = static_cast<int32>(l);
        int32 v = 0;
        if (lum < 100) {
            s = s > 20 ? s - 20 : s;
            v = 220;
        } else if (lum < 120) {
            s = s > lum - 80 ? s - lum + 80 : s;
            v = lum + 120;
        } else if (lum < 140) {
            s = s < 355 - lum ? s + lum - 100 : s;
            v = 270 - lum;
        } else {
            s = s < 235 ? s + 20 : s;
            v = 150;
        }
        s = std::clamp(s, 0, 255);
        v = std::clamp(v, 0, 255);
        return 0xFF000000u | HsvResult(hue, static_cast<uint32>(s), static_cast<uint32>(v), 0xFF);
    }
    case 11:
        return HsvShiftHueToRgb(h, a);
    case 12:
        return l > 140 ? 0xFF000000u : 0xFFFFFFFFu;
    case 13:
        return l < 141 ? (a << 24 | 0xFFFFFF) : a << 24;
    default:
        return c;
    }
}

ColorManager::ColorManager() = default;

ColorManager::~ColorManager() {
    ColorManager* self = this;
    if (gInstance.compare_exchange_strong(self, nullptr))
        SetIconColorResolver(nullptr);
}

ColorManager* ColorManager::Instance() {
    return gInstance.load();
}

void ColorManager::Install(ColorManager* manager) {
    gInstance.store(manager);
    SetIconColorResolver(manager != nullptr ? &ResolveForIcons : nullptr);
}

uint32 ColorManager::Resolve(uint32 value) {
    ColorManager* manager = gInstance.load();
    return manager != nullptr ? manager->ResolveColor(value) : value;
}

ColorRole* ColorManager::FindByCode(uint32 code) {
    for (ColorRole& role : mRoles) {
        if ((role.id & 0xFFFF0000u) == (code & 0xFFFFF000u))
            return &role;
    }
    return nullptr;
}

ColorRole* ColorManager::FindExact(uint32 id) {
    for (ColorRole& role : mRoles) {
        if (role.id == id)
            return &role;
    }
    return nullptr;
}

uint32 ColorManager::ResolveColor(uint32 value) {
    std::lock_guard guard(mMutex);
    return ResolveLocked(value, 0);
}

uint32 ColorManager::ResolveLocked(uint32 value, int32 depth) {
    if (value == 0 || value > 0xFFFFFF)
        return value;
    ColorRole* role = FindByCode(value);
    if (role == nullptr || depth > kMaxReferenceDepth)
        return value;
    const uint32 modifier = value & 0xFFF;
    uint32 color = 0, hsv = 0;
    if (role->value > 0xFFFFFF) {
        color = role->value;
        hsv = role->hsv > 0xFFFFFF ? role->hsv : 0;
    } else if (IsReference(role->value)) {
        color = ResolveLocked(role->value, depth + 1);
    } else if (IsReference(role->hsv)) {
        color = ResolveLocked(role->hsv, depth + 1);
    } else {
        role->value = FromHsv(role->hsv);
        color = role->value;
        hsv = role->hsv;
    }
    if (modifier == 0)
        return color;
    if (color == 0 && hsv > 0xFFFFFF)
        color = FromHsv(hsv);
    if (hsv == 0 && role->value == color && color > 0xFFFFFF && role->hsv == 0)
        role->hsv = hsv = RgbToHsvPacked(color);
    return ApplyColorModifier(color, hsv, modifier);
}

uint32 ColorManager::ResolveHSV(uint32 code) {
    std::lock_guard guard(mMutex);
    return ResolveHSVLocked(code, 0);
}

uint32 ColorManager::ResolveHSVLocked(uint32 code, int32 depth) {
    ColorRole* role = FindExact(code & 0xFFFFF000u);
    if (role == nullptr || depth > kMaxReferenceDepth)
        return code & 0xFFFFF000u;
    if (role->hsv > 0xFFFFFF)
        return role->hsv;
    if (IsReference(role->hsv))
        return ResolveHSVLocked(role->hsv, depth + 1);
    if (IsReference(role->value))
        return ResolveHSVLocked(role->value, depth + 1);
    role->hsv = RgbToHsvPacked(role->value);
    return role->hsv;
}

uint32 ColorManager::GetRoleReference(uint32 code) {
    std::lock_guard guard(mMutex);
    const ColorRole* role = FindExact(code & 0xFFFFF000u);
    if (role == nullptr)
        return 0;
    if (IsReference(role->value))
        return role->value;
    return IsReference(role->hsv) ? role->hsv : 0;
}

void ColorManager::SetRole(uint32 id, uint32 value, const char* name) {
    std::lock_guard guard(mMutex);
    if (ColorRole* role = FindExact(id)) {
        CopyName(role->name, name);
        return;
    }
    ColorRole role;
    role.id = id;
    role.value = value;
    CopyName(role.name, name);
    mRoles.push_back(role);
}

void ColorManager::SetRoleFromHSV(uint32 id, uint32 hsv, const char* name) {
    std::lock_guard guard(mMutex);
    if (ColorRole* role = FindExact(id)) {
        CopyName(role->name, name);
        return;
    }
    ColorRole role;
    role.id = id;
    role.hsv = hsv;
    CopyName(role.name, name);
    mRoles.push_back(role);
}

void ColorManager::SetRoleValue(uint32 id, uint32 value) {
    std::lock_guard guard(mMutex);
    if (ColorRole* role = FindExact(id)) {
        role->value = value;
        role->hsv = 0;
    }
}

void ColorManager::SetRoleHSV(uint32 id, uint32 hsv) {
    std::lock_guard guard(mMutex);
    if (ColorRole* role = FindExact(id)) {
        role->hsv = hsv;
        role->value = 0;
    }
}

int32 ColorManager::CountRoles() const {
    std::lock_guard guard(mMutex);
    return static_cast<int32>(mRoles.size());
}

void ColorManager::GetRoleAt(int32 index, char* name, uint32* id) const {
    std::lock_guard guard(mMutex);
    const bool inside = index >= 0 && index < static_cast<int32>(mRoles.size());
    if (name != nullptr) {
        std::memset(name, 0, 64);
        if (inside)
            std::memcpy(name, mRoles[static_cast<size_t>(index)].name, 63);
    }
    if (id != nullptr)
        *id = inside ? mRoles[static_cast<size_t>(index)].id : 0;
}

void ColorManager::BuildScheme() {
    for (const LibraryRole& role : kLibraryRoles)
        SetRole(role.id, role.registered, role.name);
    ApplyScheme("Dark", true);
}

void ColorManager::ApplyRecord(const ColorSchemeEntry& entry, bool updateOnly) {
    if (ColorRole* role = FindExact(entry.id)) {
        role->value = entry.color;
        role->hsv = entry.hsv;
        return;
    }
    if (updateOnly || mRoles.size() >= kMaxRoles)
        return;
    ColorRole role;
    role.id = entry.id;
    role.value = entry.color;
    role.hsv = entry.hsv;
    mRoles.push_back(role);
}

bool ColorManager::ApplyScheme(const char* scheme, bool updateOnly) {
    int32 index = 0;
    if (scheme != nullptr) {
        while (index < kSchemeCount && std::strcmp(scheme, kSchemeNames[index]) != 0)
            ++index;
        if (index == kSchemeCount)
            return false;
    }
    std::lock_guard guard(mMutex);
    for (const LibraryRole& role : kLibraryRoles) {
        // The two tab shading parameters belong to no scheme.
        if (role.id == 0xEEFFFF || role.id == 0xEFFFFF)
            continue;
        uint32 color = index == 0 ? role.registered : role.schemes[index - 1];
        if (color == kNotSet)
            continue;
        if (color == kSame)
            color = role.registered;
        ApplyRecord(ColorSchemeEntry{role.id, 0, color}, updateOnly);
    }
    for (const SchemeRow& row : kApplicationRows) {
        if (row.values[index] != kNotSet)
            ApplyRecord(ColorSchemeEntry{row.id, 0, row.values[index]}, updateOnly);
    }
    return true;
}

bool ColorManager::SaveToFile(const char* path) const {
    const std::vector<uint8> bytes = ExportTable();
    return path != nullptr &&
           WriteBufferToFile(path, bytes.data(), uint32(bytes.size())) == int32(bytes.size());
}

int32 ColorManager::LoadFromFile(const char* path) {
    if (path == nullptr)
        return 0;
    void* block = nullptr;
    const int32 size = ReadFileToBuffer(path, &block);
    int32 records = 0;
    if (size > 0)
        records = ImportTable(static_cast<const uint8*>(block), size, false);
    std::free(block);
    return records;
}

std::vector<uint8> ColorManager::ExportTable() const {
    std::lock_guard guard(mMutex);
    std::vector<uint8> bytes;
    bytes.reserve(mRoles.size() * kColorSchemeEntrySize);
    for (const ColorRole& role : mRoles) {
        for (uint32 word : {role.id, role.hsv, role.value}) {
            for (int32 shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<uint8>(word >> shift));
        }
    }
    return bytes;
}

int32 ColorManager::ImportTable(const uint8* bytes, int32 byteCount, bool updateOnly) {
    if (bytes == nullptr || byteCount < kColorSchemeEntrySize)
        return 0;
    std::lock_guard guard(mMutex);
    int32 records = 0;
    for (int32 offset = 0; offset + kColorSchemeEntrySize <= byteCount; offset += kColorSchemeEntrySize) {
        uint32 words[3];
        for (int32 w = 0; w < 3; ++w) {
            const uint8* p = bytes + offset + w * 4;
            words[w] = uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
        }
        ApplyRecord(ColorSchemeEntry{words[0], words[1], words[2]}, updateOnly);
        ++records;
    }
    return records;
}
