// The Generator tab's composition preview: the composition plays over the phrase's range with the edited
// copy's settings in place of the phrase's own. The phrase's own settings are kept aside and go back as
// soon as the preview stops, and before anything could keep the edited ones: an edit, a save, an undo or
// another composition. They go back only into a phrase still in the composition, found by track and id.
#include "App/SongEditor/TimelineRulerStrip.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"

namespace {

Track* OwnTrack(const Phrase* phrase) {
    return phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
}

Phrase* FindInTrack(Track* track, int32 phraseId) {
    for (int32 i = 0; track != nullptr && i < track->TrackPhraseCount(); ++i)
        if (Phrase* phrase = track->TrackPhraseAt(i); phrase != nullptr && phrase->id == phraseId)
            return phrase;
    return nullptr;
}

} // namespace

UIPhraseInspector::OwnEdit::OwnEdit(UIPhraseInspector& inspector) : owner(inspector) {
    outer = owner.mOwnEditThread.load() != std::this_thread::get_id();
    if (!outer)
        return;
    lent = owner.RestoreCompositionPreview();
    owner.mOwnEditThread.store(std::this_thread::get_id());
}

UIPhraseInspector::OwnEdit::~OwnEdit() {
    if (!outer)
        return;
    owner.mOwnEditThread.store(std::thread::id());
    if (lent && owner.mInSongPlaying.load())
        owner.LendCompositionPreview();
}

bool UIPhraseInspector::CompositionPreviewArmed() {
    std::lock_guard guard(mInSongLock);
    return mInSongSaved != nullptr;
}

void UIPhraseInspector::ArmCompositionPreview(Phrase& target) {
    Track* track = OwnTrack(&target);
    if (track == nullptr)
        return;
    auto saved = std::make_unique<Phrase>(target, false);
    {
        std::lock_guard guard(mInSongLock);
        mInSongSaved = std::move(saved);
        mInSongTrackId = track->GetId();
        mInSongPhraseId = target.id;
    }
    {
        std::lock_guard edit(mEditLock);
        CopyGeneratorSettings(workingPhrase, target);
    }
    track->Update();
}

bool UIPhraseInspector::RestoreCompositionPreview() {
    std::unique_ptr<Phrase> saved;
    int32 trackId = -1, phraseId = -1;
    {
        std::lock_guard guard(mInSongLock);
        saved = std::move(mInSongSaved);
        trackId = mInSongTrackId;
        phraseId = mInSongPhraseId;
    }
    if (saved == nullptr || mHost == nullptr)
        return false;
    // The song lock only: the main window calls this from inside its own edits, which may hold it.
    Song* song = mHost->LockSong();
    if (song == nullptr)
        return true;
    Track* track = song->FindTrackById(trackId);
    if (Phrase* phrase = FindInTrack(track, phraseId)) {
        ApplyGeneratorCopy(*saved, *phrase);
        track->InvalidateAll(phrase, true);
        track->Update();
    }
    mHost->UnlockSong(song);
    return true;
}

void UIPhraseInspector::WithPreviewedPhrase(bool lent, const std::function<void(Track&, Phrase&)>& act) {
    int32 trackId = -1, phraseId = -1;
    {
        std::lock_guard guard(mInSongLock);
        if ((mInSongSaved != nullptr) != lent)
            return;
        trackId = mInSongTrackId;
        phraseId = mInSongPhraseId;
    }
    Song* song = mHost != nullptr ? mHost->LockSong() : nullptr;
    if (song == nullptr)
        return;
    Track* track = song->FindTrackById(trackId);
    if (Phrase* phrase = FindInTrack(track, phraseId))
        act(*track, *phrase);
    mHost->UnlockSong(song);
}

void UIPhraseInspector::LendCompositionPreview() {
    WithPreviewedPhrase(false, [this](Track&, Phrase& phrase) { ArmCompositionPreview(phrase); });
}

void UIPhraseInspector::FollowCompositionPreview() {
    WithPreviewedPhrase(true, [this](Track& track, Phrase& phrase) {
        {
            std::lock_guard edit(mEditLock);
            CopyGeneratorSettings(workingPhrase, phrase);
        }
        track.Update();
    });
}

void UIPhraseInspector::ToggleCompositionPreview() {
    if (mHost == nullptr)
        return;
    if (mInSongPlaying.load() || CompositionPreviewArmed()) {
        EndCompositionPreview();
        return;
    }
    if (mPreview == nullptr || selectedPhrase == nullptr) {
        ShowPreviewStates();
        return;
    }
    mHost->StopPhrasePreview();
    mPreviewPlaying = false;
    Phrase* target = PreviewTarget();
    Song* song = target != nullptr ? mHost->LockSong() : nullptr;
    if (song == nullptr) {
        ShowPreviewStates();
        return;
    }
    const int32 start = target->start;
    const int32 end = start + std::max(target->Length(), 1);
    mInSongOrigin.store(start);
    // From where the ruler stands; one past the phrase starts at its start.
    const int32 from = start + RulerTick();
    ArmCompositionPreview(*target);
    mHost->UnlockSong(song);
    mInSongPlaying.store(true);
    // The playback's end comes on another thread; the page hears of it on its own, for this run only.
    const uint64 run = ++mInSongRun;
    const bool playing = mHost->PlayCompositionPreview(from < end ? from : start, start, end,
                                                       previewRepeatOption != 0, [this, run] {
                                                           CxMessage ended(kInSongPreviewEnded);
                                                           ended.AddInt64("run", int64(run));
                                                           // From the timeline thread: the context's own
                                                           // queue, never a view.
                                                           PostMessage(&ended, true, 0);
                                                       });
    if (!playing)
        EndCompositionPreview();
    ShowPreviewStates();
}

void UIPhraseInspector::CompositionPreviewEnded(const CxMessage& message) {
    int64 run = 0;
    // Played out or stopped by the transport: the ruler goes back to the phrase's start.
    if (message.FindInt64("run", &run, 0) == kCxOk && uint64(run) == mInSongRun.load()) {
        EndCompositionPreview();
        StopRulerFollowing(true);
    }
}

void UIPhraseInspector::EndCompositionPreview(bool tell) {
    // The page's own edits give the settings back themselves, around the edit.
    if (mOwnEditThread.load() == std::this_thread::get_id())
        return;
    const bool wasPlaying = mInSongPlaying.exchange(false);
    if (wasPlaying && mHost != nullptr)
        mHost->StopCompositionPreview();
    const bool restored = RestoreCompositionPreview();
    // The toggles are views: they follow on the page's own thread.
    if (tell && (wasPlaying || restored))
        PostToPage(kPreviewStates);
}

void UIPhraseInspector::ShowPreviewStates() {
    const bool inSong = mInSongPlaying.load();
    if (mPreviewAlone != nullptr) {
        mPreviewAlone->SetValue(mPreviewPlaying && !inSong ? 1 : 0);
        mPreviewAlone->SetEnabled(!inSong);
    }
    if (mPreviewInSong != nullptr) {
        mPreviewInSong->SetValue(inSong ? 1 : 0);
        mPreviewInSong->SetEnabled(!mPreviewPlaying);
    }
    FollowPreviewOnRuler();
}

void UIPhraseInspector::FollowPreviewOnRuler() {
    TimelineRuler* ruler = mPreviewRuler;
    PhraseInspectorHost* host = mHost;
    if (ruler == nullptr)
        return;
    const bool inSong = mInSongPlaying.load();
    if (host == nullptr || (!inSong && !mPreviewPlaying)) {
        StopRulerFollowing(false);
        return;
    }
    // The follower polls on a thread of its own: it reads the positions the players publish, nothing of
    // the page.
    if (inSong) {
        const int32 origin = mInSongOrigin.load();
        ruler->SetPositionCallback([host, origin] { return std::max(0, host->PlayheadTick() - origin); });
    } else {
        ruler->SetPositionCallback([host] { return host->PhrasePreviewTick(); });
    }
    ruler->FollowPlayback(true, 0, -1);
}

void UIPhraseInspector::StopRulerFollowing(bool rest) {
    if (rest)
        mRulerTick = 0;
    TimelineRuler* ruler = mPreviewRuler;
    if (ruler == nullptr)
        return;
    ruler->FollowPlayback(false);
    ruler->SetPositionCallback(nullptr);
    if (!rest || ruler->Position() == 0 || mHost == nullptr || !mHost->LockViews())
        return;
    ruler->SetPosition(0, false);
    mHost->UnlockViews();
}

int32 UIPhraseInspector::RulerTick() const {
    return mPreviewRuler != nullptr ? mPreviewRuler->Position() : mRulerTick;
}

void UIPhraseInspector::StopPreviews() {
    // The host's phrase preview may be another page's: stopped only when it is this page's.
    if (mPreviewPlaying && mHost != nullptr)
        mHost->StopPhrasePreview();
    mPreviewPlaying = false;
    if (mInSongPlaying.load() || CompositionPreviewArmed())
        EndCompositionPreview();
    StopRulerFollowing(true);
}

void UIPhraseInspector::EditInPhraseEditor() {
    if (mHost == nullptr)
        return;
    Phrase* target = selectedPhrase != nullptr && InSong(selectedPhrase) ? selectedPhrase : nullptr;
    if (target == nullptr)
        for (Phrase* phrase : mHost->SelectedPhrases())
            if (InSong(phrase)) {
                target = phrase;
                break;
            }
    Phrase shown(nullptr);
    {
        std::lock_guard edit(mEditLock);
        shown.Assign(workingPhrase);
    }
    mHost->OpenInPhraseEditor(shown, target);
}
