#pragma once
// The "Master Track" and "Structure" pages joined to the main window: its song, history, alerts,
// closest-match option, playhead, playback and the song editor's view of the composition.

#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/StructureInspector.h"

class ShellServices;

// Created under the editor's application context; the caller keeps it with the other page contexts.
MasterTrackInspector* CreateMasterTrackInspector(ShellServices* editor);
// The page of the running program, or null.
MasterTrackInspector* FindMasterTrackInspector();
// The "Structure" page, which opens the "Master Track" page on the fragments picked in it.
StructureInspector* CreateStructureInspector(ShellServices* editor);
