#pragma once
// The keyboard shortcuts that exist from start-up, and the user's stored assignments laid over them. The
// track page's link registers them once, when the pages are built, and stores the registry under
// "shortcuts" of the application context when the pages go.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class ShortcutRegistry;

inline constexpr int32 kDefaultShortcutCount = 167;

// Appends the default records in their fixed order; nothing when the registry already holds records.
void RegisterDefaultShortcuts(ShortcutRegistry& registry);
// Lays a stored archive (the six fields of ShortcutRegistry::ArchiveTo) over the registered records. Two
// stored keys of earlier versions are taken to the current ones: M for "New Track" ('2New') becomes -, F
// for 'FLME' becomes M. Entries of unknown commands, and indexes missing a value, are skipped.
void RestoreShortcuts(ShortcutRegistry& registry, const CxMessage& stored);
