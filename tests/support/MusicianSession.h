#pragma once
// What the musician's session scenarios read to check a step, on either window system: the chord
// sections and their chord names, an image of what the composition holds that a musician would notice,
// where on the song editor a section, its scale label, a track's header and a phrase are drawn, and the
// library's track templates and an inspector's sliders by name.
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/ValueSelector.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/ImportedMidiFile.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramSession.h"
#include "support/ViewSearch.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace session {

// The chord sections from the start, in order.
inline std::vector<SongFragment*> Sections(Song& song) {
    std::vector<SongFragment*> sections;
    for (int32 tick = 0;;) {
        SongFragment* section = song.FragmentAt(tick, -1);
        if (section == nullptr || section->length <= 0)
            break;
        sections.push_back(section);
        tick = section->position + section->length;
    }
    return sections;
}

inline std::vector<std::string> ChordNames(Song& song, size_t count) {
    std::vector<std::string> names;
    for (SongFragment* section : Sections(song)) {
        if (names.size() == count)
            break;
        Chord chord = section->chord;
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

// What the composition holds that a musician would notice: each section's chord and span, each track's
// name and phrases with their starts, lengths and notes.
inline std::string Image(Song& song) {
    std::string text;
    for (SongFragment* section : Sections(song))
        text += std::string(section->chord.shortname) + "@" + std::to_string(section->chord.base) + ":" +
                std::to_string(section->position) + "+" + std::to_string(section->length) + " ";
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        Track* track = song.TrackAt(t);
        // The metronome's own track comes and goes with playback.
        if (track->IsHiddenInEditor())
            continue;
        text += "\n" + std::string(track->GetDisplayName().Text()) + ":";
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            text += " [" + std::string(phrase->definition.name.Text()) + " " +
                    std::to_string(phrase->Start()) + "+" + std::to_string(phrase->Length());
            if (const GeneratorDescriptor* generator = phrase->definition.generator.get())
                for (int32 k = 0; k < 40; ++k)
                    text += " p" + std::to_string(generator->GetValueAt(k, 0));
            // A generator's notes are made again from its parameters, not kept.
            for (int32 n = 0; phrase->definition.generator == nullptr && n < phrase->definition.CountNotes();
                 ++n)
                text += " " + std::to_string(phrase->definition.NoteAt(n).startbeat) + "/" +
                        std::to_string(phrase->definition.NoteAt(n).pitch) + "/" +
                        std::to_string(phrase->definition.NoteAt(n).notelength);
            text += "]";
        }
    }
    return text;
}

// The notes a phrase plays, as its generator made them: start, length and pitch.
inline std::string GeneratedNotes(const Phrase& phrase) {
    std::string text;
    for (int32 i = 0; i < phrase.processed.CountNotes(); ++i)
        text += std::to_string(phrase.processed.NoteAt(i).startbeat) + "/" +
                std::to_string(phrase.processed.NoteAt(i).notelength) + "/" +
                std::to_string(phrase.processed.NoteAt(i).pitch) + " ";
    return text;
}

// Taking the image reads every phrase (and caches their lengths), which the window thread draws under its
// view lock: that is taken first, then the composition's.
inline std::string CurrentImage() {
    UIWindow* window = VARNEditor::Instance() != nullptr ? VARNEditor::Instance()->GetWindow() : nullptr;
    const bool locked = window != nullptr && viewsearch::LockWithin(window);
    std::string image;
    {
        HeldSong held;
        image = held.song != nullptr ? Image(*held.song) : "";
    }
    if (locked)
        window->UnlockViews();
    return image;
}

// The name of the phrase the engine's player under the key plays (a browser's preview); empty without one.
inline std::string PlayedPhraseName(uint64 key) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    std::lock_guard guard(engine->EngineLock());
    std::string playing;
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        Song* preview = player->key == key ? player->GetSong() : nullptr;
        for (int32 t = 0; preview != nullptr && t < preview->CountTracks(); ++t)
            if (preview->TrackAt(t)->TrackPhraseCount() > 0)
                playing = preview->TrackAt(t)->TrackPhraseAt(0)->definition.name.Text();
    }
    return playing;
}

// The notes of a MIDI file as (beat position in 96ths, pitch), in order.
inline std::vector<std::pair<int64, int32>> MidiNotes(const std::string& path) {
    ImportedMidiFile file;
    std::vector<std::pair<int64, int32>> notes;
    if (!file.ReadFile(path.c_str()))
        return notes;
    for (const auto& track : file.tracks)
        for (const ImportedMidiEvent& note : track->notes)
            notes.emplace_back(note.tick * 96 / file.division, note.data1);
    std::sort(notes.begin(), notes.end());
    return notes;
}

// What the audio export's panel over the window shows: its progress text, whether it has its title and
// its Cancel button. False when the window's views could not be locked.
struct ExportPanelShown {
    std::string progress;
    bool titled = false;
    bool cancel = false;
};
inline bool ReadExportPanel(UIWindow* window, ExportPanelShown* shown) {
    if (!viewsearch::LockWithin(window))
        return false;
    if (auto* progress = dynamic_cast<UITextView*>(window->FindViewInLayers("exportprogress")))
        shown->progress = progress->Text() != nullptr ? progress->Text() : "";
    if (UIView* panel = window->FindViewInLayers("exportpanel"))
        shown->titled = viewsearch::FindIn(window, panel, [](UIView* each) {
                            auto* text = dynamic_cast<UITextView*>(each);
                            return text != nullptr && text->Text() != nullptr &&
                                   std::string(text->Text()) == "Exporting audio...";
                        }) != nullptr;
    shown->cancel = window->FindViewInLayers("exportcancel") != nullptr;
    window->UnlockViews();
    return true;
}

// The view's centre, read under the window's view lock; (-1, -1) without a view.
inline CxPoint CentreOf(UIWindow* window, UIView* view) {
    if (view == nullptr || !viewsearch::LockWithin(window))
        return CxPoint(-1, -1);
    const CxPoint centre = viewsearch::Centre(view);
    window->UnlockViews();
    return centre;
}

// The notes the track's first phrase plays now, made again from its generator.
inline std::string FirstPhraseNotes(Track* track) {
    HeldSong held;
    track->Update();
    return track->TrackPhraseCount() > 0 ? GeneratedNotes(*track->TrackPhraseAt(0)) : "";
}

// The slider's knob and the point at nine tenths of its bar, in the window.
inline bool KnobAndFar(UIWindow* window, SliderControl* slider, CxPoint* knob, CxPoint* far) {
    if (slider == nullptr || !viewsearch::LockWithin(window))
        return false;
    const CxRect frame = slider->Frame();
    *knob = CxPoint(frame.left + frame.Width() * slider->Position1(), frame.top + slider->BarHeight() / 2);
    *far = CxPoint(frame.left + frame.Width() * 0.9f, knob->y);
    window->UnlockViews();
    return true;
}

// The window point on the nth chord section of the master track, a little right of its left edge.
inline CxPoint SectionPoint(UIWindow* window, SongEditor* view, size_t nth) {
    CxPoint point(-1, -1);
    if (!viewsearch::LockWithin(window))
        return point;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kMasterTrackRow || !row.sectionBlocks || row.sectionBlocks->size() <= nth)
            continue;
        const SectionBlock& block = (*row.sectionBlocks)[nth];
        const CxRect frame = view->Frame();
        const float scrollX = std::floor(view->ScrollOffset().x + 0.499f);
        point = CxPoint(frame.left - scrollX + float(block.x) + 12.0f,
                        frame.top + float(block.y) + float(view->chordLineHeight) / 2.0f);
        break;
    }
    window->UnlockViews();
    return point;
}

// The window point on the scale label of the nth section of the master track.
inline CxPoint ScaleLabelPoint(UIWindow* window, SongEditor* view, size_t nth) {
    CxPoint point(-1, -1);
    if (!viewsearch::LockWithin(window))
        return point;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kMasterTrackRow || !row.sectionBlocks || row.sectionBlocks->size() <= nth)
            continue;
        // The label's rectangle is the block's own, from its top-left corner.
        const SectionBlock& block = (*row.sectionBlocks)[nth];
        const CxRect label = block.scaleLabelRect;
        const CxRect frame = view->Frame();
        const float scrollX = std::floor(view->ScrollOffset().x + 0.499f);
        if (label.Width() > 0)
            point = CxPoint(frame.left - scrollX + float(block.x) + (label.left + label.right) / 2,
                            frame.top + float(block.y) + (label.top + label.bottom) / 2);
        break;
    }
    window->UnlockViews();
    return point;
}

// The track template of that name in the library.
inline const Record2* TemplateNamed(const char* name) {
    for (int32 i = 0; gTrackTemplateDB != nullptr && i < gTrackTemplateDB->CountRecords(); ++i)
        if (std::string(gTrackTemplateDB->RecordAt(i)->name) == name)
            return gTrackTemplateDB->RecordAt(i);
    return nullptr;
}

// A point on the track's header, left of its buttons.
inline CxPoint TrackHeaderPoint(UIWindow* window, SongEditor* view, const Track* track) {
    CxPoint point(-1, -1);
    if (!viewsearch::LockWithin(window))
        return point;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || row.track != track)
            continue;
        const CxRect lane = view->RowWindowRect(row);
        point = CxPoint(view->Frame().left + 12, lane.top + 8);
        break;
    }
    window->UnlockViews();
    return point;
}

// Where the track's nth phrase is drawn on its lane, in the window.
inline bool PhraseBlock(UIWindow* window, SongEditor* view, Track* track, int32 nth, CxRect* out) {
    if (!viewsearch::LockWithin(window))
        return false;
    bool found = false;
    for (int32 i = 0; i < view->CountRows() && !found; ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || row.track != track || row.pianoRoll == nullptr ||
            track->TrackPhraseCount() <= nth)
            continue;
        *out = row.pianoRoll->PhraseRect(track->TrackPhraseAt(nth));
        found = true;
    }
    window->UnlockViews();
    return found;
}

// Waits until a press at the point reaches the view (or a view inside it): a notice or a panel still
// fading out over it would take the press. The name of what the point reaches instead, else empty.
inline std::string WaitUntilPointReaches(UIWindow* window, UIView* target, CxPoint point) {
    std::string other;
    const bool reached = UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window, [&] {
            // No layer there: the press goes to the window's own views.
            UIView* found = window->ViewAtInLayers(point, false, false, nullptr, nullptr);
            if (found == nullptr)
                return true;
            other = found->Name() != nullptr ? found->Name() : "(a layer)";
            while (found != nullptr && found != target)
                found = found->Parent();
            return found == target;
        });
    });
    return reached ? std::string() : other;
}

// For a failure's message: what the lane under the point holds there and whether the phrase is selected,
// so a lost click can be told from a click on another place.
inline std::string LaneStateAt(UIWindow* window, SongEditor* view, Track* track, CxPoint point) {
    std::string state = "no lane";
    if (!viewsearch::LockWithin(window))
        return "views busy";
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || row.track != track || row.pianoRoll == nullptr)
            continue;
        Phrase* found = nullptr;
        const bool hit = row.pianoRoll->PhraseAtPoint(point, &found, 0, nullptr);
        const CxRect lane = view->RowWindowRect(row);
        state = "lane top " + std::to_string(lane.top) + ", phrase at the point " +
                (hit && found != nullptr ? "yes" : "no") + ", first phrase selected " +
                (track->TrackPhraseCount() > 0 && track->TrackPhraseAt(0)->selected ? "yes" : "no");
    }
    window->UnlockViews();
    return state;
}

// The slider whose text begins with the label, inside the view.
inline SliderControl* NamedSlider(UIWindow* window, UIView* root, const char* label) {
    return static_cast<SliderControl*>(viewsearch::FindIn(window, root, [label](UIView* each) {
        auto* slider = dynamic_cast<SliderControl*>(each);
        return slider != nullptr && std::string(slider->MainText().Text()).rfind(label, 0) == 0;
    }));
}

// The piano roll of the track's lane.
inline PhraseEditorElement* LaneOf(UIWindow* window, SongEditor* view, const Track* track) {
    PhraseEditorElement* lane = nullptr;
    if (!viewsearch::LockWithin(window))
        return lane;
    for (int32 i = 0; i < view->CountRows() && lane == nullptr; ++i)
        if (view->RowAt(i).kind == kTrackRow && view->RowAt(i).track == track)
            lane = view->RowAt(i).pianoRoll;
    window->UnlockViews();
    return lane;
}

// Where the piano roll draws the phrase's note that starts there at that pitch; empty without one.
inline CxRect NoteBox(UIWindow* window, PhraseEditorElement* roll, Phrase* phrase, int32 start, int32 pitch) {
    float l = 0, t = 0, r = 0, b = 0;
    if (!viewsearch::LockWithin(window))
        return CxRect();
    for (int32 i = 0; i < phrase->flattened.CountNotes(); ++i)
        if (phrase->flattened.NoteAt(i).startbeat == start && phrase->flattened.NoteAt(i).pitch == pitch)
            roll->NoteRect(phrase, phrase->flattened.NoteAt(i), &l, &t, &r, &b);
    window->UnlockViews();
    return CxRect(l, t, r, b);
}

// The length of the phrase's note that starts there at that pitch; -1 without one.
inline int32 NoteLength(const Phrase& phrase, int32 start, int32 pitch) {
    for (int32 i = 0; i < phrase.flattened.CountNotes(); ++i)
        if (phrase.flattened.NoteAt(i).startbeat == start && phrase.flattened.NoteAt(i).pitch == pitch)
            return phrase.flattened.NoteAt(i).notelength;
    return -1;
}

// A note to move a beat on (or back) and another to lengthen by a beat in the lanes' piano roll, snapping to
// the beat; places in the composition's ticks. The generator's notes differ from run to run. A note is kept
// relative to the chord: the one moved stays inside its section (a bar here), so it keeps its pitch, and
// lands where no note of its pitch starts. The one lengthened is another, at neither place, whose length
// the snap takes to the beat nearest one beat more. Notes where, after the edits, no other note of their
// pitch sounds at either one's start are taken first: a click at a note's start then finds that note
// alone. When no such pair exists (every beat of the bar holds a note of that pitch), a note on a beat
// is moved up instead, at its place.
struct NoteEdits {
    bool found = false;
    PhraseNote moved, lengthened;
    int32 movedFrom = -1, movedTo = -1, lengthenedStart = -1, longerLength = -1;
    // The moved note's drag: a beat to the right (1) or to the left (-1), or up a row (0).
    int32 direction = 1;
};

inline NoteEdits PlanNoteEdits(const Phrase& phrase) {
    constexpr int32 kBeat = 256;
    constexpr int32 kBar = 1024;
    const PhraseDefinition& notes = phrase.flattened;
    // Whether a note of the pitch other than the two sounds at the tick.
    auto soundsAt = [&](int32 tick, int32 pitch, int32 except, int32 alsoExcept) {
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            const PhraseNote& other = notes.NoteAt(i);
            if (i != except && i != alsoExcept && other.pitch == pitch && other.startbeat <= tick &&
                tick < other.startbeat + std::max(other.notelength, 1))
                return true;
        }
        return false;
    };
    auto startsAt = [&](int32 start, int32 pitch) {
        for (int32 i = 0; i < notes.CountNotes(); ++i)
            if (notes.NoteAt(i).startbeat == start && notes.NoteAt(i).pitch == pitch)
                return true;
        return false;
    };
    auto within = [](int32 tick, int32 start, int32 length) {
        return start <= tick && tick < start + std::max(length, 1);
    };
    NoteEdits plan;
    // A beat on where there is room, else a beat back: a dense bass line may leave no room after.
    for (const bool apart : {true, false})
        for (const int32 direction : {1, -1}) {
            for (int32 m = 0; m < notes.CountNotes() && !plan.found; ++m) {
                const PhraseNote& note = notes.NoteAt(m);
                const int32 there = (note.startbeat + direction * kBeat + kBeat / 2) / kBeat * kBeat;
                if (note.startbeat % kBeat == kBeat / 2 || note.startbeat + direction * kBeat < 0 ||
                    (phrase.Start() + note.startbeat) / kBar != (phrase.Start() + there) / kBar ||
                    (apart ? soundsAt(there, note.pitch, m, -1) : startsAt(there, note.pitch)))
                    continue;
                for (int32 i = 0; i < notes.CountNotes() && !plan.found; ++i) {
                    const PhraseNote& other = notes.NoteAt(i);
                    const int32 longer =
                        std::max(kBeat, (other.notelength + kBeat + kBeat / 2) / kBeat * kBeat);
                    const bool samePitch = other.pitch == note.pitch;
                    if (i == m || other.startbeat == there || other.startbeat == note.startbeat ||
                        other.notelength % kBeat == kBeat / 2 ||
                        (apart && (soundsAt(other.startbeat, other.pitch, i, m) ||
                                   (samePitch && (within(there, other.startbeat, longer) ||
                                                  within(other.startbeat, there, note.notelength))))))
                        continue;
                    plan.found = true;
                    plan.direction = direction;
                    plan.moved = note;
                    plan.lengthened = other;
                    plan.movedFrom = phrase.Start() + note.startbeat;
                    plan.movedTo = phrase.Start() + there;
                    plan.lengthenedStart = phrase.Start() + other.startbeat;
                    plan.longerLength = longer;
                }
            }
        }
    // Every beat of the bar taken: a note on a beat moves up a row at its place.
    for (int32 m = 0; m < notes.CountNotes() && !plan.found; ++m) {
        const PhraseNote& note = notes.NoteAt(m);
        if (note.startbeat % kBeat != 0)
            continue;
        for (int32 i = 0; i < notes.CountNotes() && !plan.found; ++i) {
            const PhraseNote& other = notes.NoteAt(i);
            if (i == m || other.startbeat == note.startbeat || other.notelength % kBeat == kBeat / 2)
                continue;
            plan.found = true;
            plan.direction = 0;
            plan.moved = note;
            plan.lengthened = other;
            plan.movedFrom = plan.movedTo = phrase.Start() + note.startbeat;
            plan.lengthenedStart = phrase.Start() + other.startbeat;
            plan.longerLength = std::max(kBeat, (other.notelength + kBeat + kBeat / 2) / kBeat * kBeat);
        }
    }
    return plan;
}

// The middle of the face a press opens the menu from, in the window; read under the view lock.
inline CxPoint FaceMiddle(UIPopupField* popup) {
    const CxRect frame = popup->Frame();
    float faceX = 0, faceY = 0, faceWidth = 0, faceHeight = 0;
    popup->GetFaceRect(&faceX, &faceY, &faceWidth, &faceHeight);
    return CxPoint(frame.left + faceX + faceWidth / 2, frame.top + faceY + faceHeight / 2);
}
inline CxPoint FaceMiddle(ValueSelector* selector) {
    const CxRect face = selector->FaceRect();
    return CxPoint((face.left + face.right) / 2, (face.top + face.bottom) / 2);
}

} // namespace session
