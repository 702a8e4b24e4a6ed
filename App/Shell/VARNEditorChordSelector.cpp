/*
 * Builds the chord selector's palette, links it to the song editor and takes both down again. The
 * palette reaches the shell through a host struct of callbacks, filled in before the palette is
 * constructed, which turn its requests into work on the main window, the song, the previews or the
 * master track. mChordSelector is the shared state: while it is null, linking does nothing. The
 * links hold a raw pointer to the palette, so teardown erases them before the palette is deleted.
 */
#include "App/Browsers/PhraseBrowser.h"
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/Shell/VARNEditor.h"

#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/Timecode.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Inspectors/UserInputPanel.h"
#include "App/Shell/Commands/ChordSelectorCommands.h"
#include "App/Shell/Commands/GeneratorMenus.h"
#include "App/Shell/Playback/ChordPreviews.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

void VARNEditor::CreateChordSelector() {
    // A call while a palette exists returns early, so the preview and listener installs below are
    // not repeated.
    if (mChordSelector != nullptr)
        return;
    // Many of these callbacks capture this, so the editor has to outlive the palette that holds
    // them.
    ChordPaletteHost host;
    host.mainWindow = [this] { return mSharedWindow.load(); };
    host.lockSong = [this] { return LockCurrentSong(); };
    host.unlockSong = [](Song* song) { UnlockSong(song); };
    host.addHistoryStep = [this](const char* text) { AddHistoryStep(text); };
    // The key press is rebuilt as a key-down message and posted, so the main window handles it in
    // its own queue. Without a window the press is dropped.
    host.routeKey = [this](int32 key, int32 modifiers, int32 character) {
        CxMessage press(kKeyDownMessage);
        press.AddInt32("key", key);
        press.AddInt32("modifiers", modifiers);
        press.AddInt32("char", character);
        if (mWindow != nullptr)
            mWindow->PostMessage(&press);
    };
    host.alert = [this](const char* text) { ShowAlert(text); };
    host.userInput = [this](UIWindow* window, const char* title, int32 buttons, UIView* content,
                            CxPoint point, std::function<void(int32)> callback) -> Context* {
        return ShowUserInputPanel(mAppContext, window, title, buttons, content, point, std::move(callback));
    };
    host.twoNoteChords = [this] { return settings.allow_displaying_two_note_chords != 0; };
    host.voicingEditor = [](const Chord& chord, const Scale* scale,
                            std::function<void(const CxString& voicing)> changed) -> UIView* {
        return ShowVoicingInversionDialog(true, &chord, scale, nullptr, std::move(changed));
    };
    host.phrasePreview = [this] {
        // The browser's toggle is a view of the main window: read under its lock.
        auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
        // LockViews is tried last, so each early return leaves no lock held. The toggle's value is
        // copied before the unlock.
        if (browser == nullptr || mWindow == nullptr || !mWindow->LockViews())
            return false;
        const bool on = browser->PreviewToggle() != nullptr && browser->PreviewToggle()->Value() > 0;
        mWindow->UnlockViews();
        return on;
    };
    host.generatorMenu = [](UIWindow* window, CxMessage* message) {
        return GeneratorMenus::Handle(window, message, GeneratorMenus::CurrentCompositionGuard());
    };
    host.relativeChords = [this] { return settings.use_chords_with_relative_notes != 0; };
    // mChordSelector is read when the preview is built, not here, where it is still null.
    host.buildProgressionPreview = [this](uint32 flags, const ChordProgression& progression,
                                          const Scale& scale) {
        // The strip is the selector's: what the preview tells shows there.
        return ChordPreviews::BuildProgressionPreview(
            this, flags, progression, scale, mChordSelector != nullptr ? mChordSelector->Window() : nullptr);
    };
    // The code is captured by value and the message is built inside the job, because the job may
    // run after this call has returned. The master track is also looked up then, and nothing
    // happens if it is not found.
    host.masterTrackCommand = [this](uint32 code) {
        // On the main window's press worker, as the master track's own presses run.
        if (mWindow != nullptr)
            mWindow->AfterPresses([this, code] {
                CxMessage command(code);
                if (Context* master =
                        mAppContext != nullptr ? mAppContext->FindByName("MasterTrack") : nullptr)
                    master->MessageReceived(&command);
            });
    };
    host.positionText = [this](const Song* song, int32 tick) {
        char text[kTimecodeTextSize];
        // A negative tick is raised to 0 before the unsigned cast; otherwise -1 would become
        // 4294967295.
        FormatTimecode(text, sizeof(text), uint32(std::max(0, tick)),
                       uint32(PlaybackControl::FormatOf(this, true)), song, 0);
        return std::string(text);
    };
    host.midi = ExistingMidiEngine();
    ChordPreviews::Install(this);
    // The host is moved from here, so it must not be used afterwards.
    mChordSelector = new ChordPalette(mAppContext, std::move(host));
    ChordSelectorCommands::InstallListener(this);
}

// Needs CreateChordSelector to have run first. Each call appends one link, so an editor should be
// linked once.
void VARNEditor::LinkChordSelector(SongEditorContext* songEditor) {
    ChordPalette* selector = mChordSelector;
    if (selector == nullptr || songEditor == nullptr)
        return;
    SongEditorContext::ChordSelectorLink link;
    // The selector's own bass stays: the section's chord comes without it.
    link.bass = [selector] { return selector->OwnBass(); };
    link.setChord = [selector](const Chord& chord) { selector->GiveChord(chord); };
    // The owner is the key by which DeleteChordSelector finds this link again.
    link.owner = selector;
    songEditor->chordSelectors.push_back(std::move(link));
}

void VARNEditor::DeleteChordSelector() {
    if (auto* songEditor = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
        songEditor != nullptr && mChordSelector != nullptr) {
        // The result is kept so that the unlock below runs only after a lock that succeeded.
        const bool locked = mWindow != nullptr && mWindow->LockViews();
        std::erase_if(songEditor->chordSelectors, [this](const SongEditorContext::ChordSelectorLink& link) {
            return link.owner == mChordSelector;
        });
        if (locked)
            mWindow->UnlockViews();
    }
    ChordSelectorCommands::InstallListener(nullptr);
    // Deleting null is harmless, so this method can also run when no palette was created.
    delete mChordSelector;
    mChordSelector = nullptr;
    // Previews are stopped while the editor is still installed, and only then is it withdrawn.
    ChordPreviews::StopChordPreview(~0u);
    ChordPreviews::Install(nullptr);
}
