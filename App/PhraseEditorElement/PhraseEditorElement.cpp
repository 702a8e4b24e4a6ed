/*
 * Holds the state behind a piano roll: which phrases or tracks it shows, the chord and scale spans
 * under the notes, and the snap, grid, zoom and pitch rows. Once a track is added, the tracks
 * decide what is shown and the element's own phrase list is passed over. The mode decides whether
 * flattened or processed notes are read and keeps the kEditedNotes flag in step. Settings shared
 * by all elements supply values that an element does not override. Changes mostly mark the element
 * or its layout dirty, and the row fit is a separate step.
 */
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"

#include <algorithm>
#include <atomic>

namespace {

// Relaxed order is enough: the serials need only differ from each other, and they order no other
// memory.
uint64 NextSerial() {
    static std::atomic<uint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

PianoRollSettings& PianoRollSettings::Get() {
    static PianoRollSettings settings;
    return settings;
}

// The slot is looked up and read on each call, so a changed preference counts at once. Without a
// lookup function, or when it knows no such key, the caller's fallback holds, which is the
// matching field of this object.
int32 PianoRollSettings::Preference(const char* key, int32 fallback) const {
    const int32* slot = preferenceSlot ? preferenceSlot(key) : nullptr;
    return slot != nullptr ? *slot : fallback;
}

bool PianoRollSettings::MarksMiddleC() const {
    return Preference("highlight_c_note", markMiddleC ? 1 : 0) != 0;
}

bool PianoRollSettings::ShowsPhraseHistory() const {
    return Preference("show_history_for_phrases", showHistoryForPhrases ? 1 : 0) != 0;
}

bool PianoRollSettings::ReversesWheel() const {
    return Preference("invert_piano_roll_scrolling_direction", reverseWheel ? 1 : 0) != 0;
}

bool PianoRollSettings::MovesPlayheadOnClick() const {
    return Preference("clickmove", clickMove ? 1 : 0) != 0;
}

bool PianoRollSettings::DeselectsOtherLanes() const {
    return Preference("deselect_other_phrases", deselectOtherPhrases ? 1 : 0) != 0;
}

// The master switch comes first, then the gesture's bit: with "notepreview" at 5, kCreation (4)
// passes and kMoving (8) does not.
bool PianoRollSettings::PreviewsNotes(uint32 gesture) const {
    return Preference("enablepreview", enablePreview ? 1 : 0) != 0 &&
           (uint32(Preference("notepreview", int32(notePreview))) & gesture) != 0;
}

uint32 PianoRollSettings::FocusGroup() const {
    return focusGroup != nullptr ? focusGroup() : FourCC("work");
}

PhraseEditorElement::PhraseEditorElement(uint64 optionFlags, int32 elementMode)
    : UIView(CxRect(0, 0, 1, 1), "phraseeditorelement", 0x4A, 1, 6000, 1, 6000, 0, 0), flags(optionFlags),
      mode(elementMode), chord(Chord::ChordFromText("C")), serial(NextSerial()) {
    scale.SetByName("Major", 0);
    LoadSharedImages();
    // The mode has the last word on this bit, whatever optionFlags said; SetMode keeps the same
    // rule.
    if (mode == kModePhraseEditor || mode == kModeLaneNotes)
        flags |= kEditedNotes;
    else
        flags &= ~kEditedNotes;
    SetSizeLimits(64, 6000, 16, 6000, kWeightFixed, 0);
    margin = (flags & kFrame) != 0 ? 1.0f : 0.0f;
    AddAcceptedCode(FourCC("_DRP"));
}

PhraseEditorElement::~PhraseEditorElement() {
    ForgetLastPressed(this);
    // A candidate placed in a track belongs to it now, one in the owned phrase list goes with the list;
    // the other was never placed.
    Phrase* placed = dropPreviewActive ? (dropShowsFirst ? dropPreview : dropPreviewAlt) : nullptr;
    // The lookup must come before the deletes below. A shown candidate is spared only if a track
    // holds it or the owned list will delete it; in a list the element does not own, it is deleted
    // here like the hidden one.
    const bool listed = std::find(phrases.begin(), phrases.end(), placed) != phrases.end();
    if (tracks.empty() && !(listed && (flags & kOwnsPhrases) != 0))
        placed = nullptr;
    delete (placed == dropPreview ? nullptr : dropPreview);
    delete (placed == dropPreviewAlt ? nullptr : dropPreviewAlt);
    if ((flags & kOwnsPhrases) != 0) {
        for (Phrase* phrase : phrases)
            delete phrase;
    }
}

// Drops the pointers only; no phrase or track is deleted. The focus goes too, as it could
// otherwise name a phrase no longer shown.
void PhraseEditorElement::ClearContents() {
    phrases.clear();
    tracks.clear();
    focusPhrase = nullptr;
    SetDirty();
}

// Duplicates are not filtered out. Under kOwnsPhrases a phrase must be added just once, since the
// destructor deletes each entry.
void PhraseEditorElement::AddPhrase(Phrase* phrase) {
    if (phrase == nullptr)
        return;
    phrases.push_back(phrase);
    SetDirty();
}

Phrase* PhraseEditorElement::PhraseAt(int32 index) const {
    return index >= 0 && index < int32(phrases.size()) ? phrases[size_t(index)] : nullptr;
}

void PhraseEditorElement::AddTrack(Track* track) {
    if (track == nullptr)
        return;
    tracks.push_back(track);
    SetDirty();
}

bool PhraseEditorElement::HasTrack(const Track* track) const {
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

Track* PhraseEditorElement::TrackAt(int32 index) const {
    return index >= 0 && index < int32(tracks.size()) ? tracks[size_t(index)] : nullptr;
}

void PhraseEditorElement::ClearSpans() {
    chordSpans.clear();
    scaleSpans.clear();
}

// A null chord still adds its span, so the range is covered but gets no chord pitches. Otherwise a
// copy is rendered against the span's scale, which leaves the caller's chord unchanged.
void PhraseEditorElement::AddChordSpan(int32 start, int32 length, const Chord* spanChord,
                                       const Scale& spanScale) {
    auto span = std::make_unique<ChordSpan>();
    span->start = start;
    span->length = length;
    if (spanChord != nullptr) {
        Chord rendered = *spanChord;
        rendered.Render(&spanScale);
        const int32 count = std::clamp(rendered.pitchcount, 0, 16);
        span->count = count;
        span->bass = int16(rendered.BassPitch(&spanScale));
        if (count > 0) {
            span->root = rendered.pitches[0];
            // A chord given by scale degree takes the scale's base as its root, in the octave of
            // its first pitch: first pitch 67 with base 0 gives 60. The root's class is marked
            // even if the chord does not contain it.
            if (rendered.degree != 0) {
                span->root = int16(12 * (rendered.pitches[0] / 12) + spanScale.base);
                span->marks[((span->root % 12) + 12) % 12] = 1;
            }
        }
        for (int32 i = 0; i < count; ++i) {
            const int16 pitch = rendered.pitches[i];
            span->pitches[i] = pitch;
            // The double remainder keeps the index within 0 to 11 for negative pitches too: -1
            // gives 11. A pitch more than an octave above the first is marked 2, so over 60 a 72
            // gets 1 and a 74 gets 2. When two pitches share a class, the later one decides.
            span->marks[((pitch % 12) + 12) % 12] = pitch - rendered.pitches[0] > 12 ? 2 : 1;
        }
    }
    chordSpans.push_back(std::move(span));
}

// Stores the scale twice: pitchClasses keeps the order of the intervals, while marks answers
// directly whether a class belongs. Base 9 with interval 4 gives 13, stored as class 1.
void PhraseEditorElement::AddScaleSpan(int32 start, int32 length, const Scale* spanScale) {
    auto span = std::make_unique<ScaleSpan>();
    span->start = start;
    span->length = length;
    if (spanScale != nullptr) {
        span->count = std::clamp(spanScale->count, 0, 12);
        span->base = spanScale->base;
        for (int32 k = 0; k < span->count; ++k)
            span->pitchClasses[k] = int16(((spanScale->base + spanScale->intervals[k]) % 12 + 12) % 12);
        for (int16 pitchClass = 0; pitchClass < 12; ++pitchClass)
            span->marks[pitchClass] = spanScale->ContainsPitchClass(pitchClass) ? 1 : 0;
    }
    scaleSpans.push_back(std::move(span));
}

// The first span that covers the tick decides, even if a later one overlaps it. The end is
// exclusive: a span from 0 with length 1920 covers 1919 but not 1920. The pitch test must stay
// ahead of the lookup, as a negative remainder would index before the array.
bool PhraseEditorElement::IsChordPitchAt(int32 tick, int16 pitch) const {
    for (const auto& span : chordSpans) {
        if (span->start <= tick && tick < span->start + span->length)
            return pitch >= 0 && span->marks[pitch % 12] != 0;
    }
    return false;
}

// Degrees are resolved against the element's current scale, so the scale has to be set before this
// call.
void PhraseEditorElement::SetChord(const Chord* newChord) {
    chord = newChord != nullptr ? *newChord : Chord::ChordFromText("tmp");
    if (chord.degree != 0)
        chord.FromScaleDegrees(&scale, true);
    chord.EnsureOctave();
}

void PhraseEditorElement::SetVisibleRange(int32 start, int32 end) {
    visibleStart = start;
    visibleEnd = end;
}

void PhraseEditorElement::SetPitchRange(int16 top, int16 bottom) {
    topPitch = fitTopPitch = top;
    bottomPitch = fitBottomPitch = bottom;
}

// The element's own maxZoom is applied last and wins: with maxZoom 512, a value of 5000 becomes
// 1024 and then 512, while 0 becomes 1.
void PhraseEditorElement::SetZoom(int32 value) {
    zoom = std::min(maxZoom, std::clamp(value, 1, 1024));
}

void PhraseEditorElement::SetMode(int32 newMode) {
    if (newMode == mode)
        return;
    mode = newMode;
    SetFlagBits(kEditedNotes, mode == kModePhraseEditor || mode == kModeLaneNotes);
    focusPhrase = nullptr;
}

void PhraseEditorElement::SetFlagBits(uint64 bits, bool on) {
    if (on)
        flags |= bits;
    else
        flags &= ~bits;
}

// Both bits are cleared first, so at most one shading is on; a mode other than 1 or 2 leaves both
// off.
void PhraseEditorElement::SetPhraseShading(int32 shadingMode) {
    SetFlagBits(kGroupPasses | kSelectedBox, false);
    if (shadingMode == 2)
        flags |= kGroupPasses;
    else if (shadingMode == 1)
        flags |= kSelectedBox;
}

// Replaces the top byte only: 0xFF202020 with alpha 0x80 becomes 0x80202020.
void PhraseEditorElement::SetBackgroundAlpha(uint8 alpha) {
    backgroundColor = (backgroundColor & 0x00FFFFFFu) | (uint32(alpha) << 24);
}

// The modifier bits win even over a fixed override and give steps of one tick. After that, an
// override of 1 or more is the snap itself, 0 selects the phrase editor's setting and a negative
// value the song editor's.
int32 PhraseEditorElement::EffectiveSnap(uint32 modifiers) const {
    if ((modifiers & 0x181) != 0)
        return 1;
    if (snapOverride >= 1)
        return snapOverride;
    const PianoRollSettings& settings = PianoRollSettings::Get();
    return snapOverride == 0 ? settings.phraseEditorSnap : settings.songEditorSnap;
}

// The override is read as for the snap, but a grid setting of 0 means "follow the snap setting":
// grid 0 with snap 120 gives 120. The element's snapOverride and the modifiers play no part.
int32 PhraseEditorElement::EffectiveGrid() const {
    if (gridOverride >= 1)
        return gridOverride;
    const PianoRollSettings& settings = PianoRollSettings::Get();
    if (gridOverride == 0)
        return settings.phraseEditorGrid != 0 ? settings.phraseEditorGrid : settings.phraseEditorSnap;
    return settings.songEditorGrid != 0 ? settings.songEditorGrid : settings.songEditorSnap;
}

// Clears the pending row values and marks the layout, but does not fit the rows itself;
// RefitPitchRows does that straight after.
void PhraseEditorElement::RequestRowFit() {
    pendingBottomPitch = -1;
    pendingRowHeight = -1.0f;
    layoutDirty = 1;
    Invalidate(0);
}

void PhraseEditorElement::TakeMovedKeys(const PhraseEditorElement& other) {
    pendingBottomPitch = other.pendingBottomPitch;
    pendingRowHeight = other.pendingRowHeight;
    layoutDirty = 1;
}

void PhraseEditorElement::RefitPitchRows() {
    RequestRowFit();
    FitPitchRange();
}

// The layout mark is set last, so it stands whatever the fit did to it. Unlike RefitPitchRows,
// this does not reset the pending row values.
void PhraseEditorElement::Rebuild() {
    SetDirty();
    FitPitchRange();
    layoutDirty = 1;
}

// The list is a fresh copy, track by track in the order they were added, but the phrases in it
// still belong to their holders.
std::vector<Phrase*> PhraseEditorElement::ShownPhrases() const {
    if (tracks.empty())
        return phrases;
    std::vector<Phrase*> shown;
    for (Track* track : tracks) {
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            shown.push_back(track->TrackPhraseAt(i));
    }
    return shown;
}

// The result refers into the phrase itself, so edits through it change the phrase, and it must not
// outlive it.
PhraseDefinition& PhraseEditorElement::ShownDefinition(Phrase* phrase) const {
    if (mode == kModePhraseEditor || mode == kModeLaneNotes)
        return phrase->flattened;
    return phrase->processed;
}

// A phrase without an entry counts as index 0, and the lookup adds none.
int32 PhraseEditorElement::StackIndexOf(const Phrase* phrase) const {
    const auto found = mStackIndex.find(phrase);
    return found != mStackIndex.end() ? found->second : 0;
}

// Created on first use and then shared by all callers, so whatever one caller sets on it is still
// there for the next.
CxTextLayout& PhraseEditorElement::PhraseLabelLayout() {
    if (!phraseLabelLayout)
        phraseLabelLayout = std::make_unique<CxTextLayout>("a", nullptr, 0xFF000000);
    return *phraseLabelLayout;
}
