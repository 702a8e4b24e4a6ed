/*
 * Carries out the timeline commands, which arrive as four-character codes: MessageReceived offers
 * each message to the Insert row, then to Handle, then to the base class. Edits to the song's time
 * go through RunEdit, which holds the window's view lock and the song while a lambda changes the
 * song; events, playhead moves and the history step follow once both are released. Split takes the
 * song alone, without the view lock. The region and its on/off flag live in the shell's stored
 * view, and SetRegion also copies them to the song editor for drawing.
 */
#include "App/Shell/Playback/TimelineCommands.h"

#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ticks in one beat. Positions and lengths here are in ticks, so a bar of 3 beats is 768.
constexpr int32 kBeat = 256;
// The end bound for a split with no region on: a whole number of beats just under the int32 limit,
// so it lies past any real position.
constexpr int32 kWholeSong = 0x7FFFFF00;

SongEditorContext* SongEditorOf() {
    return static_cast<SongEditorContext*>(Context::Find("songeditor"));
}

int32 SongLength(Song* song) {
    // The structure is refreshed first so that the root's length includes an edit made just
    // before. Callers hold the song.
    song->UpdateStructure();
    return song->GetRoot() != nullptr ? song->GetRoot()->length : 0;
}

void SplitTracks(const std::vector<Track*>& tracks, int32 tick) {
    for (Track* track : tracks)
        track->SplitPhraseAt(tick);
}

std::vector<Track*> AllTracks(Song* song) {
    std::vector<Track*> tracks;
    for (int32 i = 0; i < song->CountTracks(); ++i)
        if (Track* track = song->TrackAt(i))
            tracks.push_back(track);
    return tracks;
}

// The tracks flagged for MIDI input (the selected ones) when there are any, else all.
std::vector<Track*> ChosenTracks(Song* song) {
    // A null at index 0 means no track is flagged. The loop below likewise takes the first null as
    // the end of the list.
    if (song->MidiInputTrackAt(0) == nullptr)
        return AllTracks(song);
    std::vector<Track*> tracks;
    for (int32 i = 0; song->MidiInputTrackAt(i) != nullptr; ++i)
        tracks.push_back(song->MidiInputTrackAt(i));
    return tracks;
}

// Inserts the time at the tick into the section there; at a section's start the time goes to the section
// that ends there, unless it is the first. False when the section has no parent to place it.
bool GrowSectionAt(Song* song, SongFragment* section, int32 pos, int32 length) {
    SongFragment* parent = section->parent;
    // Tested before anything is changed, so a false result leaves the song as it was.
    if (parent == nullptr)
        return false;
    // With sections at 0–1024 and 1024–2048, one beat added at 1024 lengthens the first to 1280
    // and leaves the second's length alone. At position 0 there is no earlier sibling, so the
    // first section itself grows.
    if (pos == section->position) {
        const int32 index = parent->IndexOfChild(section);
        if (index > 0)
            section = parent->ChildAt(index - 1);
    }
    section->length += length;
    song->InsertTime(pos, length);
    song->InvalidateAll();
    song->InvalidateFragmentLayout();
    // Comes last, once the section's length and the song's contents have both changed, so that
    // later reads of the structure see the two together.
    song->UpdateStructure();
    return true;
}

} // namespace

TimelineCommands::TimelineCommands(Context* parent, ShellServices* editor)
    : UIInspector(parent, TimelineOptions::kContextName, 1), mEditor(editor) {
    options.Read(*EnsurePreferences());
}

TimelineCommands::~TimelineCommands() {
    options.Write(*EnsurePreferences());
}

int32 TimelineCommands::MessageReceived(CxMessage* message) {
    if (message != nullptr && (HandleInsertRow(message) || Handle(message->what)))
        return 1;
    return UIInspector::MessageReceived(message);
}

bool TimelineCommands::Handle(uint32 code) {
    switch (code) {
    case FourCC("Del!"):
        RemoveRegion();
        return true;
    case FourCC("Xtim"):
        CutRegion();
        return true;
    case FourCC("Ctim"):
        CopyRegion();
        return true;
    case FourCC("Vtim"):
    case FourCC("Vti2"):
        Paste(code == FourCC("Vti2"));
        return true;
    case FourCC("2xti"):
        DuplicateRegion();
        return true;
    case FourCC("dese"): {
        // Switches the region off but keeps its bounds, so 'DivR' can still split at them.
        SetRegion(mEditor->StoredView().rangeStart, mEditor->StoredView().rangeEnd, false);
        if (PlaybackControl* playback = PlaybackControl::Get(); playback != nullptr && playback->Panel())
            playback->Panel()->SetRegionPlay(false);
        return true;
    }
    case FourCC("Divi"):
    case FourCC("DivR"):
    case FourCC("DivB"):
    case FourCC("DivC"):
        Split(code);
        return true;
    case FourCC("Ins1"):
    case FourCC("InsM"):
        AddTime(code == FourCC("InsM"));
        return true;
    case FourCC("Movr"):
    case FourCC("Movl"):
    case FourCC("MovR"):
    case FourCC("MovL"):
        // For the playhead, a capital last letter moves by a bar and a small one by a beat.
        MovePlayheadBy(code == FourCC("MovR") || code == FourCC("MovL"),
                       code == FourCC("Movr") || code == FourCC("MovR"));
        return true;
    case FourCC("MosL"):
    case FourCC("MosR"):
    case FourCC("MoSL"):
    case FourCC("MoSR"):
        // Here the third letter decides: a small s moves both ends of the region, a capital S only
        // its end. The last letter gives the direction.
        MoveRegion(code == FourCC("MosL") || code == FourCC("MosR"),
                   code == FourCC("MosR") || code == FourCC("MoSR"));
        return true;
    default:
        return false;
    }
}

// Locks the views, then the song, and releases them in reverse order. The edit runs before this
// returns, so its lambda may capture the caller's locals by reference and leave results in them.
// The song is already released when the editor refreshes, so the edit must not keep the pointer
// for later use.
bool TimelineCommands::RunEdit(const std::function<void(Song*)>& edit) {
    UIWindow* window = mEditor->GetWindow();
    if (window == nullptr || !window->LockViews())
        return false;
    bool ran = false;
    if (Song* song = mEditor->LockCurrentSong()) {
        edit(song);
        ShellServices::UnlockSong(song);
        ran = true;
    }
    if (SongEditorContext* context = SongEditorOf(); context != nullptr && context->EditorView() != nullptr)
        context->EditorView()->Refresh();
    window->UnlockViews();
    return ran;
}

// The bounds are written even when the result is false, so callers must test the result before
// using them. A region whose start equals its end counts as none.
bool TimelineCommands::Region(int32* start, int32* end) const {
    const auto& view = mEditor->StoredView();
    *start = view.rangeStart;
    *end = view.rangeEnd;
    return view.rangeEnabled && view.rangeStart < view.rangeEnd;
}

void TimelineCommands::SetRegion(int32 start, int32 end, bool enabled) {
    // The stored view is what Region and the commands read, so it is set first, whether or not a
    // song editor exists.
    auto& view = mEditor->StoredView();
    view.rangeStart = start;
    view.rangeEnd = end;
    view.rangeEnabled = enabled;
    // The ruler draws the song editor's copy, which the window thread reads under the view lock.
    if (SongEditorContext* context = SongEditorOf()) {
        const UIViewLock lock(mEditor->GetWindow(), UIViewLock::kWait, true);
        if (lock.Held()) {
            context->regionStart = start;
            context->regionEnd = end;
            context->regionEnabled = enabled;
        }
    }
    Raise("TimelineRangeChanged", true);
}

int32 TimelineCommands::Playhead() const {
    PlaybackControl* playback = PlaybackControl::Get();
    return playback != nullptr ? playback->Playhead() : mEditor->StoredView().playhead;
}

void TimelineCommands::MovePlayhead(int32 tick) {
    PlaybackControl* playback = PlaybackControl::Get();
    UIWindow* window = mEditor->GetWindow();
    // The window's looper owns the saved view state: a command delivered elsewhere moves it from there.
    if (playback != nullptr && window != nullptr && window->ThreadId() != CurrentThreadId()) {
        // The move happens when the window handles the message, so Playhead() may still give the
        // old position right after this returns.
        CxMessage move(PlaybackControl::kSetPlayhead);
        move.AddInt32("tick", tick);
        window->PostMessage(&move);
    } else if (playback != nullptr) {
        playback->SetPlayhead(tick, false, false);
    } else {
        mEditor->StoredView().playhead = tick;
    }
}

void TimelineCommands::Raise(const char* event, bool self) {
    RaiseEvent(event, nullptr, nullptr, 0, nullptr, self);
}

void TimelineCommands::Record(const char* text) {
    mEditor->AddHistoryStep(text);
}

void TimelineCommands::RemoveRegion() {
    int32 start = 0, end = 0;
    if (!Region(&start, &end))
        return;
    int32 length = 0;
    const bool ran = RunEdit([&](Song* song) {
        for (Track* track : AllTracks(song)) {
            // Splitting at both edges first leaves no phrase straddling them: with the region at
            // 256–512, a phrase over 0–1024 becomes 0–256, 256–512 and 512–1024, and the deletion
            // meets whole pieces.
            track->SplitPhraseAt(start);
            track->SplitPhraseAt(end);
        }
        song->DeleteTime(start, end - start);
        // Read while the song is still held, because the playhead check below runs after it has
        // been released.
        length = SongLength(song);
    });
    if (!ran)
        return;
    Raise("SongStructureChanged", true);
    // Pulls the playhead back inside the shortened song: if 4096 ticks become 3072, a playhead at
    // 3500 goes to 3072, while one at 1000 stays.
    if (Playhead() > length)
        MovePlayhead(length);
    // The time the region marked is gone, so it is switched off; otherwise a second remove would
    // delete what moved into its place.
    SetRegion(start, end, false);
    Record("Timeline range removed (destructive)");
}

void TimelineCommands::CutRegion() {
    int32 start = 0, end = 0;
    // Without a usable region the second test is never reached, so no lock is taken.
    if (!Region(&start, &end) || !RunEdit([&](Song* song) { song->CutTime(start, end - start); }))
        return;
    Raise("SongStructureChanged", true);
    Raise("TrackContentsChanged", false);
    Record("Timeline range cut");
}

void TimelineCommands::CopyRegion() {
    int32 start = 0, end = 0;
    if (Region(&start, &end))
        RunEdit([&](Song* song) { song->CopyTime(start, end - start); });
}

void TimelineCommands::Paste(bool overwrite) {
    int32 pos = Playhead();
    const bool ran =
        RunEdit([&](Song* song) { pos += overwrite ? song->PasteOverwrite(pos) : song->PasteInsert(pos); });
    if (!ran)
        return;
    Raise("SongStructureChanged", true);
    Raise("TrackContentsChanged", false);
    MovePlayhead(pos);
    Record("Timeline range pasted");
}

void TimelineCommands::DuplicateRegion() {
    int32 start = 0, end = 0;
    if (!Region(&start, &end))
        return;
    const bool ran = RunEdit([&](Song* song) {
        // PasteInsert is given only a position, so it depends on the copy made just before it.
        // Both run in one frame, so the song isn't released between them. A region at 512–1024 is
        // repeated from 1024, directly behind itself.
        song->CopyTime(start, end - start);
        song->PasteInsert(end);
    });
    if (!ran)
        return;
    Raise("SongStructureChanged", true);
    Raise("TrackContentsChanged", false);
    Record("Timeline range duplicated");
}

void TimelineCommands::Split(uint32 code) {
    Song* song = mEditor->LockCurrentSong();
    if (song == nullptr)
        return;
    const char* text = "Phrase(s) split";
    if (code == FourCC("Divi")) {
        SplitTracks(AllTracks(song), Playhead());
    } else if (code == FourCC("DivR")) {
        // The stored bounds, whether or not the region is on.
        SplitTracks(AllTracks(song), mEditor->StoredView().rangeStart);
        SplitTracks(AllTracks(song), mEditor->StoredView().rangeEnd);
        text = "Phrase(s) split at timeline range";
    } else {
        int32 from = 0, to = kWholeSong;
        const auto& view = mEditor->StoredView();
        // An active region narrows the bar and chord splits to its range; otherwise the whole song
        // is covered.
        if (view.rangeEnabled && view.rangeEnd > view.rangeStart) {
            from = view.rangeStart;
            to = view.rangeEnd;
        }
        const std::vector<Track*> tracks = ChosenTracks(song);
        // The lines and sections are collected from the structure, so it has to be current before
        // the search.
        song->UpdateStructure();
        CxList found;
        if (code == FourCC("DivB")) {
            song->GetRoot()->CollectByLevel(found, SongFragment::kLineLevel, SongFragment::kLineLevel, true);
            for (int32 i = 0; i < found.CountItems(); ++i) {
                const auto* line = static_cast<const SongFragment*>(found.ItemAt(i));
                // At least one beat, so the loop below always advances even if a line reports no
                // beats.
                const int32 bar = kBeat * std::max(line->GetBeatsPerBar(), 1);
                // Bars are counted afresh from each line's start: a line at 1024 with length 2048
                // and 4 beats per bar splits at 1024 and 2048, and 3072 is left to whatever
                // follows. The 64-bit counter cannot wrap when a bar is added near the int32
                // limit. A boundary exactly at the region's end is not split.
                for (int64 t = line->position; t < int64(line->position) + line->length; t += bar)
                    if (t >= from && t < to)
                        SplitTracks(tracks, int32(t));
            }
            text = "Phrase(s) split at bar boundaries";
        } else {
            // Chord sections in song order, not those inside repeated parts or lines.
            song->GetRoot()->CollectByLevel(found, SongFragment::kSectionLevel, SongFragment::kSectionLevel,
                                            false);
            for (int32 i = 0; i < found.CountItems(); ++i) {
                const int32 start = static_cast<const SongFragment*>(found.ItemAt(i))->position;
                if (start >= from && start < to)
                    SplitTracks(tracks, start);
            }
            text = "Phrase(s) split at chord boundaries";
        }
    }
    // Released before the broadcast, so listeners that need the song do not find it still held
    // here.
    ShellServices::UnlockSong(song);
    if (SongEditorContext* context = SongEditorOf())
        context->BroadcastTrackContentsChanged(nullptr, nullptr);
    Record(text);
}

void TimelineCommands::AddTime(bool bar) {
    int32 pos = Playhead();
    int32 length = 0;
    bool changed = false;
    const bool ran = RunEdit([&](Song* song) {
        const int32 songLength = SongLength(song);
        // A playhead beyond the end adds its time at the end instead: in a song of 4096 ticks,
        // 5000 becomes 4096.
        pos = std::clamp(pos, 0, songLength);
        // Looks for a section at the position, then one beat earlier, which serves a playhead
        // standing just past the last section, and finally at the song's last beat. If none is
        // found, changed stays false and nothing is announced or recorded.
        SongFragment* section = song->FragmentAt(pos, -1);
        if (section == nullptr)
            section = song->FragmentAt(pos - kBeat, -1);
        if (section == nullptr)
            section = song->FragmentAt(songLength - kBeat, -1);
        if (section == nullptr)
            return;
        // A bar takes the meter of the section found: 3 beats give 768 ticks.
        length = bar ? kBeat * std::max(section->GetBeatsPerBar(), 1) : kBeat;
        changed = GrowSectionAt(song, section, pos, length);
    });
    if (!ran || !changed)
        return;
    MovePlayhead(pos + length);
    Raise("SongStructureChanged", false);
    if (!bar) {
        Record("One beat added to timeline");
        return;
    }
    char text[96];
    std::snprintf(text, sizeof(text), "One bar (%d beats) added to timeline", int(length / kBeat));
    Record(text);
}

bool TimelineCommands::HandleInsertRow(CxMessage* message) {
    switch (message->what) {
    case kInsertBeats:
    case kInsertBars:
        mInsertUnit = message->what == kInsertBars ? 1 : 0;
        return true;
    case kInsertCount:
    case kInsertCounted: {
        int32 count = 0;
        // Without a count in the message, the earlier count and the shown flag stay as they are. A
        // count of 0 becomes 1, and 5000 becomes 1000.
        if (message->FindInt32("count", &count, 0) == kCxOk) {
            mInsertCount = std::clamp(count, 1, 1000);
            mInsertRowShown = true;
        }
        // The count is taken over first, so a message that carries one inserts with the new value.
        if (message->what == kInsertCounted)
            AddCountedTime();
        return true;
    }
    default:
        return false;
    }
}

void TimelineCommands::AddCountedTime() {
    if (!mInsertRowShown)
        return;
    const int32 pos = Playhead();
    int32 length = 0;
    bool changed = false;
    const bool ran = RunEdit([&](Song* song) {
        // Called to refresh the structure before the lookup; the length itself isn't needed.
        SongLength(song);
        SongFragment* section = song->FragmentAtClamped(pos, -1);
        if (section == nullptr)
            return;
        // Two bars in a section of 4 beats give 2 * 256 * 4 = 2048 ticks; the beat unit leaves the
        // meter out.
        length = mInsertCount * kBeat * (mInsertUnit == 1 ? std::max(section->GetBeatsPerBar(), 1) : 1);
        changed = GrowSectionAt(song, section, pos, length);
    });
    if (!ran || !changed)
        return;
    MovePlayhead(pos + length);
    Raise("SongStructureChanged", false);
    char text[96];
    // Counted in beats for either unit, so those two bars are recorded as 8 beats.
    std::snprintf(text, sizeof(text), "%d beats added to timeline", int(length / kBeat));
    Record(text);
}

void TimelineCommands::MovePlayheadBy(bool bar, bool right) {
    const int32 pos = Playhead();
    // Stays at one beat if a bar is asked for but the song can't be locked.
    int32 step = kBeat;
    if (bar) {
        Song* song = mEditor->LockCurrentSong();
        if (song != nullptr) {
            step = kBeat * std::max(song->BeatsPerBarAtTick(pos), 1);
            ShellServices::UnlockSong(song);
        }
    }
    if (right) {
        // Snapped to the beat grid after the step: from 1024, a beat to the right gives 1280.
        MovePlayhead(SnapTimeRound(pos + step, kBeat));
        return;
    }
    if (pos < 1)
        return;
    // A step longer than the way left goes to the start: from 512, a 1024-tick bar back gives 0.
    MovePlayhead(pos >= step ? SnapTimeRound(pos - step, kBeat) : 0);
}

void TimelineCommands::MoveRegion(bool both, bool right) {
    const auto& view = mEditor->StoredView();
    int32 start = view.rangeStart, end = view.rangeEnd;
    const int32 step = right ? kBeat : -kBeat;
    // Neither end goes below 0.
    if (both)
        start = std::max(start + step, 0);
    end = std::max(end + step, 0);
    // Stays on only if it was on and still has length: moving just the end of 512–768 left gives
    // 512–512, which switches it off.
    SetRegion(start, end, view.rangeEnabled && start < end);
}
