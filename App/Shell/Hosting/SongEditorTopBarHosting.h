#pragma once
// The song editor's top bar joined to the main window: its file, structure, help and browser requests and
// the record counts its browser menu shows.

class SongEditorContext;
class ShellServices;

void InstallSongEditorTopBar(ShellServices* editor, SongEditorContext* context);
// The browser context a request code opens ('db!P' "PhraseDB" ...), or null for other codes.
const char* BrowserContextOfCode(unsigned int code);
