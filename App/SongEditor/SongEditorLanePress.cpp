// Presses on a track lane: the lane's piano roll takes the press first (magnet and mute boxes, phrase
// selection, grips, the empty lane) and leaves its requests in flags; the song editor then runs the
// drag the request or the modifiers ask for. Both the cut from the beginning and the time-offset drag
// change one field of every selected phrase by the snapped pointer distance. Shift+Ctrl+Alt drags the
// selected phrases out of the program as a MIDI file.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32 kPrimary = 1;
constexpr uint32 kSecondary = 2;
constexpr int32 kAudioTrack = 3;
constexpr int64 kFieldRound = 40000;
constexpr int32 kSectionLevel = 3;
constexpr const char* kDragOutFile = "Vellatone-Phrases.mid";

// The picture under the pointer while phrases are dragged out: a note on a sheet, made once.
const CxBufferWindow* MidiDragImage() {
    static const std::unique_ptr<CxBufferWindow> image = [] {
        auto made = std::make_unique<CxBufferWindow>(CxRect(0, 0, 32, 32), 4);
        made->clip = made->Bounds();
        FillRect(*made, made->Bounds(), kFillCopy, 0xE0F4F0E0);
        for (float y : {8.0f, 13.0f, 18.0f, 23.0f})
            FillRect(*made, CxRect(3, y, 29, y + 1), kFillCopy, 0xFF707070);
        FillRect(*made, CxRect(10, 18, 17, 24), kFillCopy, 0xFF202020);
        FillRect(*made, CxRect(16, 5, 18, 21), kFillCopy, 0xFF202020);
        return made;
    }();
    return image.get();
}

} // namespace

void SongEditor::LanePress(const SongEditorRow& row, CxPoint point, uint32 buttons, int32 clicks,
                           uint32 modifiers) {
    PhraseEditorElement* element = row.pianoRoll;
    if (element == nullptr)
        return;
    {
        // The element sits where the last paint put it; place it for the current scroll before it looks.
        // Painting moves it too: under the views.
        const UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return;
        const CxRect rect = RowWindowRect(row);
        element->MoveTo(CxPoint(rect.left, rect.top), false);
    }
    element->phraseMoveRequested = 0;
    element->phraseTruncateRequested = 0;
    element->emptyLaneDoubleClick = 0;
    element->popupShown = 0;
    element->clickHandled = 0;
    element->selectionBroadcastRequested = 0;
    element->deselectRequest = 0;
    // The element is no child of the window (the song editor draws it), so the press is handed on here.
    element->MouseDown(point, buttons, clicks, modifiers);
    if (element->mode == PhraseEditorElement::kModeTrackLane && element->deselectRequest != 0) {
        const UIViewLock held(Window());
        if (held.Held()) {
            if (element->deselectRequest == PhraseEditorElement::kDeselectOtherLanes)
                DeselectAllExcept(element);
            else
                DeselectNotes();
        }
    }
    element->deselectRequest = 0;
    if (element->selectionBroadcastRequested != 0) {
        element->selectionBroadcastRequested = 0;
        if (SongEditorContext* context = EditorContext()) {
            const UIViewLock held(Window());
            if (held.Held())
                context->BroadcastPhraseSelectionChanged(element->selectionBroadcastPhrase, element);
        }
    }
    if (element->hostRedrawRequested != 0) {
        element->hostRedrawRequested = 0;
        Invalidate(0);
    }
    // In note editing the element handles the press alone.
    if (element->mode != PhraseEditorElement::kModeTrackLane)
        return;
    // A press the element took for itself (the phrase's history strip) starts nothing more.
    if (element->clickHandled != 0)
        return;
    if (element->emptyLaneDoubleClick != 0) {
        element->emptyLaneDoubleClick = 0;
        EmptyLaneDoubleClick(row, point);
        return;
    }
    // The secondary button opens the phrase menu (the phrase inspector's actions, at the press) on the
    // selection the element has just made, unless the element showed a menu of its own.
    if ((buttons & kSecondary) != 0) {
        if (element->popupShown == 0)
            OpenPhraseAtClick(row, point);
        return;
    }
    if ((buttons & kPrimary) == 0)
        return;
    if (element->phraseMoveRequested != 0) {
        element->phraseMoveRequested = 0;
        DragPhraseLength(row, point);
        return;
    }
    if (element->phraseTruncateRequested != 0) {
        element->phraseTruncateRequested = 0;
        DragTruncatePhrases(row, point);
        return;
    }
    Phrase* pressed = nullptr;
    {
        // The blocks are placed by painting and filled by a layout's track updates.
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !element->PhraseAtPoint(point, &pressed, 0, nullptr) || pressed == nullptr)
            return;
    }
    if (clicks == 2 && element->clickHandled == 0) {
        OpenPhraseInEditor(row, pressed);
        return;
    }
    switch (modifiers & (kShift | kCtrl | kAlt)) {
    case kShift | kCtrl | kAlt:
        DragMidiOut(row);
        return;
    case kShift:
        DragPhraseTimeOffset(row, point);
        return;
    case kAlt:
    case kAlt | kShift:
        return;
    default:
        DragMovePhrases(row, point, modifiers);
        return;
    }
}

void SongEditor::DragMidiOut(const SongEditorRow& row) {
    // The end row has no track of its own to write.
    if (song == nullptr || row.kind != kTrackRow || row.track == nullptr)
        return;
    Track* track = row.track;
    if (auto* context = dynamic_cast<SongEditorContext*>(Target()); context != nullptr && context->inform)
        context->inform("Dragging MIDI Phrases");
    OfferMidiFile(
        kDragOutFile,
        [this, track](const char* path) { return song->ExportSelectedPhrasesMidiFile(path, track); },
        "The selected phrases could not be written to a MIDI file.");
}

std::string SongEditor::DragOutFileName(const char* name) {
    // One component of a path: no separators or control characters, and never hidden.
    std::string safe = name != nullptr ? name : "";
    SanitizeFileNameComponent(safe.data());
    if (!safe.empty() && safe[0] == '.')
        safe[0] = '_';
    return "Vellatone-" + safe + ".mid";
}

void SongEditor::DragOutRange(const std::string& what, int32* from, int32* to) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    // The timeline region, else the part or line shown, else the whole composition.
    *from = 0;
    *to = 0;
    std::string text = "Dragging " + what;
    const SongFragment* shown = ActiveFragment();
    if (context != nullptr && context->regionEnabled && context->regionEnd > context->regionStart) {
        *from = context->regionStart;
        *to = context->regionEnd;
        text += " (timeline selection only - " + std::to_string((*to - *from) >> 8) + " beats)";
    } else if (shown != nullptr && shown->level != SongFragment::kRootLevel) {
        *from = shown->position;
        *to = shown->position + shown->length;
        text += std::string(" (") + (shown->GetName() != nullptr ? shown->GetName() : "") + " only)";
    } else {
        text += " (from start to end)";
    }
    if (context != nullptr && context->inform)
        context->inform(text.c_str());
}

void SongEditor::DragCompositionOut() {
    if (song == nullptr)
        return;
    int32 from = 0, to = 0;
    DragOutRange("Composition as MIDI", &from, &to);
    // The part or line shown, else the composition; a timeline region is no part of it.
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    const bool region =
        context != nullptr && context->regionEnabled && context->regionEnd > context->regionStart;
    const SongFragment* shown = ActiveFragment();
    OfferMidiFile(
        DragOutFileName(song->GetName()),
        [this, from, to](const char* path) { return song->ExportMidiFile(path, from, to); },
        "The composition could not be written to a MIDI file.",
        region ? nullptr : (shown != nullptr ? shown : song->GetRoot()));
}

void SongEditor::DragTrackOut(Track* track) {
    if (song == nullptr || track == nullptr)
        return;
    const CxString shown = track->GetDisplayName();
    const char* name = shown.Text();
    int32 from = 0, to = 0;
    DragOutRange(std::string("MIDI Track '") + (name != nullptr ? name : "") + "'", &from, &to);
    const int32 id = track->GetId();
    OfferMidiFile(
        DragOutFileName(name),
        [this, id, from, to](const char* path) { return song->ExportTrackMidiFile(path, id, from, to); },
        "The track could not be written to a MIDI file.");
}

void SongEditor::OfferMidiFile(const std::string& fileName, const std::function<int32(const char*)>& write,
                               const char* failure, const SongFragment* fragment) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // The program that takes the drop needs the whole path.
    const char* folder = gApplication != nullptr ? gApplication->DocumentsFolder().Text() : nullptr;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(
        std::filesystem::path(folder != nullptr && *folder != 0 ? folder : ".") / fileName, failed);
    const std::string path = failed ? fileName : absolute.lexically_normal().string();
    int32 written = -1;
    {
        UIViewLock held(window);
        if (held.Held())
            written = write(path.c_str());
    }
    if (written != 0) {
        // Nothing to drag: the file is not there to be dropped.
        if (auto* context = dynamic_cast<SongEditorContext*>(Target()))
            context->Alert(failure);
        return;
    }
    CxMessage drag(FourCC("_DRP"));
    drag.AddString("file", path.c_str());
    if (fragment != nullptr)
        drag.AddPointer("fragment", fragment);
    // The file may be one dropped before and now written anew: the next drop reads it again.
    MidiImporter::FreeDropContext();
    window->StartDrag(drag, MidiDragImage(), CxPoint(16, 16));
}

void SongEditor::EmptyLaneDoubleClick(const SongEditorRow& row, CxPoint point) {
    const bool audio = row.kind == kTrackRow && row.track != nullptr && row.track->GetKind() == kAudioTrack;
    int32 tick = 0, pitch = 0;
    {
        // Painting places the lane under the views: its frame and scroll are read there.
        const UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return;
        tick = TickAtX(row, point.x, true);
        if (!audio)
            pitch = row.pianoRoll->RowPitchAtY(point.y, false);
    }
    if (audio) {
        // The main window's audio import asks for the file and puts it there.
        CxMessage import(FourCC("ImpA"));
        import.AddPointer("track", row.track);
        import.AddInt32("position", tick);
        if (UIWindow* window = Window())
            window->PostMessage(&import);
        return;
    }
    Context* phraseContext = Context::Find("Phrase");
    if (phraseContext == nullptr)
        return;
    CxMessage insert(FourCC("AdX!"));
    insert.AddInt32("insert_pos", tick);
    insert.AddInt32("insert_note", pitch);
    insert.AddPointer("insert_track", row.pianoRoll->CountTracks() < 2 ? row.pianoRoll->TrackAt(0) : nullptr);
    phraseContext->PostMessage(&insert, true, 0);
}

void SongEditor::OpenPhraseAtClick(const SongEditorRow& row, CxPoint point) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    PhraseEditorElement* element = row.pianoRoll;
    UIWindow* window = Window();
    if (context == nullptr || element == nullptr || window == nullptr)
        return;
    const int32 tick = TickAtX(row, point.x, true);
    Phrase* phrase = nullptr;
    std::vector<Phrase*> selected;
    float y = point.y;
    {
        // Painting places the blocks; a layout's track updates fill them.
        SongEditHold hold(window, song);
        if (!hold.Held())
            return;
        if (!element->PhraseAtPoint(point, &phrase, 0, nullptr))
            phrase = nullptr;
        element->CollectSelectedPhrases(selected, false, false);
        if (phrase != nullptr)
            y = element->PhraseRect(phrase).bottom;
    }
    // The panel opens at the clicked beat, below the phrase.
    const float x = std::floor(Frame().left - std::floor(ScrollOffset().x + 0.499f)) + float(headerWidth) +
                    6.0f + timelineOffsetX + float(int64(tick - row.startTick) * pixelsPerBeat) / 256.0f;
    if (Context* inspector = Context::Find("Phrase")) {
        CxMessage open(FourCC("open"));
        open.AddPoint("pos", CxPoint(x, y));
        open.AddPointer("phrase", phrase);
        open.AddPointer("window", window);
        // The tab the press was made on: a double click may have shown another by the time it opens.
        open.AddInt32("layer_mask", int32(window->LayerMask()));
        open.AddInt32("multiple_selection", selected.size() > 1 ? 1 : 0);
        open.AddInt32("composite", row.kind == kGroupTrackRow ? 1 : 0);
        open.AddInt32("click_pos", tick);
        open.AddPointer("track", row.kind == kGroupTrackRow ? nullptr : row.track);
        open.AddPointer("editor", element);
        inspector->PostMessage(&open, true, 0);
    }
    if (!context->playing || !context->playing())
        MovePlayheadTo(tick, false);
    else
        context->RaiseEvent("TempTimelinePositionChanged", nullptr, nullptr, tick, nullptr, false);
}

void SongEditor::OpenPhraseInEditor(const SongEditorRow& row, Phrase* phrase) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (context == nullptr || !context->openPhrase || song == nullptr)
        return;
    Track* track = nullptr;
    SongFragment* fragment = nullptr;
    {
        // The section lookup fills the composition's cache, which the player and the painting read.
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        track = row.track != nullptr ? row.track : dynamic_cast<Track*>(phrase->track);
        fragment = song->FragmentAtClamped(phrase->start, kSectionLevel);
    }
    context->openPhrase(phrase, track, fragment);
}

void SongEditor::DragTruncatePhrases(const SongEditorRow& row, CxPoint point) {
    DragPhraseField(row, point, true);
}

void SongEditor::DragPhraseTimeOffset(const SongEditorRow& row, CxPoint point) {
    DragPhraseField(row, point, false);
}

void SongEditor::DragPhraseField(const SongEditorRow& row, CxPoint point, bool maskBeginning) {
    UIWindow* window = Window();
    if (window == nullptr || row.pianoRoll == nullptr)
        return;
    // The button must stay down through the whole hold; moving does not shorten it.
    if (!WaitHoldOrMove(point, false))
        return;
    struct Kept {
        Phrase* phrase;
        int32 value;
    };
    std::vector<Kept> kept;
    {
        UIViewLock held(window);
        if (!held.Held())
            return;
        std::vector<Phrase*> selected;
        row.pianoRoll->CollectSelectedPhrases(selected, false, false);
        for (Phrase* phrase : selected)
            kept.push_back({phrase, maskBeginning ? phrase->maskbeginning : phrase->timeoffset});
    }
    if (kept.empty())
        return;
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeHorizontal);
    const float x0 = point.x + std::floor(ScrollOffset().x + 0.499f);
    float lastX = x0;
    while (true) {
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kFieldRound);
        CxPoint now;
        if (!StillPressed(window, &now))
            break;
        const float x = now.x + std::floor(ScrollOffset().x + 0.499f);
        if (x == lastX)
            continue;
        lastX = x;
        const int32 delta = SnappedTickDelta(x - x0);
        SongEditHold held(window, song);
        if (!held.Held())
            break;
        for (const Kept& entry : kept) {
            if (maskBeginning)
                entry.phrase->maskbeginning = std::max(0, entry.value + delta);
            else
                entry.phrase->timeoffset = entry.value + delta;
            if (Track* track = dynamic_cast<Track*>(entry.phrase->track))
                track->InvalidateAll(false);
        }
        row.pianoRoll->SetDirty();
        Relayout();
        Invalidate(0);
    }
    window->SetCursor(NativeCursor::kArrow);
    // A step only when a value ends where it did not start (the cut may have been held at 0).
    const bool changed = std::any_of(kept.begin(), kept.end(), [&](const Kept& entry) {
        return (maskBeginning ? entry.phrase->maskbeginning : entry.phrase->timeoffset) != entry.value;
    });
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (context != nullptr && changed) {
        context->RaiseEvent("PhrasePropertiesChanged", nullptr, kept.size() == 1 ? kept[0].phrase : nullptr,
                            0, nullptr, false);
        context->RecordStep(maskBeginning ? "Phrase truncated from beginning" : "Phrase time offset changed");
    }
    window->AddTracking(-1);
}
