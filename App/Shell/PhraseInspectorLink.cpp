/*
 * Gives the phrase inspector page its access to the editor. The link creates the page with itself
 * as host, and the page's requests for the selection, the song, the locks and the history are
 * passed on to the editor. One link at a time is published through gLink, set up by
 * InstallPhraseInspector and taken down by RemovePhraseInspector.
 */
#include "App/Shell/PhraseInspectorLink.h"

#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>

namespace {

std::atomic<PhraseInspectorLink*> gLink{nullptr};

} // namespace

PhraseInspectorLink::PhraseInspectorLink(VARNEditor* editor) : mEditor(editor) {
    Context* app = editor != nullptr ? editor->ApplicationContext() : nullptr;
    mPage = new UIPhraseInspector(app, this);
    gLink.store(this);
}

PhraseInspectorLink::~PhraseInspectorLink() {
    // Cleared first, so that Get() no longer hands out a link that is being destroyed; the page
    // loses its host before it is deleted.
    gLink.store(nullptr);
    mPage->SetHost(nullptr);
    delete mPage;
}

PhraseInspectorLink* PhraseInspectorLink::Get() {
    return gLink.load();
}

std::vector<Phrase*> PhraseInspectorLink::SelectedPhrases() {
    // The song editor's rule: selected phrases in track order, linked copies left out.
    std::vector<Phrase*> selected;
    Song* song = CurrentSong();
    if (song == nullptr)
        return selected;
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        Track* track = song->TrackAt(t);
        for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            // A phrase with a source counts as a copy only until it is detached.
            const bool linkedCopy = phrase->source != nullptr && !phrase->sourcedetached;
            if (phrase->selected && !linkedCopy)
                selected.push_back(phrase);
        }
    }
    return selected;
}

Song* PhraseInspectorLink::CurrentSong() {
    return mEditor->GetSong();
}

Song* PhraseInspectorLink::LockSong() {
    return mEditor->LockCurrentSong();
}

void PhraseInspectorLink::UnlockSong(Song* song) {
    VARNEditor::UnlockSong(song);
}

bool PhraseInspectorLink::LockViews() {
    UIWindow* window = mEditor->GetWindow();
    // Without a window the lock counts as taken; UnlockViews then does nothing.
    return window == nullptr || window->LockViews();
}

void PhraseInspectorLink::UnlockViews() {
    if (UIWindow* window = mEditor->GetWindow())
        window->UnlockViews();
}

void PhraseInspectorLink::RecordHistoryStep(const char* text) {
    mEditor->RecordHistoryStep(text);
}

void InstallPhraseInspector(VARNEditor* editor) {
    // A second call keeps the first link and its editor.
    if (PhraseInspectorLink::Get() == nullptr)
        new PhraseInspectorLink(editor);
}

void RemovePhraseInspector() {
    delete PhraseInspectorLink::Get();
}
