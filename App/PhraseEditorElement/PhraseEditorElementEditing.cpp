// The edits a press makes to notes: creating a note or a six-note chord stack (with a new phrase when the
// lane holds none there), moving the selected notes in time and pitch, dividing and joining, lengthening,
// and fitting the edited phrases to their notes afterwards. Every drag is a polling loop inside the press.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/NoteAudition.h"

#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIFloatingLabel.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64 kDragPoll = 40000;
constexpr int32 kShortestNote = 16;
constexpr uint32 kChordStackFlags = 0x111;
constexpr int32 kChordStackSize = 6;

// The harmony a track's phrase resolves against at a song tick; false without a section there.
bool HarmonyAt(Track* track, const Phrase& phrase, int32 tick, Chord& chordOut, const Scale*& scaleOut) {
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    SongFragment* section = song != nullptr ? song->FragmentAtClamped(tick, -1) : nullptr;
    if (section == nullptr)
        return false;
    track->ChordAndScaleForPhrase(chordOut, scaleOut, section, phrase);
    return scaleOut != nullptr;
}

int32 TickOffset(float dx, int32 zoom) {
    return int32(float(int32(dx * 256.0f)) / float(std::max(1, zoom)));
}

// Holds the target window's view lock for one edit; an edit without a window runs unguarded.
class ViewGuard {
public:
    explicit ViewGuard(UIWindow* window)
        : mWindow(window), mLocked(window != nullptr && window->LockViews()) {}
    ~ViewGuard() {
        if (mLocked)
            mWindow->UnlockViews();
    }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;
    bool Held() const { return mWindow == nullptr || mLocked; }

private:
    UIWindow* mWindow;
    bool mLocked;
};

} // namespace

void PhraseEditorElement::MarkNoteSelected(Phrase* phrase, int32 index) {
    if (phrase == nullptr)
        return;
    SelectionDefinition(phrase).SelectNote(index);
}

bool PhraseEditorElement::ClearSelection() {
    return ClearSelectionExcept(nullptr);
}

void PhraseEditorElement::PostChangeMessage() {
    if (changeMessage == 0)
        return;
    CxMessage message(changeMessage);
    message.AddPointer("phrase", PhraseAt(0));
    if (Window() != nullptr)
        Window()->PostMessage(&message);
    else if (gApplication != nullptr)
        gApplication->PostMessage(&message);
}

void PhraseEditorElement::RenderEdited(Phrase* phrase) {
    if (phrase == nullptr)
        return;
    if (RenderEditedOnTrack(phrase, LaneTrackOf(phrase)))
        return;
    constexpr int32 kEverything = 0x7FFFFF;
    Phrase::RenderNotes(*phrase, -kEverything, 2 * kEverything, &chord, &scale,
                        LaneTrackOf(phrase) != nullptr, false, true);
}

bool PhraseEditorElement::RenderEditedOnTrack(Phrase* phrase, Track* track) {
    constexpr int32 kEverything = 0x7FFFFF;
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (phrase == nullptr || song == nullptr || song->FragmentAtClamped(phrase->start, -1) == nullptr)
        return false;
    // Section by section, as the track renders: the first section also takes the notes before the phrase
    // start, the last one those past its end (and past the song's end).
    const int64 end = int64(phrase->start) + phrase->Length();
    int64 tick = phrase->start;
    for (int32 guard = 0; guard < 4096; ++guard) {
        SongFragment* section = song->FragmentAtClamped(int32(tick), -1);
        Chord sectionChord;
        const Scale* sectionScale = nullptr;
        if (section == nullptr || section->length <= 0)
            break;
        track->ChordAndScaleForPhrase(sectionChord, sectionScale, section, *phrase);
        const int64 sectionEnd = int64(section->position) + section->length;
        const bool first = tick == phrase->start;
        // Past the song's end the look-up keeps giving its last section: that one takes the rest.
        const bool last = sectionEnd >= end || sectionEnd <= tick;
        const int64 from = first ? -kEverything : tick - phrase->start;
        const int64 to = last ? kEverything : sectionEnd - phrase->start;
        Phrase::RenderNotes(*phrase, int32(from), int32(to - from), &sectionChord, sectionScale, true, false,
                            true);
        if (last)
            break;
        tick = sectionEnd;
    }
    return true;
}

Track* PhraseEditorElement::CurrentTrack() const {
    if (currentTrack != nullptr && HasTrack(currentTrack))
        return currentTrack;
    for (Track* track : tracks) {
        if (track->IsMidiInputEnabled())
            return track;
    }
    return tracks.empty() ? nullptr : tracks[0];
}

Phrase* PhraseEditorElement::AdoptNewPhrase(int32 tick) {
    auto made = std::make_unique<Phrase>(nullptr);
    made->definition.name = "New";
    made->flattened.name = "New";
    made->SetStart(SnapTimeFloor(tick, kTicksPerBeat));
    made->SetLength(kTicksPerBeat);
    made->flattened.length = kTicksPerBeat;
    if (Track* target = CurrentTrack()) {
        if (!target->AddPhrase(made.get(), made->Start()))
            return nullptr;
        return made.release();
    }
    Phrase* phrase = made.get();
    mCreatedPhrases.push_back(std::move(made));
    AddPhrase(phrase);
    return phrase;
}

void PhraseEditorElement::CreateNotes(int32 tick, int32 pitch, bool absolute, bool select, bool chordStack,
                                      bool dragLength, CxPoint point, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    Phrase* phrase = nullptr;
    {
        ViewGuard guard(window);
        if (!guard.Held())
            return;
        phrase = focusPhrase;
        if (phrase == nullptr) {
            phrase = AdoptNewPhrase(tick);
            if (phrase == nullptr)
                return;
            focusPhrase = phrase;
        }
        if (select || chordStack)
            ClearSelection();
        Track* track = LaneTrackOf(phrase);
        const int32 snap = EffectiveSnap(modifiers);
        for (int32 n = 0; n < (chordStack ? kChordStackSize : 1); ++n) {
            PhraseNote note;
            note.startbeat = tick - phrase->start;
            note.notelength = snap;
            note.level = -1;
            note.pitch = int16(pitch);
            if (chordStack) {
                note.noteflags = kChordStackFlags;
                note.noteindex = int8(n);
            } else {
                Chord harmony;
                const Scale* harmonyScale = nullptr;
                if (absolute || !HarmonyAt(track, *phrase, tick, harmony, harmonyScale)) {
                    note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
                    note.noteindex = int8(std::clamp(pitch, 0, 127));
                } else {
                    PitchToRelativeNote(PianoRollSettings::Get().noteConversion, pitch, harmonyScale,
                                        &harmony, &note.noteflags, &note.noteindex, &note.noteoffsetsteps,
                                        &note.noteoffsetsemi, &note.octaveoffset);
                }
            }
            if (select)
                note.noteflags |= PhraseNote::kSelected;
            phrase->flattened.InsertNote(note, false);
            if (select && mode != kModePhraseEditor && mode != kModeLaneNotes)
                phrase->definition.InsertNote(note, false);
        }
        FitPhrasesToNotes();
        CommitEdited(phrase);
        SetDirty();
    }
    if (select || chordStack) {
        SoundSelectedNotes(NoteAudition::kCreation, phrase);
    } else if (NoteAudition::Installed() != nullptr) {
        // An onset of a rhythm row: its pitch is the row's.
        for (int32 i = 0; i < phrase->flattened.CountNotes(); ++i) {
            if (phrase->start + phrase->flattened.NoteAt(i).startbeat == tick) {
                SoundNotes(NoteAudition::kCreation, {{phrase, i}}, false);
                break;
            }
        }
    }
    Redraw(false);
    if ((flags & kRhythmRow) == 0 && dragLength)
        DragNoteLengths(point, false, modifiers);
    NotifyNoteSelection();
    UpdateFocusPhraseUnderViews();
}

void PhraseEditorElement::CommitEdited(Phrase* phrase) {
    Track* track = LaneTrackOf(phrase);
    if (track == nullptr) {
        RenderEdited(phrase);
        return;
    }
    phrase->ConvertToEdited(true);
    track->InvalidateAll(true);
    track->Update();
    // The velocity lane's bars stand where the notes play: the edit moved, added or removed some.
    if (track->velocityLane != nullptr)
        track->RebuildVelocityLane();
    RenderEdited(phrase);
}

const DrumMap* PhraseEditorElement::DrumMapInEffect() const {
    if (!tracks.empty() && tracks.front() != nullptr)
        return &tracks.front()->drumMap;
    return drumMap.get();
}

const char* PhraseEditorElement::DrumNameOf(int32 pitch) const {
    const DrumMap* map = DrumMapInEffect();
    const int32 index = map != nullptr ? map->IndexOfPitch(pitch) : -1;
    const DrumNote* drum = index >= 0 ? map->notes.NoteAt(index) : nullptr;
    return drum != nullptr && drum->name[0] != 0 ? drum->name : nullptr;
}

PhraseEditorElement::NoteLabel PhraseEditorElement::NoteLabelAt(int32 pitch, int32 tick) const {
    NoteLabel label;
    char name[kFormattedNoteNameSize] = {};
    FormatNoteName(int16(pitch), name, &scale, false);
    label.name = name;
    bool inScale =
        !scaleSpans.empty() ? PitchInScaleSpan(tick, pitch) : scale.ContainsPitchClass(int16(pitch));
    // A drum's name comes first; a named drum counts as in the scale.
    if ((flags & kDrumStyle) != 0) {
        if (const char* drum = DrumNameOf(pitch)) {
            label.name = std::string(drum) + " (" + name + ")";
            inScale = true;
        }
    }
    label.color = inScale ? kNoteLabelInScale : kNoteLabelOutOfScale;
    return label;
}

bool PhraseEditorElement::DragSelectedNotes(CxPoint point, bool /*convertFlag*/, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return false;
    struct Dragged {
        Phrase* phrase;
        int32 index;
        int32 absoluteStart;
        int16 pitch;
    };
    std::vector<Dragged> dragged;
    std::vector<Phrase*> touched;
    int32 startPitch = 0;
    {
        ViewGuard guard(window);
        std::vector<int32> indexes(kMaxDraggedNotes);
        std::vector<Phrase*> owners(kMaxDraggedNotes);
        const int32 count = std::min(
            kMaxDraggedNotes, CollectSelectedNoteRefs(indexes.data(), owners.data(), kMaxDraggedNotes));
        for (int32 i = 0; i < count; ++i) {
            Phrase* phrase = owners[size_t(i)];
            PhraseNote& note = phrase->flattened.NoteAt(indexes[size_t(i)]);
            if ((flags & kDrumStyle) != 0 && note.pitch >= 0) {
                note.noteflags = (note.noteflags & PhraseNote::kSelected) | PhraseNote::kAbsolute |
                                 PhraseNote::kSemitoneOffset;
                note.noteindex = int8(note.pitch & 0x7F);
                note.noteoffsetsteps = note.noteoffsetsemi = note.octaveoffset = 0;
            }
            dragged.push_back({phrase, indexes[size_t(i)], phrase->start + note.startbeat, note.pitch});
            if (std::find(touched.begin(), touched.end(), phrase) == touched.end())
                touched.push_back(phrase);
        }
        startPitch = guard.Held() ? RowPitchAtY(point.y, true) : 0;
    }
    if (dragged.empty())
        return false;
    window->AddTracking(1);
    bool moved = false;
    bool pitchMoved = false;
    bool cursorSet = false;
    CxPoint now = point;
    uint32 buttons = 0;
    float previousX = point.x;
    int32 previousPitch = startPitch;
    // The earliest moved start, and what the timecode shows of it.
    int32 earliest = -1;
    int32 shownTick = -1;
    // The pitch under the pointer, named beside it as the notes move.
    std::unique_ptr<UIFloatingLabel> label;
    if (startPitch >= 0) {
        int32 startTick = 0;
        {
            // The element's place is the window's: a paint moves it, under the views.
            ViewGuard views(window);
            startTick = TickAtX(point.x, 0, false);
        }
        const NoteLabel text = NoteLabelAt(startPitch, startTick);
        CxFont* font = CxFontEngine::Instance()->GetFontByPixelHeight(kNoteLabelPixels, "system", 0);
        label = std::make_unique<UIFloatingLabel>(window, point + kNoteLabelOffset, text.name.c_str(),
                                                  kNoteLabelBackground, font, text.color, 0, 0, 0, 0, 2);
        if (font != nullptr)
            font->Release();
    }
    window->GetMouse(&now, &buttons);
    while (buttons != 0 && window->IsValid()) {
        int32 pitch = -1;
        int32 pointedTick = 0;
        {
            ViewGuard views(window);
            pitch = RowPitchAtY(now.y, false);
            pointedTick = TickAtX(now.x, 0, false);
        }
        const bool pitchChanged = pitch >= 0 && pitch != previousPitch;
        if (pitch >= 0 && (now.x != previousX || pitch != previousPitch)) {
            moved = true;
            if (pitch != startPitch)
                pitchMoved = true;
            if (!cursorSet) {
                SetCursorShape(kCursorOpenHand);
                cursorSet = true;
            }
            previousX = now.x;
            previousPitch = pitch;
            if (label != nullptr) {
                const NoteLabel text = NoteLabelAt(pitch, pointedTick);
                label->SetText(text.name.c_str(), 0, text.color);
            }
            const int32 dTick = TickOffset(now.x - point.x, zoom);
            const int32 snap = EffectiveSnap(GetModifierKeys() | modifiers);
            ViewGuard guard(window);
            earliest = INT32_MAX;
            for (const Dragged& d : dragged) {
                PhraseNote& note = d.phrase->flattened.NoteAt(d.index);
                note.startbeat = SnapTimeRound(d.absoluteStart - d.phrase->start + dTick, snap);
                earliest = std::min(earliest, d.phrase->start + note.startbeat);
                if (!pitchMoved || d.pitch < 0)
                    continue;
                const int32 target = std::clamp(d.pitch + (pitch - startPitch), 0, 127);
                note.pitch = int16(target);
                const uint32 selected = note.noteflags & PhraseNote::kSelected;
                if ((note.noteflags & PhraseNote::kAbsolute) != 0) {
                    note.noteindex = int8(target - d.phrase->transpose);
                    continue;
                }
                Track* track = LaneTrackOf(d.phrase);
                Chord harmony;
                const Scale* harmonyScale = nullptr;
                if (mode == kModeLaneNotes &&
                    HarmonyAt(track, *d.phrase, d.phrase->start + note.startbeat, harmony, harmonyScale)) {
                    PitchToRelativeNote(d.phrase->conversionmode, target, harmonyScale, &harmony,
                                        &note.noteflags, &note.noteindex, &note.noteoffsetsteps,
                                        &note.noteoffsetsemi, &note.octaveoffset);
                } else {
                    Chord own = chord;
                    PitchToRelativeNote(mode == kModeLaneNotes ? d.phrase->conversionmode
                                                               : PianoRollSettings::Get().noteConversion,
                                        target, &scale, &own, &note.noteflags, &note.noteindex,
                                        &note.noteoffsetsteps, &note.noteoffsetsemi, &note.octaveoffset);
                }
                note.noteflags |= selected;
            }
            if (mode == kModeLaneNotes)
                FitPhrasesToNotes();
            for (Phrase* phrase : touched)
                RenderEdited(phrase);
            SetDirty();
        }
        if (pitchChanged && NoteAudition::Installed() != nullptr) {
            std::vector<std::pair<Phrase*, int32>> sounded;
            for (const Dragged& d : dragged)
                sounded.emplace_back(d.phrase, d.index);
            SoundNotes(NoteAudition::kMoving, sounded, true);
        }
        if (moved)
            Redraw(false);
        if (earliest != shownTick) {
            shownTick = earliest;
            ShowTimecode(earliest);
        }
        if (label != nullptr)
            label->MoveTo(now + kNoteLabelOffset);
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &buttons);
    }
    if (label != nullptr)
        label->Close();
    if (shownTick >= 0)
        ShowTimecode(-1);
    {
        ViewGuard guard(window);
        if (moved) {
            for (Phrase* phrase : touched)
                phrase->flattened.SortNotes();
            FitPhrasesToNotes();
            for (Phrase* phrase : touched)
                CommitEdited(phrase);
            FitPitchRange();
        }
        SetDirty();
    }
    Redraw(mode == kModePhraseEditor);
    if (moved && userContext == nullptr && editedCallback)
        editedCallback(PhraseAt(0));
    if (cursorSet)
        SetCursorShape(kCursorArrow);
    window->AddTracking(-1);
    return moved;
}

void PhraseEditorElement::ShowTimecode(int32 tick) const {
    if (userContext == nullptr)
        return;
    CxMessage show(kShowTimecode);
    show.AddInt32("tick", tick);
    userContext->PostMessage(&show, true, 0);
}

int32 PhraseEditorElement::DivideOrJoin(Phrase* phrase, int32 index, CxPoint point, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    ViewGuard guard(window);
    PhraseDefinition& notes = phrase->flattened;
    if (index < 0 || index >= notes.CountNotes())
        return -1;
    const int32 tick = TickAtX(point.x, EffectiveSnap(modifiers), false);
    const PhraseNote& note = notes.NoteAt(index);
    const int32 s = phrase->start + note.startbeat;
    const int32 e = s + note.notelength;
    int32 kind = -1;
    if (s < tick && tick < e) {
        notes.SplitNote(index, tick - phrase->start, true);
        kind = kEditNoteDivided;
    } else if (tick == s) {
        notes.JoinWithNeighbour(index, true);
        kind = kEditNotesJoined;
    } else if (tick == e) {
        notes.JoinWithNeighbour(index, false);
        kind = kEditNotesJoined;
    }
    if (kind >= 0) {
        FitPhrasesToNotes();
        CommitEdited(phrase);
        SetDirty();
    }
    Redraw(false);
    return kind;
}

ValueSlot* PhraseEditorElement::CurveSlot(Phrase* phrase) {
    GeneratorDescriptor* curve = phrase->definition.generator.get();
    if ((phrase->definition.flags & 0xC0000u) == 0 || curve == nullptr || curve->parameterCount < 1)
        return nullptr;
    return &curve->slots[0];
}

void PhraseEditorElement::ShiftCurve(Phrase* phrase, int32 ticks) {
    if (ValueSlot* curve = CurveSlot(phrase))
        for (int32 i = 0; i < curve->count; ++i)
            curve->Points()[i].tick += ticks;
}

bool PhraseEditorElement::FitPhrasesToNotes() {
    bool changed = false;
    if (tracks.empty()) {
        int32 endOverhang = 0;
        int32 startOverhang = 0;
        for (Phrase* phrase : phrases) {
            PhraseDefinition& notes = phrase->flattened;
            const int32 length = phrase->Length();
            for (int32 i = notes.CountNotes() - 1; i >= 0; --i) {
                PhraseNote& note = notes.NoteAt(i);
                if (note.startbeat < 0) {
                    if (growPhraseWithNotes != 0) {
                        startOverhang = std::max(startOverhang, -note.startbeat);
                    } else {
                        note.notelength += note.startbeat;
                        note.startbeat = 0;
                        changed = true;
                        if (note.notelength < 1) {
                            notes.RemoveNote(i);
                            continue;
                        }
                    }
                }
                if (int64(note.startbeat) + note.notelength > length) {
                    if (note.startbeat >= length && !(growPhraseWithNotes != 0)) {
                        notes.RemoveNote(i);
                        changed = true;
                    } else if (growPhraseWithNotes != 0) {
                        endOverhang = std::max(endOverhang, note.startbeat + note.notelength - length);
                    } else {
                        note.notelength = length - note.startbeat;
                        changed = true;
                    }
                }
            }
        }
        if (growPhraseWithNotes != 0 && !phrases.empty()) {
            Phrase* last = phrases.back();
            if (endOverhang > 0) {
                const int32 grow = SnapTimeRound(endOverhang + 255, kTicksPerBeat);
                last->SetLength(last->Length() + grow);
                visibleEnd += grow;
                changed = true;
            }
            if (startOverhang > 0) {
                const int32 grow = SnapTimeRound(startOverhang + 255, kTicksPerBeat);
                last->SetLength(last->Length() + grow);
                for (Phrase* phrase : phrases) {
                    for (PhraseNote& note : phrase->flattened.notes)
                        note.startbeat += grow;
                    ShiftCurve(phrase, grow);
                }
                visibleEnd += grow;
                changed = true;
            }
            if (changed)
                laidOutBounds = CxRect(0, 0, 0, 0);
        }
        for (Phrase* phrase : phrases)
            phrase->flattened.length = phrase->Length();
        return changed;
    }
    for (Track* track : tracks) {
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            PhraseDefinition& notes = phrase->flattened;
            if (notes.CountNotes() == 0)
                continue;
            int32 first = INT32_MAX;
            int32 last = INT32_MIN;
            for (const PhraseNote& note : notes.notes) {
                first = std::min(first, note.startbeat);
                last = std::max(last, note.startbeat + note.notelength);
            }
            // A curve phrase keeps room for its whole curve, not only for the notes it made.
            if (const ValueSlot* curve = CurveSlot(phrase)) {
                for (int32 i = 0; i < curve->count; ++i) {
                    first = std::min(first, curve->Points()[i].tick);
                    last = std::max(last, curve->Points()[i].tick);
                }
            }
            int32 length = phrase->Length();
            const int32 before = length;
            const int32 beforeStart = phrase->start;
            if (last > length)
                length += SnapTimeCeil(last - length, kTicksPerBeat);
            else if (last <= length - kTicksPerBeat)
                length -= SnapTimeFloor(length - last, kTicksPerBeat);
            int32 shift = 0;
            if (first < 0) {
                const int32 d = SnapTimeCeil(-first, kTicksPerBeat);
                length += d;
                shift = d;
            } else if (first >= kTicksPerBeat) {
                const int32 d = SnapTimeFloor(first, kTicksPerBeat);
                length -= d;
                shift = -d;
            }
            if (shift != 0) {
                phrase->SetStart(phrase->start - shift);
                for (PhraseNote& note : notes.notes)
                    note.startbeat += shift;
                ShiftCurve(phrase, shift);
            }
            if (length != before)
                phrase->SetLength(length);
            notes.length = phrase->Length();
            if (length != before || phrase->start != beforeStart) {
                changed = true;
                track->SetNeedsSort(true, false);
            }
        }
    }
    return changed;
}

int32 PhraseEditorElement::DragNoteLengths(CxPoint start, bool abortOnRowChange, uint32 modifiers) {
    UIWindow* window = TargetWindow();
    if (window == nullptr)
        return 0;
    std::vector<int32> indexes(kMaxDraggedNotes);
    std::vector<Phrase*> owners(kMaxDraggedNotes);
    std::vector<int32> lengths;
    int32 count = 0;
    {
        ViewGuard guard(window);
        count = std::min(kMaxDraggedNotes,
                         CollectSelectedNoteRefs(indexes.data(), owners.data(), kMaxDraggedNotes));
        for (int32 i = 0; i < count; ++i)
            lengths.push_back(owners[size_t(i)]->flattened.NoteAt(indexes[size_t(i)]).notelength);
    }
    // The rows lie where the element is, which a paint moves under the views: read under them.
    const auto rowAt = [&](float y) {
        ViewGuard views(window);
        return RowPitchAtY(y, true);
    };
    const int32 startRow = rowAt(start.y);
    bool changed = false;
    CxPoint now = start;
    uint32 buttons = 0;
    float previousX = start.x;
    int32 previousRow = startRow;
    window->GetMouse(&now, &buttons);
    while (buttons != 0 && window->IsValid()) {
        const int32 row = rowAt(now.y);
        if (row >= 0 && (now.x != previousX || row != previousRow)) {
            previousX = now.x;
            previousRow = row;
            if (abortOnRowChange && row != startRow) {
                Redraw(true);
                return 1;
            }
            const int32 d = TickOffset(now.x - start.x, zoom);
            if (d != 0)
                changed = true;
            const int32 snap = EffectiveSnap(GetModifierKeys() | (modifiers & 0x181));
            ViewGuard guard(window);
            for (int32 i = 0; i < count; ++i) {
                PhraseNote& note = owners[size_t(i)]->flattened.NoteAt(indexes[size_t(i)]);
                note.notelength =
                    std::max({SnapTimeRound(lengths[size_t(i)] + d, snap), kShortestNote, snap});
            }
            SetDirty();
            Redraw(true);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &buttons);
    }
    {
        ViewGuard guard(window);
        if (changed) {
            FitPhrasesToNotes();
            std::vector<Phrase*> touched;
            for (int32 i = 0; i < count; ++i) {
                if (std::find(touched.begin(), touched.end(), owners[size_t(i)]) == touched.end())
                    touched.push_back(owners[size_t(i)]);
            }
            for (Phrase* phrase : touched)
                CommitEdited(phrase);
        }
        FitPitchRange();
        SetDirty();
    }
    Redraw(true);
    if (changed && editedCallback && userContext == nullptr)
        editedCallback(PhraseAt(0));
    return changed ? 1 : 0;
}
