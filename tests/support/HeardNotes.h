#pragma once
// A note sink for the piano roll's tests: records what a press would let the musician hear, from any
// thread (presses run on the mouse worker), and installs itself for its lifetime.
#include "App/PhraseEditorElement/NoteAudition.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include <atomic>
#include <mutex>
#include <vector>

class HeardNotes : public NoteAudition {
public:
    HeardNotes() {
        mPrevious = Installed();
        PianoRollSettings::Get().enablePreview = true;
        PianoRollSettings::Get().notePreview = 0xFF;
        Install(this);
    }
    ~HeardNotes() override {
        Install(mPrevious);
        PianoRollSettings::Get().enablePreview = true;
        PianoRollSettings::Get().notePreview = 0xFF;
    }

    void Silence(Track* track) override {
        std::lock_guard guard(mMutex);
        mSilenced.push_back(track);
    }
    void Play(const Note& note) override {
        std::lock_guard guard(mMutex);
        mNotes.push_back(note);
    }
    bool PreviewPlaying() const override { return previewPlaying.load(); }
    bool SongPlaying() const override { return songPlaying.load(); }

    std::vector<Note> Notes() const {
        std::lock_guard guard(mMutex);
        return mNotes;
    }
    std::vector<Track*> Silenced() const {
        std::lock_guard guard(mMutex);
        return mSilenced;
    }
    void Clear() {
        std::lock_guard guard(mMutex);
        mNotes.clear();
        mSilenced.clear();
    }

    std::atomic<bool> previewPlaying{false};
    std::atomic<bool> songPlaying{false};

private:
    NoteAudition* mPrevious = nullptr;
    mutable std::mutex mMutex;
    std::vector<Note> mNotes;
    std::vector<Track*> mSilenced;
};
