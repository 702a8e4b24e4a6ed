#pragma once
// The "Master Track" page joined to the main window: its song, history, alerts, closest-match option,
// playhead, playback and the song editor's view of the composition.

#include "App/Inspectors/MasterTrackInspector.h"

class VARNEditor;

// Created under the editor's application context; the caller keeps it with the other page contexts.
MasterTrackInspector* CreateMasterTrackInspector(VARNEditor* editor);
// The page of the running program, or null.
MasterTrackInspector* FindMasterTrackInspector();
