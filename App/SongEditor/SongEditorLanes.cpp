// The full row build: the tracks brought up to date, one record per row, the master track's section
// blocks, the header items of every row and the piano rolls of the track rows and the group track
// (re-used across builds).

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/HeaderItemPainters.h"
#include "App/SongEditor/IdeaGenerateBar.h"
#include "App/SongEditor/IdeaProgressionPanel.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSections.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <climits>
#include <utility>

using namespace HeaderItemPainters;

namespace {

constexpr uint64 kTrackElementFlags = 0x5B0B;
constexpr uint64 kGroupElementFlags = 0x4805B0B;
constexpr uint32 kSelectionCode = FourCC("Sel!");
// The two low flag bits decide how a value appears. With only the second set it gets a lane row of
// its own; with both set it can become a slider in the track header, see AddHeaderSliders.
constexpr uint32 kShownLaneBits = 0x3;
constexpr uint32 kShownLane = 0x2;

// Edit mode 4, which adds the idea columns, has no case here and so shows the plain track lane, as
// mode 0 does.
int32 DisplayModeFor(int32 editMode) {
    switch (editMode) {
    case 1:
        return PhraseEditorElement::kModeLaneNotes;
    case 2:
        return PhraseEditorElement::kModeGlobalEnvelope;
    case 3:
        return PhraseEditorElement::kModePhraseEnvelope;
    default:
        return PhraseEditorElement::kModeTrackLane;
    }
}

// Note shading 0..3: none, black keys, rows in the scale, rows outside the scale.
void ApplyNoteShading(PhraseEditorElement* element, int32 shading) {
    // Elements are re-used across builds, so the shading of the last build is taken off first;
    // otherwise a change from 1 to 2 would leave both kinds on.
    element->SetFlagBits(PhraseEditorElement::kBlackKeyShading | PhraseEditorElement::kWhiteKeyLines, false);
    element->SetScaleShadingMode(0);
    if (shading == 1) {
        element->SetFlagBits(PhraseEditorElement::kBlackKeyShading, true);
    } else if (shading == 2 || shading == 3) {
        element->SetFlagBits(PhraseEditorElement::kWhiteKeyLines, true);
        // Shading 2 becomes scale mode 1 and shading 3 becomes mode 2.
        element->SetScaleShadingMode(uint32(shading - 1));
    }
}

// Callers pass either a track or the song, and null for the one that does not apply. The item
// starts without a slider; AddHeaderSliders attaches one where it is needed.
std::unique_ptr<SongEditorHeaderItem> MakeItem(SongEditor* owner, uint32 code, HeaderItemPainter painter,
                                               float width, float height, Track* object, Song* song) {
    auto item = std::make_unique<SongEditorHeaderItem>();
    item->code = code;
    item->painter = painter;
    item->width = width;
    item->height = height;
    item->object = object;
    item->song = song;
    item->owner = owner;
    return item;
}

// The element a build takes over: the one showing the track (or the group element), else null.
PhraseEditorElement* TakeOver(std::vector<std::unique_ptr<PhraseEditorElement>>& previous, bool group,
                              const Track* track) {
    // Release leaves emptied slots behind in the list, hence the null test. The track is matched
    // through the element's contents, so the search has to come before ClearContents.
    for (auto& element : previous) {
        if (!element)
            continue;
        const bool isGroup = (element->Flags64() & PhraseEditorElement::kSecondLayer) != 0;
        if (isGroup == group && (group || element->HasTrack(track)))
            return element.get();
    }
    return nullptr;
}

// Hands over ownership of the element TakeOver found and leaves its slot null. Whatever is still
// in the list when the build ends was not taken over and is destroyed with it.
std::unique_ptr<PhraseEditorElement> Release(std::vector<std::unique_ptr<PhraseEditorElement>>& previous,
                                             PhraseEditorElement* element) {
    for (auto& held : previous) {
        if (held.get() == element)
            return std::move(held);
    }
    return nullptr;
}

// What every piano roll of the view shares: the fragment's range at the view's zoom, the row's height,
// the main window's note height and overlap setting, the settings' own snap and grid.
void ConfigureSpan(PhraseEditorElement* element, const SongFragment* fragment, int32 height, int32 zoom) {
    element->SetVisibleRange(fragment->position, fragment->position + fragment->length);
    element->SetZoom(zoom);
    // One pixel less than the row, because PlaceElement sets the element one pixel below the row's
    // top.
    element->SetHeight(float(height - 1));
    element->SetMinRowCount(12);
    element->SetMaxRowHeight(SongEditorSettings::Get().noteHeight);
    element->SetSnap(-1);
    element->SetGrid(-1);
    element->SetOverlapLanes(uint32(SongEditorSettings::Get().overlap));
}

} // namespace

// Updates the tracks in song order, then runs further passes for phrases that had to wait for
// another track. On the way it widens keyLow and keyHigh to the pitches of the tracks in the group
// view, so the caller must preset them to an empty range. BuildLanes needs the flags set here
// before it makes any row.
void SongEditor::RegenerateTracks(int16* keyLow, int16* keyHigh, bool full) {
    const bool noteEditing = editMode == 1;
    const int32 trackCount = song->CountTracks();
    // The marks of the whole song are cleared before the first update. During the loop below,
    // updatedInPass is then true just for the tracks already dealt with.
    for (int32 i = 0; i < trackCount; ++i) {
        Track* track = song->TrackAt(i);
        track->updatedInPass = false;
        track->deferredPhrases.MakeEmpty();
    }
    bool waiting = false;
    for (int32 i = 0; i < trackCount; ++i) {
        Track* track = song->TrackAt(i);
        // In note editing, whole-song invalidation happens only until one full run has set
        // mSongRendered; after that a full run goes through UpdateRange. A run that is not full
        // updates nothing here while notes are edited, and calls plain Update in the other modes.
        if (noteEditing && full && mSongRendered) {
            track->UpdateRange(0, kWholeSong);
        } else if (!noteEditing || full) {
            if (full)
                track->InvalidateRange(0, kWholeSong, true);
            track->Update();
        }
        track->updatedInPass = true;
        waiting = waiting || !track->deferredPhrases.IsEmpty();
        if (full) {
            // Opening the group track moves all tracks together: their own rows are hidden and
            // their notes are shown in the group element. Closing it reverses both flags.
            const bool group = song->IsGroupTrackOpen();
            track->SetHiddenInEditor(group);
            track->SetNoteViewFlag(group);
        }
        if (track->GetNoteViewFlag()) {
            anyGroupedTrack = 1;
            // A pitch of 128 or more lies outside the MIDI note range and is left out. Two tracks
            // spanning 40 to 70 and 55 to 90 give 40 to 90.
            if (track->GetLowestPitch() < 128 && track->GetLowestPitch() < *keyLow)
                *keyLow = track->GetLowestPitch();
            if (track->GetHighestPitch() < 128 && track->GetHighestPitch() > *keyHigh)
                *keyHigh = track->GetHighestPitch();
        }
    }
    if (full)
        mSongRendered = true;
    // Phrases whose source lies on a later track wait for it; every pass can release one more link of
    // such a chain, so as many passes as there are tracks, and one more, settle any chain there is.
    mPhrasesLeftWaiting = 0;
    mUpdatePassesRun = 0;
    // Ends as soon as a pass leaves nothing waiting. With three tracks it runs four passes at
    // most, so phrases that wait for each other in a circle cannot keep it going.
    for (int32 pass = 0; waiting && pass <= trackCount; ++pass) {
        ++mUpdatePassesRun;
        waiting = false;
        for (int32 i = 0; i < trackCount; ++i) {
            Track* track = song->TrackAt(i);
            if (track->deferredPhrases.IsEmpty())
                continue;
            // The waiting phrases are copied and the track's list emptied before the update. What
            // the list holds afterwards is then exactly what still waits.
            CxList pending(track->deferredPhrases);
            track->deferredPhrases.MakeEmpty();
            // The starting values are an empty range, which the first phrase replaces. The pending
            // list has at least one phrase, since tracks with none were skipped above.
            int64 first = INT64_MAX;
            int64 last = INT64_MIN;
            for (int32 k = 0; k < pending.CountItems(); ++k) {
                auto* phrase = static_cast<Phrase*>(pending.ItemAt(k));
                first = std::min<int64>(first, phrase->Start());
                // Widened to 64 bits before adding, as a late start plus a long source could
                // overflow 32. The result is clamped back when it is handed to the track.
                last = std::max<int64>(last, int64(phrase->Start()) + phrase->SourceLength());
            }
            // The range covers the waiting phrases from the earliest start to the latest end, so
            // the update that follows takes them in again.
            track->WidenDirtyRange(int32(std::clamp<int64>(first, INT32_MIN, INT32_MAX)),
                                   int32(std::clamp<int64>(last, INT32_MIN, INT32_MAX)));
            if (noteEditing)
                track->UpdateRange(0, kWholeSong);
            else
                track->Update();
            waiting = waiting || !track->deferredPhrases.IsEmpty();
        }
    }
    // Counts only when the passes ran out with phrases still waiting; otherwise the total stays at
    // the zero set above.
    for (int32 i = 0; waiting && i < trackCount; ++i)
        mPhrasesLeftWaiting += song->TrackAt(i)->deferredPhrases.CountItems();
    // Note editing shows and edits each phrase's own notes, which the track's update leaves unrendered: a
    // phrase placed or flattened since would have no pitches to be drawn at or dragged from.
    if (noteEditing) {
        for (int32 i = 0; i < trackCount; ++i) {
            Track* track = song->TrackAt(i);
            for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                PhraseEditorElement::RenderEditedOnTrack(track->TrackPhraseAt(p), track);
        }
    }
}

// Replaces the element's harmony with one scale span and one chord span per section of the
// fragment. The element has to be rebuilt afterwards, which BuildLanes does once the tracks are in
// as well.
void SongEditor::FeedHarmony(PhraseEditorElement* element, SongFragment* fragment) {
    element->ClearSpans();
    bool first = true;
    ForEachSection(fragment, [&](SongFragment* section, bool) {
        const Scale* scale = section->GetScale();
        element->AddScaleSpan(section->position, section->length, scale);
        // The chord span takes its scale by reference and so needs a real one; a section without a
        // scale lends it the default. The scale span above is given the null itself.
        element->AddChordSpan(section->position, section->length, section->GetChord(),
                              scale != nullptr ? *scale : SongFragment::DefaultScale());
        // Just the first section may set the element's overall scale. If that section has none,
        // the element's scale is left as it was.
        if (first && scale != nullptr)
            element->SetScale(*scale);
        first = false;
    });
}

void SongEditor::PlaceElement(PhraseEditorElement* element, const SongEditorRow& row) {
    const CxRect frame = Frame();
    const CxPoint offset = ScrollOffset();
    // Rounds the scroll offset to whole pixels, with an exact half going down: 10.5 gives 10 and
    // 10.6 gives 11. Both axes use the same rule, so the element moves in whole pixel steps.
    const float ox = -std::floor(offset.x + 0.499f);
    const float oy = -std::floor(offset.y + 0.499f);
    element->MoveTo(CxPoint(frame.left + ox + float(row.x), frame.top + oy + float(row.y) + 1), false);
    // Together with the one pixel added to the top above, the reduced height ends the element
    // exactly on the row's lower edge.
    element->ResizeTo(float(row.width + 6), float(row.height - 1), false);
}

// A click on the empty lane moves the playhead (with "clickmove" on); set once, as a press may read it.
void SongEditor::FollowLaneClicks(PhraseEditorElement* element) {
    // An element taken over from the last build already has its callback and keeps it.
    if (element->positionCallback)
        return;
    element->SetPositionCallback([this, element](int32 tick) {
        // The target is looked up at each click instead of being captured, so a changed target is
        // followed. With a target of another kind the click does nothing.
        if (auto* context = dynamic_cast<SongEditorContext*>(Target()))
            context->SetPlayheadFromLane(tick, element);
    });
}

// Copies the track's display settings into the element on each build, since a taken over element
// still carries the previous ones. It neither adds the track nor rebuilds; BuildLanes does both
// afterwards.
void SongEditor::ConfigureTrackElement(PhraseEditorElement* element, Track* track, SongFragment* fragment,
                                       int32 height) {
    element->SetMode(DisplayModeFor(editMode));
    element->SetMuteButtonPainter(&HeaderItemPainters::DrawMuteButtonAt);
    FollowLaneClicks(element);
    // A press reads the host and the context on the mouse worker to find the window it locks: they are
    // written only when they change, never again by each layout.
    if (element->HostView() != this)
        element->SetHostView(this);
    element->hostLeftColumns = float(headerWidth);
    // The lane's own edits (magnet, phrase mute, notes) record their undo steps through the context.
    if (Context* own = dynamic_cast<Context*>(Target()); element->UserContext() != own)
        element->SetUserContext(own);
    element->SetNoteSelectionMessage(kSelectionCode);
    ApplyNoteShading(element, track->noteShading);
    // Folds two settings into one mode: 0 when chord notes are not shown, 1 when they are shown
    // only, 2 when they can be edited too. The editable setting has no effect while the notes are
    // hidden.
    element->SetChordShading(track->chordNotesShown == 0 ? 0 : (track->chordNotesEditable != 0 ? 2 : 1));
    element->SetPhraseShading(track->phraseShading);
    element->SetShowPhraseEnvelope(track->cpeShown);
    element->SetLabelAllRows(track->allNoteNamesShown);
    element->SetOriginalParameters(track->noteParametersShown);
    element->SetNoteColorMode(uint32(Track::LegacyColoringCode(track->noteColoring)));
    element->SetPhraseLabelMode(uint32(track->phraseNameDisplay));
    ConfigureSpan(element, fragment, height, pixelsPerBeat);
}

// The counterpart of ConfigureTrackElement for the element that shows several tracks at once. The
// display settings come from the song, as no single track can speak for the group.
void SongEditor::ConfigureGroupElement(PhraseEditorElement* element, SongFragment* fragment, int32 height) {
    element->SetMode(DisplayModeFor(editMode));
    element->SetMuteButtonPainter(&HeaderItemPainters::DrawMuteButtonAt);
    FollowLaneClicks(element);
    element->SetHostView(this);
    element->hostLeftColumns = float(headerWidth);
    // The lane's own edits (magnet, phrase mute, notes) record their undo steps through the context.
    element->SetUserContext(dynamic_cast<Context*>(Target()));
    element->SetNoteSelectionMessage(kSelectionCode);
    ApplyNoteShading(element, song->noteShading);
    // A negative setting counts as off here, and so it does for the note names and parameters
    // below.
    element->SetChordShading(uint32(std::max(0, song->chordNotes)));
    element->SetPhraseShading(song->phraseShading);
    element->SetLabelAllRows(song->allNoteNamesShown > 0 ? 1 : 0);
    element->SetOriginalParameters(song->untransposedParameters > 0 ? 1 : 0);
    element->SetNoteColorMode(uint32(Track::LegacyColoringCode(song->noteColoring)));
    element->SetPhraseLabelMode(uint32(song->phraseNames));
    ConfigureSpan(element, fragment, height, pixelsPerBeat);
}

// The voicing editor outlives the builds, so this sets its options, range, place and harmony
// afresh each time. The row must already have its final position and height.
void SongEditor::ConfigureVoicingElement(const SongEditorRow& row, SongFragment* fragment) {
    ChordVoicingEditorElement* element = voicingEditor.get();
    const SongEditorSettings& settings = SongEditorSettings::Get();
    element->SetHostView(this);
    const int32 shading = settings.voicingNoteShading;
    // Both shading options are cleared before one is chosen, or the last build's choice would stay
    // on beside the new one.
    element->SetOptionBits(
        ChordVoicingEditorElement::kBlackKeyShading | ChordVoicingEditorElement::kScaleShading, false);
    element->SetShadingMode(0);
    if (shading == 1) {
        element->SetOptionBits(ChordVoicingEditorElement::kBlackKeyShading, true);
    } else if (shading == 2 || shading == 3) {
        element->SetOptionBits(ChordVoicingEditorElement::kScaleShading, true);
        element->SetShadingMode(shading - 1);
    }
    element->SetNoteNamesOnAllKeys(settings.voicingAllNoteNames);
    element->SetTimeRange(fragment->position, fragment->position + fragment->length);
    element->SetHorizontalZoom(pixelsPerBeat);
    element->SetHeight(float(row.height - 1));
    element->SetMinRowCount(12);
    element->SetMaxRowHeight(settings.noteHeight);
    element->SetRowMargin(4);
    element->SetGrid(-1);
    // The row's position is worked out here and not through PlaceElement, which would apply the
    // vertical scroll as well.
    const CxRect frame = Frame();
    const CxPoint offset = ScrollOffset();
    // A fixed row: it scrolls sideways only.
    element->MoveTo(
        CxPoint(frame.left - std::floor(offset.x + 0.499f) + float(row.x), frame.top + float(row.y) + 1),
        false);
    element->ResizeTo(float(row.width + 6), float(row.height - 1), false);
    element->ClearSpans();
    bool first = true;
    ForEachSection(fragment, [&](SongFragment* section, bool) {
        const Scale* scale = section->GetScale();
        const Scale& used = scale != nullptr ? *scale : SongFragment::DefaultScale();
        element->AddScaleSpan(section->position, section->length, scale);
        element->AddChordSpan(section->position, section->length, section->GetChord(), used, section);
        // The first section always sets the scale here, falling back on the default when it has
        // none of its own.
        if (first)
            element->SetScale(used);
        first = false;
    });
    // Comes last, when the sections' spans have been cleared and filled in again.
    element->FitPitchRange();
}

const char* SongEditor::VoicingExplanationText() {
    return "[*1.2]['info'] [b]Chord Voicing Editor Track [c:BB0000](New in v3.6)[/c][/b][/*]\n\n"
           "Highlight chord notes to voice. Move chord boundaries,\npreview, split and glue chords with a "
           "single click.\n\n"
           "[b]Preview Chord[/b]:                    [d1]Click on background\n[t1]Set preview options: "
           "click on ['volu']\n"
           "[b]Split/Glue Chords[/b]:[t1]Right click on background\n"
           "[b]Add/Remove Chord Note[/b]:[t1]Ctrl-click on background or note\n";
}

// Runs from the message BuildLanes posts, with the editor as the cookie. It returns true on every
// path, also when it finds no window or no voicing row to point at.
bool SongEditor::ShowVoicingExplanation(void* cookie, CxMessage*) {
    auto* view = static_cast<SongEditor*>(cookie);
    UIWindow* window = view->Window();
    if (window == nullptr)
        return true;
    CxPoint at;
    {
        // A press's layout rebuilds the rows meanwhile.
        UIViewLock views(window);
        const SongEditorRow* row = view->FindRow(kChordVoicingRow);
        if (!views.Held() || row == nullptr)
            return true;
        const CxRect frame = view->Frame();
        // Points at the left end of the timeline, halfway down the row: a row 61 high gives an
        // offset of 30. The position is copied out so that the view lock is released before the
        // popup opens.
        at = CxPoint(frame.left + float(view->headerWidth) + view->timelineOffsetX,
                     frame.top + float(row->y) +
                         std::floor(float(ClampRowHeight(view->voicingRowHeight)) * 0.5f));
    }
    window->OpenPopupPanel(at, 0, CxString(VoicingExplanationText()), nullptr, 0, nullptr);
    return true;
}

// Refills the list from empty, as it runs in each build that shows the voicing row. These items
// carry neither track nor song.
void SongEditor::FillVoicingHeader() {
    const float hs = headerItemSize;
    voicingHeader.clear();
    voicingHeader.push_back(
        MakeItem(this, FourCC("name"), PaintChordVoicingLabel, 120, 16, nullptr, nullptr));
    voicingHeader.push_back(
        MakeItem(this, FourCC("view"), PaintDisplayOptionsButton, hs, hs, nullptr, nullptr));
    voicingHeader.push_back(
        MakeItem(this, FourCC("prev"), PaintVoicingPreviewButton, hs, hs, nullptr, nullptr));
}

// Refills the headers of the timeline, master and group rows. It must run before BuildLanes
// reaches the group track, because it empties groupHeader and the tracks' items are appended to it
// there.
void SongEditor::FillFixedHeaders() {
    const float hs = headerItemSize;
    // The timeline and group items take the song's last track as their object. In a song without
    // tracks that object is null.
    Track* last = song->CountTracks() > 0 ? song->TrackAt(song->CountTracks() - 1) : nullptr;
    timelineHeader.clear();
    timelineHeader.push_back(MakeItem(this, FourCC("name"), PaintTimelineLabel, 120, 20, last, nullptr));
    timelineHeader.push_back(MakeItem(this, FourCC("stru"), PaintStructureButton, hs, hs, last, nullptr));
    masterHeader.clear();
    masterHeader.push_back(MakeItem(this, FourCC("name"), PaintMasterTrackLabel, 120, 20, nullptr, song));
    masterHeader.push_back(
        MakeItem(this, FourCC("keyb"), PaintKeyboardOverrideButton, hs, hs, nullptr, song));
    masterHeader.push_back(MakeItem(this, FourCC("magn"), PaintVoiceLeadingButton, hs, hs, nullptr, song));
    masterHeader.push_back(MakeItem(this, FourCC("voic"), PaintVoicingRowButton, hs, hs, nullptr, song));
    // The idea and generate buttons exist in edit mode 4 alone, for the master track here and for
    // each track in FillTrackHeader.
    if (editMode == 4) {
        masterHeader.push_back(MakeItem(this, FourCC("idea"), PaintIdeaButton, hs, hs, nullptr, song));
        masterHeader.push_back(MakeItem(this, FourCC("gene"), PaintGenerateButton, hs, hs, nullptr, song));
    }
    groupHeader.clear();
    groupHeader.push_back(MakeItem(this, FourCC("name"), PaintGroupTrackLabel, 120, 20, last, nullptr));
    groupHeader.push_back(MakeItem(this, FourCC("view"), PaintDisplayOptionsButton, hs, hs, last, nullptr));
    groupHeader.push_back(MakeItem(this, FourCC("over"), PaintGroupOverwriteButton, hs, hs, last, nullptr));
}

// Gives the row a fresh list holding the fixed buttons first and the sliders after them. The row
// reference has to be still valid, so call it before another row is added.
void SongEditor::FillTrackHeader(SongEditorRow& row, Track* track) {
    const float hs = headerItemSize;
    row.header = std::make_unique<HeaderItemList>();
    HeaderItemList& list = *row.header;
    list.push_back(MakeItem(this, FourCC("name"), PaintTrackName, 120, 16, track, nullptr));
    list.push_back(MakeItem(this, FourCC("mute"), PaintMuteButton, hs, hs, track, nullptr));
    list.push_back(MakeItem(this, FourCC("solo"), PaintSoloButton, hs, hs, track, nullptr));
    list.push_back(MakeItem(this, FourCC("view"), PaintDisplayOptionsButton, hs, hs, track, nullptr));
    list.push_back(MakeItem(this, FourCC("vst "), PaintVstEditorButton, hs, hs, track, nullptr));
    list.push_back(MakeItem(this, FourCC("enve"), PaintEnvelopeButton, hs, hs, track, nullptr));
    if (editMode == 4) {
        list.push_back(MakeItem(this, FourCC("idea"), PaintIdeaButton, hs, hs, track, nullptr));
        list.push_back(MakeItem(this, FourCC("gene"), PaintGenerateButton, hs, hs, track, nullptr));
    }
    AddHeaderSliders(list, track);
}

// Makes a slider for each qualifying parameter of the track's variations, then for each qualifying
// controller lane. Flags of 0x03 qualify; 0x43 does not because of bit 6, and 0x02 leads to a lane
// row in BuildLanes instead.
void SongEditor::AddHeaderSliders(HeaderItemList& list, Track* track) {
    // A single value (bit 0), shown (bit 1), not kept from sliders (bit 6).
    auto qualifies = [](uint32 flags) { return (flags & 0x3) == 0x3 && (flags & 0x40) == 0; };
    // Shared by both loops below, which differ in what a change does. The index is the parameter's
    // number within its variation or the lane's number on the track, so it does not tell the two
    // kinds apart.
    auto slider = [&](int32 index, const ParameterDefinition& definition, ValueSlot& slot,
                      std::function<void(float)> onChange) {
        auto item =
            MakeItem(this, FourCC("slid"), nullptr, float(headerWidth) - 44.0f, 14.0f, track, nullptr);
        item->widthRule = -50.0f;
        item->maxWidth = 160.0f;
        item->index = index;
        item->slider = std::make_unique<HeaderSlider>();
        HeaderSlider& s = *item->slider;
        // The slider points straight at the value of the slot's first point. That pointer is good
        // only while the points stay where they are in memory. An empty slot has no such value,
        // and the slider then starts at the minimum.
        float* live = slot.count > 0 ? &slot.Points()[0].value : nullptr;
        s.value = live != nullptr ? *live : definition.minimum;
        s.minimum = definition.minimum;
        s.maximum = definition.maximum;
        s.liveValue = live;
        s.label = definition.label;
        // The name at the left and the value at the right: with no format of its own, two decimals.
        s.format = definition.format.Length() > 0 ? definition.format : CxString("%.2f");
        // Adapts the slider's three-argument callback to the one value the change handlers need.
        s.changed = [onChange = std::move(onChange)](InlineSlider*, int32, float value) { onChange(value); };
        list.push_back(std::move(item));
    };
    for (int32 v = 0; v < track->VariationCount(); ++v) {
        GeneratorDescriptor* controller = track->VariationAt(v);
        for (int32 j = 0; j < controller->parameterCount; ++j) {
            const ParameterDefinition& definition = controller->definitions[size_t(j)];
            if (!qualifies(definition.flags) || (definition.kind != 0 && definition.kind != 21))
                continue;
            slider(j, definition, controller->slots[size_t(j)], [this, controller, j, track](float value) {
                // The value is stored before the track is invalidated, so that a rendering started
                // by the invalidation finds the new one.
                controller->SetValueAt(j, 0, value);
                track->InvalidateRange(0, kWholeSong, true);
                // Only parameters flagged as changing the contents need this further step, and it
                // comes after the value is in place.
                if ((controller->definitions[size_t(j)].flags & ParameterDefinition::kChangesContents) != 0)
                    VariationContentsChanged(track, *controller);
            });
        }
    }
    for (int32 k = 0; k < track->ControllerLaneCount(); ++k) {
        MidiControllerLane* lane = track->ControllerLaneAt(k);
        if (!qualifies(lane->definition.flags) || lane->definition.kind != 0)
            continue;
        // The lane keeps the new value even when it cannot be heard: the result of
        // SendLaneValueNow, false when there is no engine to play it, is ignored.
        slider(k, lane->definition, lane->points, [lane, track](float value) {
            lane->SetValueAtTick(0, value, 0);
            lane->definition.flags |= 0x10000000;
            SendLaneValueNow(*lane, *track, value);
        });
        // A controller lane's slider fills in its own shade of the selection colour.
        list.back()->slider->bar = kControllerSliderSelection;
    }
}

// Places one block per section for the master track's row. The row's x and y must be final, as the
// blocks store absolute positions and do not follow a later move of the row.
void SongEditor::BuildSectionBlocks(SongEditorRow& row, SongFragment* fragment) {
    const SongEditorSettings& settings = SongEditorSettings::Get();
    // Set before the early return below, so the height is up to date even for a fragment that gets
    // no blocks.
    chordLineHeight = masterTrackHeight - textLineHeight2;
    const bool anyLine = fragment->level >= SongFragment::kLineLevel || CountLines(fragment) > 0;
    // The row's sectionBlocks pointer then stays null, so code that reads it has to expect that.
    if (!anyLine)
        return;
    row.sectionBlocks = std::make_unique<std::vector<SectionBlock>>();
    ForEachSection(fragment, [&](SongFragment* section, bool inReference) {
        SectionBlock block;
        block.section = section;
        // With row.x 200, 20 pixels per beat and a section 1024 ticks into the fragment, the block
        // starts at 200 + 6 + 80 = 286. The 6 is the inset the other rows use too.
        block.x = row.x + 6 + int32((int64(section->position - fragment->position) * pixelsPerBeat) >> 8);
        block.y = row.y;
        // Start and width are each rounded down, so a block may end a pixel before the next
        // begins. At 21 pixels per beat, sections of 200 ticks are 16 wide; the third starts at 32
        // and ends at 48, while the fourth starts at 49.
        block.width = int32((int64(section->length) * pixelsPerBeat) >> 8);
        block.height = chordLineHeight;
        block.color = inReference ? settings.referenceSectionColor : settings.sectionColor;
        block.flags = (inReference ? SectionBlock::kInReference : 0) |
                      (FitsScale(section) ? 0 : SectionBlock::kOutOfScale);
        row.sectionBlocks->push_back(block);
    });
}

// Rebuilds all rows from the top down, with y as the running height. The old piano rolls are set
// aside first, taken over where a track still matches, and destroyed at the end where none does.
// Row pointers and references from before the call are invalid afterwards.
void SongEditor::BuildLanes(SongFragment* fragment) {
    if (song == nullptr || fragment == nullptr)
        return;
    keyZoomLevel = -1;
    anyGroupedTrack = 0;
    // An empty range to widen: 130 lies above any pitch and 0 at the bottom, so the first pitch
    // found replaces either.
    int16 keyLow = 130;
    int16 keyHigh = 0;
    int32 timelineWidth = 0;
    int32 y = 0;
    UIWindow* window = Window();
    // The window's views are locked before the view lock is taken. Code that needs both should
    // keep that order, or two threads could each wait for the other.
    const bool windowLocked = window != nullptr && window->LockViews();
    CxAutoLock guard(viewLock);
    // The window lock is not released by a guard, so this early way out has to undo it by hand.
    if (!guard.IsLocked()) {
        if (windowLocked)
            window->UnlockViews();
        return;
    }
    // The rows go before the side panels and piano rolls, because they hold plain pointers to
    // both.
    rows.clear();
    RemoveSidePanels();
    // Declared after the guard and therefore destroyed before it: rolls nobody took over are
    // deleted while the view lock is still held.
    std::vector<std::unique_ptr<PhraseEditorElement>> previous = std::move(pianoRolls);
    pianoRolls.clear();
    mPianoRollOrder.clear();
    // The elements named here are all in previous, alive until the build ends.
    const std::vector<std::pair<int32, PhraseEditorElement*>> previousIds = std::move(mRollTrackIds);
    mRollTrackIds.clear();
    // Reads the request and clears it in one step, so it holds for this build alone.
    const bool keepKeys = std::exchange(mKeepLaneKeys, false);
    RegenerateTracks(&keyLow, &keyHigh, true);
    // True when no track in the group view reported a pitch, since the range then still runs from
    // 130 down to 0.
    if (keyHigh < keyLow) {
        keyLow = 48;
        keyHigh = 72;
    }
    const int32 rowX = int32(float(headerWidth) + timelineOffsetX);
    // A fragment of 4096 ticks at 20 pixels per beat gives 320 + 6 = 326. The 6 pixels make room
    // for the inset before the first tick.
    const int32 rowWidth = int32((int64(fragment->length) * pixelsPerBeat) >> 8) + 6;
    // Appends a row at the current y and moves y past it, so the order of the calls is the order
    // on screen. Finish with the returned reference before the next call, which may move the rows
    // in memory.
    auto addRow = [&](int32 kind, int32 height) -> SongEditorRow& {
        SongEditorRow& row = rows.emplace_back();
        row.kind = kind;
        row.x = rowX;
        row.width = rowWidth;
        row.startTick = fragment->position;
        row.lengthTicks = fragment->length;
        row.y = y;
        row.height = height;
        y += height;
        return row;
    };
    if (SongEditorSettings::Get().structureRow != 0)
        addRow(kStructureRow, rulerHeight / 2);
    SongEditorRow& ruler = addRow(kRulerRow, rulerHeight);
    ruler.minHeight = rulerHeight;
    if (editMode == 4) {
        // The generate bar sits in the ruler's idea column.
        UIView* bar = BuildGenerateBar(song);
        bar->LayoutTo(timelineOffsetX, float(rulerHeight));
        ruler.minHeight = int32(bar->minHeight + 12.0f);
        ruler.ideaPanel = bar;
        AddChild(bar, -1, 0);
        sidePanels.push_back(bar);
    }
    // Taken after the structure and ruler rows, so tracksAreaHeight counts from the master track
    // down.
    const int32 top = y;
    FillFixedHeaders();
    // The index is read before the row is added and is therefore that row's own.
    masterRowIndex = int32(rows.size());
    UIView* progressionPanel = nullptr;
    if (editMode == 4) {
        // The master track's idea column holds the progression settings; the row grows to them.
        progressionPanel = BuildProgressionIdeaPanel(song, gChordRulesDB);
        // The preferred height is known only after this call, and the row's height is taken from
        // it next.
        progressionPanel->CalcSizes();
        // Replaces the stored master height before the row is made. BuildSectionBlocks also
        // derives the chord line's height from it.
        masterTrackHeight = int32(progressionPanel->preferredHeight + 12.0f);
        progressionPanel->LayoutTo(timelineOffsetX, float(masterTrackHeight - 12));
    }
    SongEditorRow& master = addRow(kMasterTrackRow, masterTrackHeight);
    master.color = SongEditorSettings::Get().sectionColor;
    master.minHeight = 2 * textLineHeight2;
    if (progressionPanel != nullptr) {
        master.minHeight = int32(progressionPanel->minHeight + 12.0f);
        master.ideaPanel = progressionPanel;
        AddChild(progressionPanel, -1, 0);
        sidePanels.push_back(progressionPanel);
    }
    if (master.width > 0) {
        timelineTicks = fragment->length;
        timelineWidth = master.width;
    }
    BuildSectionBlocks(master, fragment);
    if (showVoicingRow != 0) {
        SongEditorRow& row = addRow(kChordVoicingRow, ClampRowHeight(voicingRowHeight));
        row.minHeight = 19;
        FillVoicingHeader();
        SongEditorSettings& settings = SongEditorSettings::Get();
        if (settings.voicingExplanationShown == 0 && window != nullptr) {
            // Shown once; built by the window's thread, whichever thread rebuilt the rows.
            window->PostFieldsWithCallback(FourCC("VExp"), &SongEditor::ShowVoicingExplanation, this, {});
            // Set as soon as the message is posted, not when the panel opens, so a build in
            // between does not post a second one. Without a window nothing is posted and a later
            // build tries again.
            settings.voicingExplanationShown = 1;
            if (settings.voicingExplanationSeen != nullptr)
                settings.voicingExplanationSeen();
        }
        // Made when the row is first shown and kept from then on; later builds just configure it
        // again.
        if (!voicingEditor) {
            voicingEditor =
                std::make_unique<ChordVoicingEditorElement>(ChordVoicingEditorElement::kSongEditorOptions);
            voicingEditor->SetEditServices(MakeVoicingEditServices());
        }
        row.voicingEditor = voicingEditor.get();
        ConfigureVoicingElement(row, fragment);
    }
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        if (track->IsHiddenInEditor())
            continue;
        // In edit mode 4 a track with generation on uses its idea height and one with generation
        // off is held at 19, the smallest height of a track row. The other modes use the track's
        // own height.
        int32 height = editMode == 4
                           ? (track->idea.generationEnabled != 0 ? ClampRowHeight(track->idea.rowHeight) : 19)
                           : ClampRowHeight(track->GetHeight());
        UIView* ideaPanel = nullptr;
        if (editMode == 4 && track->idea.generationEnabled != 0) {
            // The row grows to show its idea panel whole and keeps that height as its own, so that a
            // relayout of the rows leaves it as tall; it never shrinks below what was stored.
            ideaPanel = BuildTrackIdeaColumn(track);
            ideaPanel->CalcSizes();
            const int32 wanted = int32(ideaPanel->preferredHeight + 12.0f);
            if (height < wanted) {
                height = wanted;
                track->idea.rowHeight = wanted;
            }
        }
        // The element is taken before the row, whose reference a later row would move.
        PhraseEditorElement* element = TakeOver(previous, false, track);
        // Looks for the same track by its id when no element shows this track object, as happens
        // once the object has been replaced. The new element can then carry on with the old one's
        // key range.
        const PhraseEditorElement* keysOf = nullptr;
        if (element == nullptr && keepKeys) {
            for (const auto& [id, held] : previousIds)
                if (id == track->GetId())
                    keysOf = held;
        }
        // A taken over element leaves the previous list here, so it cannot be found again for
        // another track and is not destroyed at the end of the build.
        std::unique_ptr<PhraseEditorElement> owned =
            element != nullptr ? Release(previous, element)
                               : std::make_unique<PhraseEditorElement>(kTrackElementFlags, 1);
        element = owned.get();
        if (keysOf != nullptr)
            element->TakeMovedKeys(*keysOf);
        // Remembered for the next build, which may need to find this element by id.
        mRollTrackIds.emplace_back(track->GetId(), element);
        // A taken over element still holds its old contents. Without this the track would be added
        // a second time.
        element->ClearContents();
        element->ClearSpans();
        element->SetFlagBits(PhraseEditorElement::kDrumStyle, track->GetKind() == Track::kDrumTrack);
        if (track->GetKind() == Track::kAudioTrack) {
            element->SetFlagBits(PhraseEditorElement::kEndGrip, false);
            element->SetFlagBits(PhraseEditorElement::kNoPitchColumn, true);
        }
        SongEditorRow& row = addRow(kTrackRow, height);
        row.track = track;
        row.color = track->GetColor() | 0xFF000000u;
        row.minHeight = 19;
        FillTrackHeader(row, track);
        if (ideaPanel != nullptr) {
            row.ideaPanel = ideaPanel;
            row.minHeight = int32(ideaPanel->minHeight + 12.0f);
            // Hidden until the paint places it in its cell: unplaced, it would lie over other rows.
            ideaPanel->SetClipRect(CxRect());
            AddChild(ideaPanel, -1, 0);
            sidePanels.push_back(ideaPanel);
        }
        ConfigureTrackElement(element, track, fragment, height);
        // Settings, harmony and track are all in place before the single Rebuild below. Anything
        // changed after it would not be part of that rebuild.
        FeedHarmony(element, fragment);
        element->AddTrack(track);
        element->Rebuild();
        row.pianoRoll = element;
        PlaceElement(element, row);
        // This list keeps the rolls in row order and owns nothing; pianoRolls owns them. Moving
        // the owner leaves the element's address unchanged, so the plain pointers stay good.
        mPianoRollOrder.push_back(element);
        pianoRolls.push_back(std::move(owned));
        // The velocity lane belongs to note editing and is refreshed from the notes before its row
        // is added. It comes directly below the track's piano roll.
        if (editMode == 1 && track->velocityLane &&
            (track->velocityLane->definition.flags & kShownLane) != 0) {
            track->RebuildVelocityLane();
            SongEditorRow& lane = addRow(kControllerLaneRow, track->velocityLane->definition.rowHeight);
            lane.track = track;
            lane.lane = track->velocityLane.get();
            lane.color = track->GetColor() | 0xFF000000u;
            lane.minHeight = 19;
        }
        for (int32 k = 0; k < track->ControllerLaneCount(); ++k) {
            MidiControllerLane* controllerLane = track->ControllerLaneAt(k);
            // Flags of 2 give the lane a row here; flags of 3 mark a single value, which has its
            // place in the track header instead.
            if ((controllerLane->definition.flags & kShownLaneBits) != kShownLane)
                continue;
            // A stored height of zero or less still yields a row one pixel high.
            SongEditorRow& lane =
                addRow(kControllerLaneRow, std::max(1, controllerLane->definition.rowHeight));
            lane.track = track;
            lane.lane = controllerLane;
            lane.color = track->GetColor() | 0xFF000000u;
            lane.minHeight = 19;
        }
        // Variation parameters come below the controller lanes, one row for each shown parameter.
        // Controller and index together tell DrawEnvelopeRow which curve to draw.
        for (int32 v = 0; v < track->VariationCount(); ++v) {
            GeneratorDescriptor* controller = track->VariationAt(v);
            for (int32 j = 0; j < controller->parameterCount; ++j) {
                const ParameterDefinition& definition = controller->definitions[size_t(j)];
                if ((definition.flags & kShownLaneBits) != kShownLane)
                    continue;
                SongEditorRow& lane = addRow(kEnvelopeLaneRow, std::max(1, definition.rowHeight));
                lane.track = track;
                lane.controller = controller;
                lane.parameterIndex = j;
                lane.color = track->GetColor() | 0xFF000000u;
                lane.minHeight = 19;
            }
        }
    }
    // RegenerateTracks sets the mark when at least one track has its notes in the group view.
    // Otherwise there is no group row and keyZoomLevel stays at -1.
    if (anyGroupedTrack != 0 && song->CountTracks() > 0) {
        keyZoomLevel = KeyZoomLevelFor(keyLow, keyHigh);
        keyRangeLow = keyLow;
        keyRangeHigh = keyHigh;
        // There is a single group element, so it is found by its kind and no track is needed.
        PhraseEditorElement* element = TakeOver(previous, true, nullptr);
        std::unique_ptr<PhraseEditorElement> owned =
            element != nullptr ? Release(previous, element)
                               : std::make_unique<PhraseEditorElement>(kGroupElementFlags, 1);
        element = owned.get();
        element->ClearContents();
        element->ClearSpans();
        SongEditorRow& row = addRow(kGroupTrackRow, groupTrackHeight);
        row.color = PianoRollColors::Role(PianoRollColors::kTrackHeader);
        ConfigureGroupElement(element, fragment, groupTrackHeight);
        FeedHarmony(element, fragment);
        const float hs = headerItemSize;
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            Track* track = song->TrackAt(i);
            // The preview track never appears in the group row, even when its notes are flagged
            // for it.
            if (!track->GetNoteViewFlag() || track->GetId() == Track::kPreviewTrackId)
                continue;
            element->AddTrack(track);
            // Drum and audio tracks are part of the element but get no items in the header, which
            // is why they are added before this test.
            if (track->GetKind() == Track::kDrumTrack || track->GetKind() == Track::kAudioTrack)
                continue;
            // Six items per track follow the three that FillFixedHeaders put in, in the order they
            // are pushed here.
            groupHeader.push_back(
                MakeItem(this, FourCC("trc1"), PaintTrackColorSwatch, 8, 16, track, nullptr));
            groupHeader.push_back(
                MakeItem(this, FourCC("trnm"), PaintGroupTrackLine, 120, 20, track, nullptr));
            groupHeader.push_back(
                MakeItem(this, FourCC("trc2"), PaintTrackColorSwatch, 8, 16, track, nullptr));
            groupHeader.push_back(MakeItem(this, FourCC("trmu"), PaintMuteButton, hs, hs, track, nullptr));
            groupHeader.push_back(MakeItem(this, FourCC("trso"), PaintSoloButton, hs, hs, track, nullptr));
            groupHeader.push_back(
                MakeItem(this, FourCC("tred"), PaintTrackEditStateButton, hs, hs, track, nullptr));
        }
        // One rebuild serves all the tracks, after the last has been added.
        element->Rebuild();
        row.pianoRoll = element;
        PlaceElement(element, row);
        mPianoRollOrder.push_back(element);
        pianoRolls.push_back(std::move(owned));
    }
    tracksAreaHeight = y - top;
    contentHeight = y;
    // When the master row had no width, timelineWidth is still zero and the content is just the
    // header, the offset and a 20 pixel margin.
    contentWidth = int32(float(timelineWidth) + 20.0f + float(headerWidth) + timelineOffsetX);
    harmonyDirty = 0;
    if (windowLocked)
        window->UnlockViews();
}

// Chooses the panel by the track's part in the workflow and returns a new view, which BuildLanes
// adds as a child and lists in sidePanels.
UIView* SongEditor::BuildTrackIdeaColumn(Track* track) {
    // The melody track of a harmonizing workflow says how it is harmonized; generating it first adds
    // its pools above, under a shaded bar.
    const bool melody = track->GetId() == song->melodyTrackId;
    if (melody && song->workflow == 1)
        return BuildTrackHarmonizationPanel(track, song, gChordRulesDB);
    // Any other track, and the melody track under a workflow other than 1 and 2, gets the plain
    // idea panel.
    if (!melody || song->workflow != 2)
        return BuildTrackIdeaPanel(track);
    auto* column = new UIView(UIView::kKindColumn, "melodyidea", 1.0f, 0.0f);
    auto* bar = new UIPanelView(PianoRollColors::Role(PianoRollColors::kTrackSeparatorLine), 0);
    bar->SetSizeLimits(1, 6000, 4, 4, 1.0f, 0.5f);
    column->AddChildren(BuildTrackIdeaPanel(track), bar,
                        BuildTrackHarmonizationPanel(track, song, gChordRulesDB));
    return column;
}

// BuildLanes calls this after clearing the rows, whose ideaPanel pointers refer to the same views.
void SongEditor::RemoveSidePanels() {
    // A control of a panel may have asked for this build, or be pressed or dragged on the mouse worker
    // while the looper builds: the window keeps such a panel until that press has ended.
    for (UIView* panel : sidePanels)
        DeleteChild(panel);
    // The pointers must not be used once the panels are handed over for deletion, so the list
    // starts empty for the next build to fill.
    sidePanels.clear();
}
