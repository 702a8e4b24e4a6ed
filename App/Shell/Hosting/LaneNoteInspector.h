#pragma once
// The song editor's Note inspector: it shows the notes selected in a lane, writes its property edits into
// them (one "Notes changed" step each) and hands its commands to the lane and the song editor.

#include "CORVEX/UtilityKit/CxTypes.h"

class Context;
class CxMessage;
class NoteInspector;
class PhraseEditorElement;
class SongEditor;
class SongEditorContext;

class LaneNoteInspector {
public:
    // The inspector is a child of the parent context (the context tree deletes it).
    LaneNoteInspector(Context* parent, SongEditorContext* context);
    LaneNoteInspector(const LaneNoteInspector&) = delete;
    LaneNoteInspector& operator=(const LaneNoteInspector&) = delete;

    // 'Sel!' shows the lane's selection; 'open' opens the panel on the song editor's window. False for
    // other messages.
    bool Handle(CxMessage* message);
    // The lane's selected notes replace those shown (none when the lane is no longer in the song editor).
    void Show(PhraseEditorElement* element);
    // Shows no notes (after a note mapping choice, which may change what the selection is).
    void Clear();
    // Closes the panel when it is shown; the inspector's own looper takes it down.
    void Close();
    NoteInspector* Inspector() const { return mInspector; }
    PhraseEditorElement* Element() const { return mElement; }

private:
    // The lane still drawn by the song editor; null once it has gone.
    PhraseEditorElement* LiveElement() const;
    // The lane's tracks rendered again after an edit, then the step.
    void Edited();
    void RenderEdited();
    void Command(uint32 code);
    // The clipboard's first phrase into the lane at the song editor's playhead, which then moves past the
    // latest end of its notes; false when there was nothing to paste.
    bool Paste(PhraseEditorElement* element, SongEditor* view);

    SongEditorContext* mContext;
    NoteInspector* mInspector;
    PhraseEditorElement* mElement = nullptr;
};
