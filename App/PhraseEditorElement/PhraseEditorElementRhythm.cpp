// The rhythm grid tool (onsets climb from weak to strong and go past strong) and the phrase envelope
// points of the song's and the tracks' envelope rows.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/NoteAudition.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64 kDragPoll = 40000;
constexpr int32 kNewOnsetLength = 16;
constexpr int8 kWeak = -3;
constexpr float kPointReach = 10.0f;

// One accent step up: weak, medium, strong, then gone (false).
bool RaiseLevel(PhraseNote& onset) {
    // A level of 0 or more restarts from weak and is still raised below, so it ends at -2.
    if (onset.level >= 0)
        onset.level = kWeak;
    ++onset.level;
    // Going from -1 to 0 returns false; the note itself stays in the list, so the caller has to
    // remove it.
    return onset.level < 0;
}

} // namespace

// Carries an edit of phrase->definition through to everything derived from it: generator points
// first, then the processed and flattened copies, then rendering and notifications. The callers
// here hold the view lock around it.
void PhraseEditorElement::RefreshRhythm(Phrase* phrase) {
    if (controllerDescriptor != nullptr)
        controllerDescriptor->SetPointsFromNotes(0, phrase->definition, phrase->Length());
    // A rhythm generator of the phrase's own regenerates from the edited onsets.
    if (phrase->definition.rgenerator != nullptr &&
        (phrase->definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0)
        phrase->definition.rgenerator->SetPointsFromNotes(0, phrase->definition, phrase->Length());
    // The order matters, because flattened is copied from processed and would otherwise keep the
    // notes from before the edit.
    phrase->processed.Copy(phrase->definition);
    phrase->flattened.Copy(phrase->processed);
    RenderEdited(phrase);
    SetDirty();
    PostChangeMessage();
    if (editedCallback)
        editedCallback(phrase);
    hostRedrawRequested = 1;
}

std::function<void()> PhraseEditorElement::LevelChangeCallback(Phrase* phrase) {
    UIWindow* window = TargetWindow();
    // The weak token tells whether the element still exists. It is tested before phrases is read,
    // since that list belongs to the element, and the phrase pointer is only compared until it has
    // been found there.
    return [this, phrase, window, alive = std::weak_ptr<int>(liveToken)] {
        if (phrase == nullptr || window == nullptr || !window->LockViews())
            return;
        // The pop-up may outlive the element and the phrase: only a phrase a live element shows is refreshed.
        if (!alive.expired() && std::find(phrases.begin(), phrases.end(), phrase) != phrases.end()) {
            RefreshRhythm(phrase);
            Redraw(false);
        }
        window->UnlockViews();
    };
}

void PhraseEditorElement::RhythmGridMouseDown(CxPoint point, uint32 buttons, int32 /*clicks*/,
                                              uint32 modifiers) {
    Phrase* phrase = PhraseAt(0);
    UIWindow* window = TargetWindow();
    if (phrase == nullptr || window == nullptr)
        return;
    int32 tick = 0;
    Phrase* hitPhrase = nullptr;
    int32 index = -1;
    bool hit = false;
    if (window->LockViews()) {
        // Done before the hit test because the index found there is used directly on the
        // definition's notes below.
        phrase->definition.ToMonophonicRhythm();
        phrase->processed.ToMonophonicRhythm();
        phrase->flattened.Copy(phrase->definition);
        hit = RhythmNoteAtPoint(point, &hitPhrase, &index, &tick);
        window->UnlockViews();
    }
    PhraseDefinition& notes = phrase->definition;
    const bool ctrl = (modifiers & kModifierControl) != 0;
    auto refresh = [&] { RefreshRhythm(phrase); };
    // The onset a click leaves accented, sounded once the views are free again.
    int8 soundedLevel = 0;
    // A soundedLevel left at 0 means silence, as SoundOnset ignores levels of 0 and up; clearing,
    // removing and dragging rely on this.
    int32 soundedLength = kNewOnsetLength;
    // A hit on some other phrase counts as a click on empty grid, so its index is never applied to
    // this phrase's notes.
    if (!hit || hitPhrase != phrase) {
        if (window->LockViews()) {
            if (buttons == 2) {
                notes.ClearNotes();
            } else {
                const int32 snap = EffectiveSnap(modifiers);
                const int32 at = SnapTimeRound(tick, snap);
                const int32 found = notes.FindNoteAt(at);
                // The note found may not begin at the snapped time, so its start is compared; only
                // an onset starting exactly there is raised, otherwise a new one is added.
                if (found >= 0 && notes.NoteAt(found).startbeat == at) {
                    if (!RaiseLevel(notes.NoteAt(found))) {
                        notes.RemoveNote(found);
                    } else {
                        soundedLevel = notes.NoteAt(found).level;
                        soundedLength = notes.NoteAt(found).notelength;
                    }
                } else {
                    soundedLevel = kWeak;
                    PhraseNote onset;
                    onset.startbeat = at;
                    onset.notelength = kNewOnsetLength;
                    onset.level = kWeak;
                    onset.noteflags = PhraseNote::kChordNote;
                    onset.noteindex = 0;
                    notes.InsertNote(onset, false);
                }
            }
            refresh();
            window->UnlockViews();
        }
        SoundOnset(phrase, soundedLength, soundedLevel);
        Redraw(false);
        return;
    }
    if (buttons == 2 || ctrl) {
        if (window->LockViews()) {
            notes.RemoveNote(index);
            refresh();
            window->UnlockViews();
        }
        Redraw(false);
        return;
    }
    // The onset follows the pointer in time; a click without movement raises its level.
    const int32 pressStart = notes.NoteAt(index).startbeat;
    bool moved = false;
    FollowPointerInTime(point, [&](CxPoint now) {
        // The modifiers are read again on each move, so snapping can change during the drag, while
        // those held at the press stay in force.
        const int32 snap = EffectiveSnap(GetModifierKeys() | modifiers);
        // Zoom is in 1/256 pixel per tick: at zoom 512, 10 pixels make 2560 / 512 = 5 ticks.
        // Measuring from the press each time keeps rounding errors from adding up.
        int32 at =
            SnapTimeRound(pressStart + int32(float(int32((now.x - point.x) * 256.0f)) / float(zoom)), snap);
        // Keeps the start inside the phrase, whose length is exclusive: with length 1024 and snap
        // 64, a start of 1024 becomes 960.
        at = std::max(0, at);
        if (at >= phrase->Length())
            at = phrase->Length() - snap;
        // Compared before the start is overwritten. Once set, moved stays set, so dragging an
        // onset away and back does not raise its level.
        if (at != notes.NoteAt(index).startbeat)
            moved = true;
        // The list is left unsorted during the drag so that index keeps naming the same onset;
        // sorting waits for the release.
        notes.NoteAt(index).startbeat = at;
        RenderRhythmChange(phrase);
    });
    if (window->LockViews()) {
        if (!moved) {
            if (!RaiseLevel(notes.NoteAt(index))) {
                notes.RemoveNote(index);
            } else {
                soundedLevel = notes.NoteAt(index).level;
                soundedLength = notes.NoteAt(index).notelength;
            }
        } else {
            // The moved onset replaces any other onset at its new place.
            const int32 at = notes.NoteAt(index).startbeat;
            // Going downward keeps the dragged onset from being met again after a removal shifts
            // it: with index 5 and note 3 removed, it sits at 4 while the loop goes on at 2.
            for (int32 i = notes.CountNotes() - 1; i >= 0; --i) {
                if (i != index && notes.NoteAt(i).startbeat == at)
                    notes.RemoveNote(i);
            }
            notes.SortNotes();
        }
        refresh();
        window->UnlockViews();
    }
    SoundOnset(phrase, soundedLength, soundedLevel);
    Redraw(false);
}

void PhraseEditorElement::SoundOnset(Phrase* phrase, int32 length, int8 level) {
    // Accented onsets have negative levels, so 0 or more means there is nothing to sound.
    if (level >= 0 || NoteAudition::Installed() == nullptr)
        return;
    NoteAudition::Note onset;
    // A drum track with an instrument plays its own onsets; any other rhythm the chord preview's.
    Track* track = LaneTrackOf(phrase);
    if (track != nullptr && track->GetKind() == Track::kDrumTrack)
        onset.track = track;
    else
        onset.chordPreview = true;
    onset.length = length;
    onset.pitch = 60;
    onset.velocity = NoteLevelToVelocity(level);
    NoteAudition::Sound(NoteAudition::kSelection, {onset});
}

void PhraseEditorElement::EnvelopeMouseDown(CxPoint point, uint32 /*buttons*/, int32 clicks,
                                            uint32 /*modifiers*/) {
    Track* track = TrackAt(0);
    UIWindow* window = TargetWindow();
    if (track == nullptr || track->GetKind() == Track::kAudioTrack || window == nullptr)
        return;
    Song* song = track->GetSong();
    // An envelope set on the element wins; otherwise the mode picks the song's or the track's own.
    GeneratorDescriptor* edited = envelope;
    if (edited == nullptr)
        edited =
            mode == kModeGlobalEnvelope && song != nullptr ? &song->globalEnvelope : &track->phraseEnvelope;
    const float edge = NoteAreaLeft();
    const CxRect frame = Frame();
    // Turns a position into a tick held between visibleStart and visibleEnd - 1, with the same
    // 1/256 zoom scale as the point positions below.
    auto tickAt = [&](float x) {
        if (x < edge + margin)
            return visibleStart;
        const int32 tick = visibleStart + int32(float(int32((x - edge - margin) * 256.0f)) / float(zoom));
        return std::min(tick, visibleEnd - 1);
    };
    // Only a press is checked against the top and bottom margins, where it yields -1; a drag may
    // run past them. With bottomPitch 0, no scroll and rowHeight 2, 100 pixels above the lower
    // margin give 50.
    auto valueAt = [&](float y, bool press) {
        if (press && (y < frame.top + margin || y > frame.bottom - margin))
            return -1.0f;
        return float(bottomPitch) + (frame.bottom - margin - float(verticalScroll) - y) / rowHeight;
    };
    // A phrase envelope edit marks the envelope as the track's own and updates that track alone;
    // otherwise every track of the song is invalidated over its whole length and updated.
    auto apply = [&] {
        if (mode == kModePhraseEnvelope) {
            track->SetOwnEnvelope(true);
            track->InvalidateRange(0, Track::kWholeSong, true);
            track->Update();
        } else if (song != nullptr) {
            for (int32 i = 0; i < song->CountTracks(); ++i) {
                if (Track* each = song->TrackAt(i)) {
                    each->InvalidateRange(0, Track::kWholeSong, true);
                    each->Update();
                }
            }
        }
        SetDirty();
    };
    int32 hitIndex = -1;
    if (!window->LockViews())
        return;
    // Has to come before the points are read, so that the search and the edit work on what this
    // call leaves in the envelope.
    if (mode == kModePhraseEnvelope && track->ownEnvelope == 0)
        track->AssignGlobalEnvelope();
    const ValueSlot& slot = edited->slots[0];
    // The first point within reach is taken, not the nearest, so of two close points the earlier
    // in the list wins.
    for (int32 i = 0; i < slot.count; ++i) {
        const ValuePoint& p = slot.Points()[i];
        // The product is formed in 64 bits, as a large tick distance times zoom can exceed 32
        // bits: 10,000,000 * 256 already does.
        const float x =
            std::round(edge + margin + std::floor(float(int64(p.tick - visibleStart) * zoom) / 256.0f));
        const float y = std::round(frame.bottom - margin - float(verticalScroll) -
                                   (p.value - float(bottomPitch)) * rowHeight + 0.5f);
        if (std::hypot(x - point.x, y - point.y) < kPointReach) {
            hitIndex = i;
            break;
        }
    }
    if (hitIndex >= 0 && clicks == 2) {
        edited->RemovePoint(0, hitIndex);
        apply();
        window->UnlockViews();
        window->InvalidateAll();
        RecordEdit(kEditEnvelopePointRemoved);
        return;
    }
    // A single click on empty space changes nothing; a double click there goes on to add a point,
    // which the loop below can drag at once.
    if (hitIndex < 0 && clicks != 2) {
        window->UnlockViews();
        return;
    }
    if (hitIndex < 0) {
        hitIndex = edited->SetValueAt(0, tickAt(point.x), valueAt(point.y, true));
        apply();
    }
    window->UnlockViews();
    Redraw(false);
    CxPoint now = point;
    CxPoint previous = point;
    uint32 held = 0;
    window->GetMouse(&now, &held);
    while (held != 0 && window->IsValid() && hitIndex >= 0) {
        // When the lock fails, previous is not updated, so the same movement is tried again on the
        // next pass.
        if ((now.x != previous.x || now.y != previous.y) && window->LockViews()) {
            previous = now;
            // Looked up anew on each move, since the removal below can change the list and the
            // index.
            ValuePoint& p = edited->slots[0].Points()[hitIndex];
            p.tick = tickAt(now.x);
            p.value = valueAt(now.y, false);
            // Passing other points can remove them and shift the dragged one, so the returned
            // index replaces the old; a negative one ends the loop.
            hitIndex = edited->RemoveOvertakenPoints(0, hitIndex);
            apply();
            window->UnlockViews();
            Redraw(false);
        }
        // Runs with the views unlocked, so pending messages are handled while the button is held.
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &held);
    }
    RecordEdit(kEditEnvelopePointMoved);
}
