#include "App/Shell/Hosting/LaneNoteInspector.h"

#include "App/Inspectors/NoteInspector.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int32 kOpenOptions = 25;
constexpr int32 kNotesChanged = 4;

// The keys of note editing that act on one lane.
bool IsLaneKeyCommand(uint32 code) {
    for (const uint32 key : {FourCC("seal"), FourCC("past"), FourCC("mvlt"), FourCC("mvrt"), FourCC("mvup"),
                             FourCC("mvdn"), FourCC("2New")})
        if (code == key)
            return true;
    return false;
}

} // namespace

LaneNoteInspector::LaneNoteInspector(Context* parent, SongEditorContext* context)
    : mContext(context), mInspector(new NoteInspector(parent, false)) {
    mInspector->SetChangeCallback([this] { Edited(); });
    mInspector->SetEditFrame([this](const std::function<void()>& edit) {
        // The lanes' notes are drawn under their window's view lock and played and saved under the
        // composition's: an edit from the inspector holds both.
        SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
        const SongEditHold held(view != nullptr ? view->Window() : nullptr,
                                view != nullptr ? view->GetSong() : nullptr);
        edit();
    });
    mInspector->SetCommandSink([this](uint32 code, NoteInspector&) {
        // The inspector's buttons run on its own thread: the lanes' notes change under their window's
        // view lock, as a lane key's command does.
        SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
        UIViewLock lock(view != nullptr ? view->Window() : nullptr);
        Command(code);
    });
    // Chord, scale and bass: the song editor re-expresses its selection against the harmony at each note
    // and records the step itself.
    mInspector->SetKindConverter([this](int32 conversion) {
        if (SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr)
            view->SetSelectedNoteKind(conversion);
    });
    mInspector->SetOpener([this](CxPoint at) {
        SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
        UIWindow* window = view != nullptr ? view->Window() : nullptr;
        if (window == nullptr)
            return;
        Show(LiveElement());
        OpenInspector(mInspector->Link(), window, at, kOpenOptions);
    });
}

PhraseEditorElement* LaneNoteInspector::LiveElement() const {
    SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
    if (view == nullptr || mElement == nullptr)
        return nullptr;
    const std::vector<PhraseEditorElement*>& lanes = view->PianoRolls();
    return std::find(lanes.begin(), lanes.end(), mElement) != lanes.end() ? mElement : nullptr;
}

bool LaneNoteInspector::Handle(CxMessage* message) {
    if (message == nullptr)
        return false;
    if (message->what == FourCC("Sel!")) {
        // The song editor rebuilds its lanes under its window's view lock: the lane chosen is kept and
        // looked up among them under it.
        SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
        UIViewLock lock(view != nullptr ? view->Window() : nullptr);
        void* editor = nullptr;
        message->FindPointer("editor", &editor);
        if (editor != nullptr)
            mElement = static_cast<PhraseEditorElement*>(editor);
        Show(LiveElement());
        return true;
    }
    if (message->what == FourCC("open"))
        return mInspector->MessageReceived(message) != 0;
    // A key of note editing for the lane pressed last: that lane becomes the one shown and edited.
    void* editor = nullptr;
    if (IsLaneKeyCommand(message->what) && message->FindPointer("editor", &editor) == kCxOk) {
        SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
        UIViewLock lock(view != nullptr ? view->Window() : nullptr);
        mElement = static_cast<PhraseEditorElement*>(editor);
        if (LiveElement() != nullptr)
            Command(message->what);
        return true;
    }
    return false;
}

void LaneNoteInspector::Show(PhraseEditorElement* element) {
    mElement = element;
    // The lanes' notes change under their window's view lock (a drag on the mouse worker renders them
    // again): they are collected and read into the inspector's pages under it. A lane the song editor
    // draws is no view of the window's tree: its window is the one it draws in.
    UIWindow* window = element != nullptr ? element->TargetWindow() : nullptr;
    const bool locked = window != nullptr && window->LockViews();
    std::vector<NoteInspector::NoteRef> shown;
    if (element != nullptr) {
        std::vector<PhraseEditorElement::NoteRef> refs;
        element->CollectSelectedNotes(&refs);
        for (const PhraseEditorElement::NoteRef& ref : refs)
            shown.push_back({ref.phrase, ref.definition, ref.index});
    }
    mInspector->SetTrack(element != nullptr && element->CountTracks() > 0 ? element->TrackAt(0) : nullptr);
    mInspector->ShowNotes(shown);
    if (locked)
        window->UnlockViews();
}

void LaneNoteInspector::Clear() {
    mInspector->ShowNotes({});
}

void LaneNoteInspector::Close() {
    if (PanelLinkIsShown(mInspector->Link()))
        mInspector->PostWhat(UIInspector::kClose, true, 0);
}

void LaneNoteInspector::Edited() {
    SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
    {
        const SongEditHold held(view != nullptr ? view->Window() : nullptr,
                                view != nullptr ? view->GetSong() : nullptr);
        RenderEdited();
    }
    if (mContext != nullptr)
        mContext->RecordEditUndoStep(kNotesChanged);
}

void LaneNoteInspector::RenderEdited() {
    // Without a lane there is nothing to re-render, but the edit is still a step of its own.
    PhraseEditorElement* element = LiveElement();
    for (int32 t = 0; element != nullptr && t < element->CountTracks(); ++t) {
        Track* track = element->TrackAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
            track->TrackPhraseAt(p)->ConvertToEdited(true);
        track->RefreshAllPhrases(false);
        track->UpdateRange(0, Track::kWholeSong);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
            element->RenderEdited(track->TrackPhraseAt(p));
    }
    SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
    if (element != nullptr && view != nullptr)
        view->Relayout();
}

bool LaneNoteInspector::Paste(PhraseEditorElement* element, SongEditor* view) {
    std::unique_ptr<Phrase> source = mContext->notesToPaste ? mContext->notesToPaste() : nullptr;
    if (source == nullptr || element == nullptr || source->definition.CountNotes() == 0)
        return false;
    const int32 at = view->Playhead();
    // The run goes into the lane's phrase under the playhead, or a new one there.
    element->focusPhrase = nullptr;
    for (int32 i = 0; i < element->CountPhrases(); ++i) {
        Phrase* phrase = element->PhraseAt(i);
        if (phrase != nullptr && phrase->Start() <= at && at < phrase->Start() + phrase->Length()) {
            element->focusPhrase = phrase;
            break;
        }
    }
    const PhraseDefinition& notes = source->definition;
    for (int32 i = 0; i < notes.CountNotes(); ++i)
        element->PasteNote(at, notes.NoteAt(i), i == 0);
    element->Invalidate(0);
    Edited();
    // Past the latest end: a long note earlier in the run may outlast the last one.
    int32 end = 0;
    for (const PhraseNote& note : notes.notes)
        end = std::max(end, note.End());
    view->MovePlayheadTo(int32(std::min<int64>(int64(at) + end, INT32_MAX)), false);
    return true;
}

void LaneNoteInspector::Command(uint32 code) {
    PhraseEditorElement* element = LiveElement();
    SongEditor* view = mContext != nullptr ? mContext->EditorView() : nullptr;
    if (view == nullptr)
        return;
    switch (code) {
    case FourCC("2New"):
        if (element == nullptr)
            return;
        // The lane records "Notes created" through its own context and tells its window.
        element->MoveSelectedNotesToNewPhrase();
        break;
    case FourCC("Remo"):
    case FourCC("remo"):
        view->DeleteSelectedNotes();
        break;
    case FourCC("Clip"):
    case FourCC("copy"):
        if (mContext->notesCopied)
            mContext->notesCopied(view->CopySelectedNotes());
        return;
    case FourCC("cut "):
        if (mContext->notesCopied)
            mContext->notesCopied(view->CopySelectedNotes());
        view->DeleteSelectedNotes();
        break;
    case FourCC("past"):
        if (!Paste(element, view))
            return;
        break;
    case FourCC("SAll"):
    case FourCC("seal"):
    case FourCC("Dese"):
    case FourCC("dese"):
        if (element == nullptr)
            return;
        if (code == FourCC("SAll") || code == FourCC("seal"))
            element->SelectAllNotes();
        else
            element->DeselectAllNotes();
        element->Invalidate(0);
        break;
    case FourCC("mvlt"):
    case FourCC("mvrt"):
    case FourCC("mvup"):
    case FourCC("mvdn"):
        if (element == nullptr)
            return;
        element->MoveSelectedNotes(code == FourCC("mvlt")   ? -256
                                   : code == FourCC("mvrt") ? 256
                                                            : 0,
                                   code == FourCC("mvup")   ? 1
                                   : code == FourCC("mvdn") ? -1
                                                            : 0);
        element->FitPhrasesToNotes();
        element->Invalidate(0);
        break;
    default:
        return;
    }
    Show(LiveElement());
}
