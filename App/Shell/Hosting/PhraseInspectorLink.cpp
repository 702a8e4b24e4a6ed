/*
 * Answers the phrase pages' requests by passing them on to the editor, the playback control, the
 * libraries and the browsers, mostly looked up anew at each call because they may not exist. The
 * pages are created and destroyed here, and the single instance is reached through an atomic
 * pointer. Selection is read from the song's own flags, with a remembered order laid over it under
 * a mutex. Locks on views and song are taken by the pages through this object and must be given
 * back in pairs. Phrase previews run on a looper made at first use, composition previews on the
 * main playback.
 */
#include "App/Shell/Hosting/PhraseInspectorLink.h"

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/RecordListView.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/TransportPanel.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseClipboard.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace {

// Atomic, so Get() needs no lock. It only publishes the pointer and does not keep the object
// alive.
std::atomic<PhraseInspectorLink*> gLink{nullptr};

} // namespace

// Both pages exist before the pointer is published, so whoever gets the instance also finds its
// pages. A null editor is accepted here, in the destructor and in RhythmGridIndex; the methods
// that ask the editor need a real one.
PhraseInspectorLink::PhraseInspectorLink(ShellServices* editor) : mEditor(editor) {
    Context* app = editor != nullptr ? editor->ApplicationContext() : nullptr;
    mPage = new UIPhraseInspector(app, this);
    mGeneratorInspector = new UIPhraseGeneratorInspector(app, this);
    gLink.store(this);
    // The callback holds the bare page pointer, so it has to be removed before the page is
    // deleted, as the destructor does.
    if (editor != nullptr)
        editor->SetBeforeCompositionChange([page = mPage] { page->EndCompositionPreview(); });
}

// Teardown runs from the outside in: the instance is unpublished, the editor's callback is
// removed, the previews end, and only then do the pages go.
PhraseInspectorLink::~PhraseInspectorLink() {
    gLink.store(nullptr);
    if (mEditor != nullptr)
        mEditor->SetBeforeCompositionChange(nullptr);
    mPage->EndCompositionPreview(false);
    // The preview's watcher posts to the page: it ends first.
    mPreview.reset();
    // Each page loses its host before its delete, so its own teardown cannot call back into an
    // object that is already being destroyed.
    mGeneratorInspector->SetHost(nullptr);
    delete mGeneratorInspector;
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
    // Walks tracks, then phrases, which gives the track order used whenever no other order holds.
    // A phrase with a source but not marked detached is still listed when selected.
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        Track* track = song->TrackAt(t);
        for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            // A linked (repetition) copy keeps its source and has it detached; a ghost is selectable.
            const bool linkedCopy = phrase->source != nullptr && phrase->sourcedetached;
            if (phrase->selected && !linkedCopy)
                selected.push_back(phrase);
        }
    }
    // With A, B, C selected and an order of C, A, B, the result is C, A, B. The mutex covers the
    // remembered order only, not the walk above.
    std::lock_guard guard(mOrderMutex);
    if (mSelectionOrder.empty())
        return selected;
    // Compared with the phrases selected now: a pointer of the order is used only when it is one of them.
    if (mSelectionOrder.size() == selected.size() &&
        std::is_permutation(mSelectionOrder.begin(), mSelectionOrder.end(), selected.begin()))
        return mSelectionOrder;
    // Once the selection differs, the order is dropped for good: selecting D as well and then
    // deselecting it gives track order again until OrderSelection is called anew.
    mSelectionOrder.clear();
    return selected;
}

// The order is stored as given and checked only when the selection is next read. An empty one
// brings back track order.
void PhraseInspectorLink::OrderSelection(const std::vector<Phrase*>& order) {
    std::lock_guard guard(mOrderMutex);
    mSelectionOrder = order;
}

Song* PhraseInspectorLink::CurrentSong() {
    return mEditor->GetSong();
}

// A non-null result is held by the caller and must go back through UnlockSong. CurrentSong returns
// the song without taking its lock.
Song* PhraseInspectorLink::LockSong() {
    return mEditor->LockCurrentSong();
}

void PhraseInspectorLink::UnlockSong(Song* song) {
    ShellServices::UnlockSong(song);
}

// With no window there is nothing to lock and the answer is true, so callers carry on; UnlockViews
// then does nothing. Call UnlockViews only after a true answer here or from TryLockViews.
bool PhraseInspectorLink::LockViews() {
    UIWindow* window = mEditor->GetWindow();
    return window == nullptr || window->LockViews();
}

bool PhraseInspectorLink::TryLockViews() {
    UIWindow* window = mEditor->GetWindow();
    return window == nullptr || window->TryLockViews();
}

void PhraseInspectorLink::UnlockViews() {
    if (UIWindow* window = mEditor->GetWindow())
        window->UnlockViews();
}

void PhraseInspectorLink::InvalidateMainWindow() {
    if (UIWindow* window = mEditor->GetWindow())
        window->InvalidateAll();
}

void PhraseInspectorLink::AddHistoryStep(const char* text) {
    mEditor->AddHistoryStep(text);
}

// Hands out copies, so the caller's phrases do not depend on the library records. The walk stops
// at the first null record, and records without a definition are skipped, so the result can be
// shorter than the selection.
std::vector<std::unique_ptr<PhraseDefinition>> PhraseInspectorLink::SelectedLibraryPhrases() {
    std::vector<std::unique_ptr<PhraseDefinition>> copies;
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("PhraseDB"));
    RecordListView* view = browser != nullptr ? browser->View() : nullptr;
    for (int32 n = 0; view != nullptr && view->SelectedRecordAt(n) != nullptr; ++n)
        if (const PhraseDefinition* found = PhraseDB::DefinitionOf(view->SelectedRecordAt(n))) {
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*found);
            copies.push_back(std::move(copy));
        }
    return copies;
}

// The group is cleared first, so it is empty whenever null is returned, and also when the record
// has no library or no group there.
std::unique_ptr<PhraseDefinition> PhraseInspectorLink::FirstSelectedLibraryPhrase(std::string* group) {
    if (group != nullptr)
        group->clear();
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("PhraseDB"));
    RecordListView* view = browser != nullptr ? browser->View() : nullptr;
    Record2* record = view != nullptr ? view->SelectedRecordAt(0) : nullptr;
    const PhraseDefinition* found = record != nullptr ? PhraseDB::DefinitionOf(record) : nullptr;
    if (found == nullptr)
        return nullptr;
    // The group is the record's in its library: a definition loaded from a file keeps none of its own.
    if (group != nullptr && record->db != nullptr)
        if (const char* path = record->db->GroupOfRecord(record))
            *group = path;
    auto copy = std::make_unique<PhraseDefinition>();
    copy->Copy(*found);
    return copy;
}

// The caller reads and writes through this pointer. It points into the editor's preferences or
// into this object, so it must not outlive them.
int32* PhraseInspectorLink::RhythmGridIndex() {
    // Stored with the preferences, so the grid chosen is the one of the next start.
    return mEditor != nullptr ? &mEditor->Preferences().rgrid : &mRhythmGridIndex;
}

int32 PhraseInspectorLink::GeneratedLengthPreference() {
    // The length in force: the browser's selector changes it as the program runs.
    return ModelSettings::Get(ModelSetting::kGenLength);
}

bool PhraseInspectorLink::AskToApplyChanges() {
    return mEditor->WindowSettings().ask_to_apply_changes_to_phrase != 0;
}

bool PhraseInspectorLink::ConfirmApplyChanges() {
    // AskYesNo answers false for Yes.
    return !UIWindow::AskYesNo(mEditor->GetWindow(), "Apply Changes?",
                               "The edited phrase will be discarded. Apply changes?");
}

bool PhraseInspectorLink::SharedRhythmsEnabled() {
    return mEditor->WindowSettings().enable_shared_rhythm != 0;
}

int32 PhraseInspectorLink::PositionFormat() {
    // The primary display's beat format, as the transport shows positions. The timeline writes it under
    // the window's view lock; a caller already holding the composition's lock must never wait for that.
    Song* song = mEditor->GetSong();
    // If this thread already holds the song, the view lock is only tried: waiting could deadlock
    // with a thread that holds the views and wants the song. The format is read even when the try
    // fails.
    const bool songHeld = song != nullptr && song->GetLock().IsHeldByCurrentThread();
    const UIViewLock views(mEditor->GetWindow(), songHeld ? UIViewLock::kTry : UIViewLock::kWait);
    const int32 format = mEditor->StoredView().primaryTime;
    // Formats 0 to 4 pass unchanged; anything else, such as -1 or 7, becomes 2.
    return format >= 0 && format <= 4 ? format : 2;
}

bool PhraseInspectorLink::PlayPhrasePreview(const Phrase& phrase, const Instrument* instrument, float tempo,
                                            const Chord* chord, const Scale* scale, bool loop, int32 from,
                                            const DrumMap* drums) {
    if (instrument == nullptr || mPage == nullptr)
        return false;
    // Made at the first play and then reused. Until then StopPhrasePreview answers false and
    // PhrasePreviewTick -1.
    if (mPreview == nullptr)
        mPreview = std::make_unique<BrowserPreview>(mPage, uint64(reinterpret_cast<uintptr_t>(mPage)),
                                                    FourCC("PrVe"));
    Song* preview = CreatePhraseCopyPreviewSong(&phrase, tempo, chord, scale, instrument, 1, false, 0, drums);
    return preview != nullptr && mPreview->Start(preview, loop, from);
}

// Without a playback control the answer is false and the callback is dropped without being called,
// so the caller must not wait for it.
bool PhraseInspectorLink::PlayCompositionPreview(int32 from, int32 start, int32 end, bool loop,
                                                 std::function<void()> ended) {
    PlaybackControl* playback = PlaybackControl::Get();
    return playback != nullptr && playback->StartPreviewPlayback(from, start, end, loop, std::move(ended));
}

void PhraseInspectorLink::StopCompositionPreview() {
    if (PlaybackControl* playback = PlaybackControl::Get())
        playback->StopPreviewPlayback();
}

// If the views cannot be locked, neither the phrase editor nor the visible tab changes. A null
// target is allowed and is passed on with a null track. The tab is switched after the views are
// released.
void PhraseInspectorLink::OpenInPhraseEditor(const Phrase& edited, Phrase* target) {
    UIWindow* window = mEditor->GetWindow();
    if (window != nullptr && !window->LockViews())
        return;
    PhraseEditorPanel::EditGeneratedCopy(mEditor->PhraseEditorPanelData(), edited, target,
                                         target != nullptr ? dynamic_cast<Track*>(target->track) : nullptr);
    if (window != nullptr)
        window->UnlockViews();
    mEditor->SelectMainTab("Phrase Editor");
}

void PhraseInspectorLink::ShowInformation(const char* text) {
    mEditor->ShowInfoAlert(text);
}

bool PhraseInspectorLink::StopPhrasePreview() {
    return mPreview != nullptr && mPreview->Stop();
}

int32 PhraseInspectorLink::PhrasePreviewTick() {
    return mPreview != nullptr ? mPreview->Tick() : -1;
}

int32 PhraseInspectorLink::PlayheadTick() {
    return PlaybackControl::Get() != nullptr ? PlaybackControl::Get()->Playhead() : 0;
}

// Every phrase's flag is rewritten, so null, or a phrase that is not in the current song,
// deselects everything. The event goes out even without a song.
void PhraseInspectorLink::SelectOnly(Phrase* phrase) {
    Song* song = CurrentSong();
    for (int32 t = 0; song != nullptr && t < song->CountTracks(); ++t)
        if (Track* track = song->TrackAt(t))
            for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                track->TrackPhraseAt(p)->selected = track->TrackPhraseAt(p) == phrase;
    if (mPage != nullptr)
        mPage->RaiseEvent("PhraseSelectionChanged", nullptr, nullptr, 0, nullptr, false);
}

void PhraseInspectorLink::ShowNotice(const char* text) {
    mEditor->ShowInfoAlert(text);
}

// An empty path means that sharing between applications is switched off; SharedClipboardHasPhrases
// relies on this and then never looks for a file.
std::string PhraseInspectorLink::ClipboardFilePath() {
    if (mEditor->WindowSettings().allow_copy_paste_between_applications == 0)
        return {};
    return Folders::DataFolder() + "/Settings/" + phrase_clipboard::kFileName;
}

bool PhraseInspectorLink::SharedClipboardHasPhrases() {
    const std::string path = ClipboardFilePath();
    return !path.empty() && phrase_clipboard::FileAccepted(path.c_str());
}

void PhraseInspectorLink::SetPlayhead(int32 tick) {
    if (PlaybackControl* playback = PlaybackControl::Get())
        playback->SetPlayhead(tick, false, false);
}

// GetPhrase reports success with 0. It takes the name before the group, the reverse of this
// method; both are plain strings, so the compiler would not notice a swap.
std::unique_ptr<PhraseDefinition> PhraseInspectorLink::LibraryPhrase(const char* group, const char* name) {
    auto copy = std::make_unique<PhraseDefinition>();
    if (gPhraseDB == nullptr || gPhraseDB->GetPhrase(name, group, copy.get()) != 0)
        return nullptr;
    return copy;
}

void PhraseInspectorLink::ShowAlert(const char* text) {
    mEditor->ShowAlert(text);
}

// This is the track shown on the track inspector's page, not one worked out from the selected
// phrases.
Track* PhraseInspectorLink::SelectedTrack() {
    TrackInspectorLink* link = TrackInspectorLink::Get();
    return link != nullptr && link->Page() != nullptr ? link->Page()->CurrentTrack() : nullptr;
}

bool PhraseInspectorLink::LibraryHasPhrase(const char* group, const char* name) {
    return gPhraseDB != nullptr && gPhraseDB->FindByName(name, group) != nullptr;
}

// release() gives up ownership in favour of the library. With no library open the definition is
// simply destroyed on return.
void PhraseInspectorLink::StoreLibraryPhrase(std::unique_ptr<PhraseDefinition> definition,
                                             const char* group) {
    if (gPhraseDB != nullptr && definition != nullptr)
        gPhraseDB->StorePhrase(0, definition.release(), group);
}

void PhraseInspectorLink::SelectLibraryPhrase(const char* group, const char* name) {
    if (auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("PhraseDB")))
        browser->SelectStored(name, group);
}

// Null text counts as empty, and a null expansion is turned into "" because a std::string cannot
// be built from a null pointer. Without a song the name and composer are passed as null.
std::string PhraseInspectorLink::ExpandTokens(const char* text) {
    TokenTable tokens;
    const Song* song = CurrentSong();
    PhraseEditorPanel::FillWindowTokens(tokens, song != nullptr ? song->GetName() : nullptr,
                                        song != nullptr ? song->GetComposer() : nullptr, std::time(nullptr));
    const CxString expanded = tokens.Expand(text != nullptr ? text : "");
    return expanded.Text() != nullptr ? expanded.Text() : "";
}

// Points at the first of the editor's preview instruments; the caller does not own it.
const Instrument* PhraseInspectorLink::ChordPreviewInstrument() {
    return &mEditor->Previews().At(0);
}

SongFragment* PhraseInspectorLink::ActiveView() {
    SongEditor* view = mEditor->SongEditorView();
    return view != nullptr ? view->ActiveFragment() : nullptr;
}

std::vector<PhraseEditorElement*> PhraseInspectorLink::SongEditorElements() {
    SongEditor* view = mEditor->SongEditorView();
    return view != nullptr ? view->PianoRolls() : std::vector<PhraseEditorElement*>();
}

// The range is kept in three places that must agree: the stored view, the ruler's context and the
// song. A range of 480 to 960 is enabled; 480 to 480 is disabled, though its ends are still
// stored. The song gets the ends without a flag.
void PhraseInspectorLink::SetTimelineRange(int32 start, int32 end) {
    mEditor->StoredView().rangeStart = start;
    mEditor->StoredView().rangeEnd = end;
    mEditor->StoredView().rangeEnabled = start < end;
    // The song editor's ruler draws its own copy.
    if (auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"))) {
        context->regionStart = start;
        context->regionEnd = end;
        context->regionEnabled = start < end;
    }
    // The composition keeps the range for its next opening.
    if (Song* song = LockSong()) {
        song->rangeStart = start;
        song->rangeEnd = end;
        UnlockSong(song);
    }
}

void PhraseInspectorLink::SetTransportLoop(bool loop, bool play) {
    Context* transport = Context::Find("Transport");
    if (transport == nullptr)
        return;
    // The loop state is posted ahead of the play command, so that it is in place when playback
    // begins.
    CxMessage looping(TransportPanel::kLoop);
    looping.AddInt32("state", loop ? 1 : 0);
    transport->PostMessage(&looping, true, 0);
    if (play)
        transport->PostWhat(TransportPanel::kPlay, true, 0);
}

void PhraseInspectorLink::ImportAudioAt(Track* track, int32 tick) {
    if (track != nullptr)
        mEditor->ImportAudioAt(track->GetId(), tick);
}

// Limits the preference to -1 through 127: a stored 200 gives 127 and -5 gives -1.
int32 PhraseInspectorLink::BassNoteThreshold() {
    return std::clamp(mEditor->Preferences().ALowestBass, -1, 127);
}

int32 PhraseInspectorLink::TransposeMode() {
    SongEditor* view = mEditor->SongEditorView();
    return view != nullptr ? view->phraseTransposeMode : 2;
}

// One method both shows and closes the panel: null or empty text closes it, so a caller ends its
// progress display with an empty string.
void PhraseInspectorLink::ShowProgress(const char* text) {
    if (text == nullptr || text[0] == 0) {
        mEditor->CloseMessagePanel();
        return;
    }
    mEditor->ShowMessagePanel(0xFF88AAEE, 8, 10, text, 12, 0xFF000000, nullptr, 8, 0xFF000000, false);
}

namespace {

// Null when the browser does not exist, is of another type or has no view yet; both callers below
// then do nothing.
UIListView* RhythmBrowserList() {
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("RhythmDB"));
    return browser != nullptr && browser->View() != nullptr ? browser->View()->List() : nullptr;
}

} // namespace

// Connects only to a list that exists now; if there is none, nothing is remembered and the caller
// has to ask again later. The owner pointer is the key for disconnecting, so the same one must be
// given to StopFollowingRhythmBrowser.
void PhraseInspectorLink::FollowRhythmBrowser(const void* owner,
                                              std::function<void(const PhraseDefinition&)> take) {
    UIListView* list = RhythmBrowserList();
    if (list == nullptr)
        return;
    // Events count from 1 but the mask from bit 0, hence the minus one: an event numbered 3 would
    // be mask 4.
    list->Connect(owner, 1u << (UIListView::kEventSelected - 1),
                  [take = std::move(take)](CxListenerList* sender, uint32 bits, void*, int32) {
                      // Tested before the sender is cast, since a list being destroyed can no
                      // longer be used as a UIListView.
                      if ((bits & CxListenerList::kListDestroyed) != 0)
                          return;
                      auto* view = static_cast<UIListView*>(sender);
                      const int32 index = view->CurrentSelection(0);
                      const Record2* record =
                          index >= 0 ? RecordListView::RecordOfRow(view->ItemAt(index)) : nullptr;
                      // The object is cast without a check, so this relies on the rhythm browser's
                      // records holding PhraseDefinitions. The callback gets the record's own
                      // object, not a copy, and must copy what it wants to keep.
                      if (record != nullptr && record->object != nullptr)
                          take(*static_cast<const PhraseDefinition*>(record->object));
                  });
}

void PhraseInspectorLink::StopFollowingRhythmBrowser(const void* owner) {
    if (UIListView* list = RhythmBrowserList())
        list->Disconnect(owner);
}

// The constructor publishes the new object, which is why its pointer is not kept here. A second
// call does nothing, even with another editor, until RemovePhraseInspector has run.
void InstallPhraseInspector(ShellServices* editor) {
    if (PhraseInspectorLink::Get() == nullptr)
        new PhraseInspectorLink(editor);
}

void RemovePhraseInspector() {
    // Deleting null is harmless, so this may be called when nothing is installed. The destructor
    // clears the published pointer.
    delete PhraseInspectorLink::Get();
}
