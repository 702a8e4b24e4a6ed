#pragma once
// The user's stored shortcut assignments laid over the built-in ones (KeyboardCommands registers those).

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class ShortcutRegistry;

// Lays a stored archive (the six fields of ShortcutRegistry::ArchiveTo) over the registered records. Two
// stored keys of earlier versions are taken to the current ones: M for "New Track" ('2New') becomes -, F
// for 'FLME' becomes M. Entries of unknown commands, and indexes missing a value, are skipped.
void RestoreShortcuts(ShortcutRegistry& registry, const CxMessage& stored);
