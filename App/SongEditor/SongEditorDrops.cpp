// Library items dropped onto the song editor: a phrase on a track lane becomes a new phrase there, a
// chord on a chord section replaces its chord (the section keeps its root), a chord progression replaces
// the chords of a line, a variation goes to a track or to the phrases under the point, an instrument goes
// to the track under the point. Drops carry "drop_point" (window coordinates) and the item as an in-process
// pointer; a drop without its point or its item is ignored.
#include "App/SongEditor/SongEditor.h"

#include "App/MusicControls/UIChordController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32 kDropPhrase = FourCC("DRph");
constexpr uint32 kDropChord = FourCC("DRch");
constexpr uint32 kDropInstrument = FourCC("DRin");
constexpr uint32 kDropTemplate = FourCC("DRtt");
constexpr uint32 kDropProgression = FourCC("DRpr");
constexpr uint32 kAssignToRegion = FourCC("GeP2");
constexpr uint32 kDropVariation = FourCC("DRmo");
constexpr int32 kLineLevel = 2;
// Variations that belong to tracks alone never go onto phrases.
constexpr uint32 kTrackOnlyVariation =
    GeneratorDescriptor::kAudioTracksOnly | GeneratorDescriptor::kTracksOnly;
constexpr int32 kAudioTrack = 3;
constexpr int32 kSectionLevel = 3;
// The drop lands a little left of the pointer, where the dragged image's edge is.
constexpr float kDropShift = 4.0f;
const char* const kNotADropTarget = "Not a drop target.";
const char* const kApplyRhythm = "Apply Rhythm";
// A definition that holds only onsets.
constexpr uint32 kRhythmDefinition = 0x1;

} // namespace

int32 SongEditor::GeneratedPhraseLength(int32 genLength, int32 beatsPerBar) {
    if (genLength <= 0)
        return 0;
    if (genLength < 100)
        return genLength * std::max(1, beatsPerBar) * 256;
    return (genLength - 100) * 256;
}

bool SongEditor::DropOnSidePanel(CxPoint point, CxMessage* message) {
    // A rebuild on the window's looper replaces the panels under the view lock and frees those of the
    // build before: the walk holds the lock, and so does what takes the drop (as the main window's drops
    // do). A window that refuses it is going away and takes nothing more.
    UIViewLock views(Window(), UIViewLock::kWait, true);
    if (!views.Held())
        return true;
    for (UIView* panel : sidePanels) {
        if (panel->IsHidden() || (panel->HasClipRect() && !panel->ClipRect().Contains(point)))
            continue;
        // The deepest view under the point that takes the code: an idea list.
        for (UIView* view = panel->ViewAt(point); view != nullptr; view = view->Parent()) {
            if (view->HasDropCallback()) {
                for (int32 i = 0; i < kAcceptedCodes; ++i)
                    if (view->AcceptedCode(i) == message->what) {
                        view->MessageDropped(point, message);
                        return true;
                    }
            }
            if (view == panel)
                break;
        }
        // A scale dropped on a scale field of a panel is shown and chosen there.
        void* scale = nullptr;
        if (message->what == FourCC("DRsc") && message->FindPointer("scale", &scale) == kCxOk &&
            scale != nullptr)
            for (UIView* view = panel->ViewAt(point); view != nullptr && view != panel->Parent();
                 view = view->Parent())
                if (auto* field = dynamic_cast<ScaleController*>(view)) {
                    field->ShowScale(*static_cast<const Scale*>(scale));
                    field->SendChange();
                    return true;
                }
        if (panel->ViewAt(point) != nullptr)
            return true;
    }
    return false;
}

namespace {

// The row a drop falls on, copied under the view lock: a layout may rebuild the rows as soon as the lock
// is released. The header items and the section blocks stay behind; what a drop needs of them is taken
// with the copy.
struct DropRow {
    SongEditorRow row;
    SongFragment* block = nullptr; // the master track's section under the point
};

void CopyPlace(const SongEditorRow& from, SongEditorRow& to) {
    to.kind = from.kind;
    to.track = from.track;
    to.controller = from.controller;
    to.parameterIndex = from.parameterIndex;
    to.lane = from.lane;
    to.pianoRoll = from.pianoRoll;
    to.voicingEditor = from.voicingEditor;
    to.startTick = from.startTick;
    to.lengthTicks = from.lengthTicks;
    to.x = from.x;
    to.y = from.y;
    to.width = from.width;
    to.height = from.height;
}

} // namespace

bool SongEditor::HandleDrop(CxMessage* message) {
    CxPoint point;
    if (message == nullptr || song == nullptr || message->FindPoint("drop_point", &point) != kCxOk)
        return false;
    // The idea tool's panels take what falls on them; nothing under a panel reaches the rows.
    if (DropOnSidePanel(point, message))
        return true;
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    auto alert = [&](const char* text) {
        if (context != nullptr)
            context->Alert(text);
    };
    // Drops arrive on the context's looper while the window paints and a press may lay the rows out.
    bool inHeader = false;
    bool found = false;
    bool chordsPending = false;
    DropRow target;
    {
        UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return true;
        // A drag over the master track leaves it on the window thread under the views.
        chordsPending = chordDropPending;
        const CxRect frame = Frame();
        const CxPoint scroll = ScrollOffset();
        const float dataX = point.x + std::floor(scroll.x + 0.499f) - frame.left;
        const float dataY = point.y + std::floor(scroll.y + 0.499f) - frame.top;
        const float viewY = point.y - frame.top;
        inHeader = point.x < frame.left + float(headerWidth);
        const SongEditorRow* row = nullptr;
        if (inHeader) {
            row = RowAtY(viewY, dataY);
        } else {
            row = RowAtPoint(dataX, viewY);
            if (row == nullptr || (row->kind != kRulerRow && row->kind != kMasterTrackRow))
                row = RowAtPoint(dataX, dataY);
        }
        if (row != nullptr) {
            found = true;
            CopyPlace(*row, target.row);
            if (!inHeader && row->kind == kMasterTrackRow && row->sectionBlocks) {
                for (const SectionBlock& block : *row->sectionBlocks) {
                    if (dataX >= float(block.x) && dataX < float(block.x + block.width)) {
                        target.block = block.section;
                        break;
                    }
                }
            }
        }
    }
    const SongEditorRow& row = target.row;
    if (inHeader) {
        if (!found) {
            void* instrument = nullptr;
            if (message->what == kDropTemplate) {
                DropTemplate(nullptr, message);
            } else if (message->what != kDropInstrument) {
                alert(kNotADropTarget);
            } else if (message->FindPointer("instrument", &instrument) == kCxOk && instrument != nullptr) {
                // Below the tracks an instrument makes a new track of its own.
                CxMessage add(FourCC("AdTr"));
                add.AddPointer("instrument", instrument);
                PostToTrackInspector(add);
            }
            return true;
        }
        if (message->what == kDropProgression && (row.kind == kRulerRow || row.kind == kMasterTrackRow))
            DropProgression(song->FragmentAt(row.startTick, kLineLevel), message, false);
        else if (row.kind == kTrackRow && row.track != nullptr && message->what == kDropInstrument)
            DropInstrument(row.track, message);
        else if (row.kind == kTrackRow && row.track != nullptr && message->what == kDropVariation)
            DropVariationOnTrack(row.track, message);
        else if (row.kind == kTrackRow && message->what == kDropTemplate)
            DropTemplate(row.track, message);
        else if (row.kind == kTrackRow && row.track != nullptr && message->what == kDropPhrase)
            FillTrack(row, message);
        return true;
    }
    if (!found) {
        if (message->what == kDropTemplate)
            DropTemplate(nullptr, message);
        else
            alert(kNotADropTarget);
        return true;
    }
    switch (message->what) {
    case kDropChord:
        if (target.block != nullptr)
            return DropChord(target.block, message);
        return true;
    case kDropProgression:
        // Dragged over the master track, the chords land where the strip showed them; a drop that came
        // without that drag (no strip) replaces the chords of the section's line.
        if (row.kind == kMasterTrackRow && chordsPending)
            DropDraggedProgression(row, point, message);
        else if (target.block != nullptr && target.block->level == kSectionLevel)
            DropProgression(target.block->parent, message, true);
        else if (row.kind == kRulerRow)
            DropProgressionOnRegion(message);
        return true;
    case kDropPhrase:
        if (row.kind == kTrackRow && row.track != nullptr)
            DropPhrase(row, point, message);
        else if (row.kind == kGroupTrackRow && row.pianoRoll != nullptr)
            DropPhraseOnGroup(row, point, message);
        return true;
    case kDropTemplate:
        if (row.kind == kTrackRow && row.pianoRoll != nullptr)
            DropTemplate(row.track, message, true);
        return true;
    case kDropVariation:
        if (row.kind == kTrackRow && row.track != nullptr && row.pianoRoll != nullptr)
            DropVariationOnPhrase(row, point, message);
        return true;
    case kDropInstrument:
        if (row.kind == kTrackRow && row.track != nullptr)
            DropInstrument(row.track, message);
        return true;
    default:
        return true;
    }
}

bool SongEditor::DropChord(SongFragment* section, CxMessage* message) {
    void* pointer = nullptr;
    if (section == nullptr || message->FindPointer("chord", &pointer) != kCxOk || pointer == nullptr)
        return true;
    const Chord& dropped = *static_cast<const Chord*>(pointer);
    {
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !SectionStillShown(section))
            return true;
        // The root as a pitch class: a degree chord's base is a step of the scale, not a pitch.
        const Scale* scale = section->GetScale();
        const int16 root = section->chord.notecount == 0
                               ? int16(0)
                               : int16(((section->chord.RootPitch(scale) % 12) + 12) % 12);
        section->chord = dropped;
        section->chord.FromScaleDegrees(scale, false);
        section->chord.SetRoot(root);
        section->chord.Render(section->GetScale());
        song->InvalidateRange(section->position, section->position + section->length, true);
    }
    Refresh();
    if (auto* context = dynamic_cast<SongEditorContext*>(Target())) {
        CxString path;
        section->GetPath(path);
        Chord named = section->chord;
        const char* name =
            named.FormatName(15, section->GetScale(), true, false, nullptr, false, false, nullptr);
        char text[512];
        std::snprintf(text, sizeof(text), "Chord set to '%s' in '%s'", name != nullptr ? name : "",
                      path.Text());
        context->RecordStep(text);
        context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, true);
    }
    return true;
}

void SongEditor::DropProgressionOnRegion(CxMessage* message) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    UIWindow* window = Window();
    ChordProgression progression;
    if (context == nullptr || window == nullptr ||
        !ChordProgression::FindInMessage(*message, "chordprogression", progression))
        return;
    {
        // The region is the window's: the ruler paints it and its drags set it under the view lock.
        const UIViewLock views(window);
        if (!context->regionEnabled || context->regionStart >= context->regionEnd)
            return;
    }
    // The main window lays the progression over the region with its own history step.
    // By value: the posted message outlives the drag and the library's record it pointed at.
    CxBuffer buffer;
    progression.WriteChunk(buffer);
    CxMessage assign(kAssignToRegion);
    assign.AddData("chordprogression", kCxTypeBuffer, buffer.buffer, uint32(buffer.offset));
    window->PostMessage(&assign);
}

void SongEditor::DropProgression(SongFragment* line, CxMessage* message, bool fromSection) {
    ChordProgression progression;
    if (line == nullptr || !ChordProgression::FindInMessage(*message, "chordprogression", progression) ||
        progression.CountChords() == 0)
        return;
    {
        // A paint or the player must not see the line's sections half replaced.
        SongEditHold hold(Window(), song);
        if (!hold.Held() || song->GetRoot()->FindInSubtree(line) == nullptr)
            return;
        AssignProgression(&progression, line, 0, false);
        song->InvalidateAll();
        song->GetRoot()->ClearSelection();
        song->UpdateStructure();
        song->InvalidateRange(line->position, line->position + line->length, true);
        Refresh();
    }
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (context == nullptr)
        return;
    char text[512];
    if (fromSection) {
        CxString path;
        line->GetPath(path);
        std::snprintf(text, sizeof(text), "Progression set to '%s' in '%s'", progression.GetName(),
                      path.Text());
    } else {
        std::snprintf(text, sizeof(text), "Progression '%s' assigned to line", progression.GetName());
    }
    context->RecordStep(text);
    context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, fromSection);
}

void SongEditor::DropVariationOnTrack(Track* track, CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("modificator", &pointer) != kCxOk || pointer == nullptr ||
        track->GetKind() == kAudioTrack)
        return;
    const auto& dropped = *static_cast<const GeneratorDescriptor*>(pointer);
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (std::strcmp(dropped.GetName(), "Expression") == 0) {
        if (context != nullptr)
            context->Alert("Another 'Expression' cannot be added to tracks\n");
        return;
    }
    {
        SongEditHold held(Window(), song);
        auto* added = new GeneratorDescriptor();
        added->Assign(dropped);
        track->InsertVariation(added, track->VariationCount());
        track->InvalidateRange(0, kWholeSong, true);
        Refresh();
    }
    if (context == nullptr)
        return;
    char text[512];
    std::snprintf(text, sizeof(text), "Variation '%s' added to track '%s'", dropped.GetName(),
                  track->GetDisplayName().Text());
    context->RecordStep(text);
    context->RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
}

void SongEditor::DropVariationOnPhrase(const SongEditorRow& row, CxPoint point, CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("modificator", &pointer) != kCxOk || pointer == nullptr)
        return;
    const auto& dropped = *static_cast<const GeneratorDescriptor*>(pointer);
    Phrase* target = PhraseAtPoint(row, point);
    if (target == nullptr || (target->definition.flags & PhraseDefinition::kAudio) != 0 ||
        (dropped.flags & kTrackOnlyVariation) != 0)
        return;
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    // A selected phrase takes its selection along: every selected phrase gets the variation.
    std::vector<Phrase*> phrases{target};
    if (target->selected && context != nullptr) {
        context->RebuildSelectedPhraseList();
        if (!context->selectedPhrases.empty())
            phrases = context->selectedPhrases;
    }
    {
        SongEditHold held(Window(), song);
        for (Phrase* phrase : phrases) {
            phrase->InsertVariation(dropped, phrase->CountVariations());
            if (Track* owner = dynamic_cast<Track*>(phrase->track))
                owner->InvalidateAll(true);
        }
        Refresh();
    }
    if (context == nullptr)
        return;
    char text[512];
    if (target->selected)
        std::snprintf(text, sizeof(text), "Variation '%s' added to selected phrases in track '%s'",
                      dropped.GetName(), row.track->GetDisplayName().Text());
    else
        std::snprintf(text, sizeof(text), "Variation '%s' added to phrase in track '%s' @%.2f",
                      dropped.GetName(), row.track->GetDisplayName().Text(), double(target->start) / 256.0);
    context->RecordStep(text);
    context->BroadcastTrackContentsChanged(nullptr, nullptr);
}

void SongEditor::DropTemplate(Track* replaced, CxMessage* message, bool onLane) {
    void* record = nullptr;
    if (message->FindPointer("record", &record) != kCxOk || record == nullptr)
        return;
    // The track inspector adds or replaces tracks from templates; it checks the record is still in the
    // library.
    CxMessage request(replaced != nullptr ? FourCC("trtr") : FourCC("trta"));
    request.AddPointer("record", record);
    if (replaced != nullptr) {
        request.AddPointer("track", replaced);
        // Let go on a lane, the step names the track that gives way.
        if (onLane)
            request.AddBool("name_track", true);
    }
    PostToTrackInspector(request);
}

void SongEditor::PostToTrackInspector(CxMessage& message) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    Context* app = context != nullptr ? context->Parent() : nullptr;
    if (Context* inspector = app != nullptr ? app->FindByName("Track") : nullptr)
        inspector->PostMessage(&message, true, 0);
}

void SongEditor::DropInstrument(Track* track, CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("instrument", &pointer) != kCxOk || pointer == nullptr)
        return;
    song->ClearMidiInputTrack();
    track->SetMidiInputEnabled(true);
    LiveInputSwitched();
    CxMessage assign(FourCC("TRIn"));
    assign.AddPointer("instrument", pointer);
    // The track it was let go on, not the one the track page showed last.
    assign.AddPointer("track", track);
    PostToTrackInspector(assign);
    Invalidate(0);
}

void SongEditor::DropPhrase(const SongEditorRow& row, CxPoint point, CxMessage* message) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    Track* track = row.track;
    void* pointer = nullptr;
    if (message->FindPointer("phrase", &pointer) != kCxOk || pointer == nullptr) {
        if (context != nullptr)
            context->BroadcastTrackContentsChanged(nullptr, nullptr);
        Invalidate(0);
        return;
    }
    const PhraseDefinition& definition = *static_cast<const PhraseDefinition*>(pointer);
    if (Phrase* target = PhraseAtPoint(row, point)) {
        DropPhraseOnPhrase(row, target, definition);
        return;
    }
    if (track->GetKind() == kAudioTrack)
        return;
    const SongEditorSettings& settings = SongEditorSettings::Get();
    const int32* reset = settings.preferenceSlot ? settings.preferenceSlot("resetxpose") : nullptr;
    int32 start = 0;
    Phrase* placed = nullptr;
    {
        // The window paints the track and its lane's piano roll, and a layout may rebuild the rows: the
        // phrase joins under the views and the composition, as every other drop's change does.
        SongEditHold held(Window(), song);
        if (!held.Held())
            return;
        // The track the pointer was over may have gone while the drop waited.
        bool shown = false;
        for (int32 i = 0; i < song->CountTracks() && !shown; ++i)
            shown = song->TrackAt(i) == track;
        if (!shown)
            return;
        const int32 position = TickAtX(row, point.x - kDropShift, true);
        const int32 key = row.pianoRoll != nullptr ? row.pianoRoll->RowPitchAtY(point.y, true) : -1;
        auto phrase = std::make_unique<Phrase>(&definition);
        if ((definition.flags & PhraseDefinition::kGenerated) != 0) {
            SongFragment* section = song->FragmentAtClamped(position, kSectionLevel);
            // The length in force: the browser's selector and the settings page change it as the program
            // runs.
            const int32 length = GeneratedPhraseLength(ModelSettings::Get(ModelSetting::kGenLength),
                                                       section != nullptr ? section->GetBeatsPerBar() : 4);
            if (length > 0)
                phrase->SetLength(length);
        }
        if (track->GetKind() == Track::kDrumTrack)
            PrepareForDrumTrack(*phrase);
        // Outside the keyboard area there is no key, and the rhythm keeps its own.
        if ((definition.flags & kRhythmDefinition) != 0 && key >= 0)
            phrase->definition.SetRhythmPitch(key);
        Phrase* added = phrase.get();
        if (track->AdoptPhrase(std::move(phrase), position) != nullptr)
            return;
        // The dropped phrase is the track's selection alone.
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            track->TrackPhraseAt(i)->selected = false;
        added->selected = true;
        placed = added;
        if (editMode == 1)
            track->UpdateRange(0, kWholeSong);
        else
            track->Update();
        // Where the pointer held it: the phrase's highest note nearest the key under it, as the preview
        // showed.
        if (reset != nullptr && *reset == 0 && (definition.flags & kRhythmDefinition) == 0 && key > 0 &&
            !HasMelodyGenerator(definition)) {
            added->TransposeToPitch(float(int16(key - track->GetTranspose())), phraseTransposeMode);
            track->InvalidateAll(true);
            track->Update();
        }
        start = added->start;
        Refresh();
    }
    // The phrase page explains the melody generator's settings once a phrase of it is placed.
    if (HasMelodyGenerator(definition))
        if (Context* phraseContext = Context::Find("Phrase"))
            phraseContext->PostWhat(FourCC("msg0"), true, 0);
    if (context != nullptr) {
        char text[512];
        std::snprintf(text, sizeof(text), "Phrase '%s' added to track '%s' @%.2f", definition.name.Text(),
                      track->GetDisplayName().Text(), double(start) / 256.0);
        context->RecordStep(text);
        context->BroadcastTrackContentsChanged(nullptr, nullptr);
        context->BroadcastPhraseSelectionChanged(placed, row.pianoRoll);
    }
}

void SongEditor::DropPhraseOnPhrase(const SongEditorRow& row, Phrase* target,
                                    const PhraseDefinition& dropped) {
    if ((target->definition.flags & PhraseDefinition::kAudio) != 0)
        return;
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    auto* track = dynamic_cast<Track*>(target->track);
    char text[512];
    if ((dropped.flags & kRhythmDefinition) == 0) {
        // The phrase and every phrase linked with it take the dropped contents.
        if (track == nullptr)
            return;
        {
            SongEditHold held(Window(), song);
            track->SetPhraseDefinition(target, dropped, false);
            track->Update();
            if (track->ContainsPhrase(target)) {
                target->definition.flags |= PhraseDefinition::kNeedsRegeneration;
                target->processed.flags |= PhraseDefinition::kNeedsRegeneration;
                song->RenderChangedTracks();
                if (row.pianoRoll != nullptr) {
                    row.pianoRoll->DeselectPhrases(nullptr);
                    row.pianoRoll->SelectLinkedCopies(target);
                }
            }
            Refresh();
        }
        if (context != nullptr && track->ContainsPhrase(target)) {
            std::snprintf(text, sizeof(text), "Phrase changed to '%s' in track '%s' @%.2f",
                          dropped.name.Text(), track->GetDisplayName().Text(), double(target->start) / 256.0);
            context->RecordStep(text);
            context->BroadcastPhraseSelectionChanged(target, row.pianoRoll);
        }
    } else {
        std::vector<Phrase*> phrases{target};
        if (target->selected && track != nullptr) {
            CxList selected;
            track->CollectSelectedPhrases(selected);
            if (selected.CountItems() > 0) {
                phrases.clear();
                for (int32 i = 0; i < selected.CountItems(); ++i)
                    phrases.push_back(static_cast<Phrase*>(selected.ItemAt(i)));
            }
        }
        const bool ctrl = (GetModifierKeys() & kModifierControl) != 0;
        {
            SongEditHold held(Window(), song);
            for (Phrase* phrase : phrases)
                if (!ApplyDroppedRhythm(*phrase, dropped, ctrl))
                    break;
            if (track != nullptr) {
                track->InvalidateAll(true);
                track->Update();
            }
            Refresh();
        }
        if (context != nullptr) {
            context->RecordStep("Rhythm dropped to phrase(s)");
            context->BroadcastTrackContentsChanged(track, row.pianoRoll);
        }
    }
    if (context != nullptr)
        context->BroadcastTrackContentsChanged(nullptr, nullptr);
    Invalidate(0);
}

bool SongEditor::ApplyDroppedRhythm(Phrase& phrase, const PhraseDefinition& rhythm, bool ctrl) {
    PhraseDefinition& definition = phrase.definition;
    const bool generated = (definition.flags & PhraseDefinition::kGenerated) != 0;
    if (!ctrl && generated && definition.rgenerator != nullptr &&
        (definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0) {
        // A generated phrase plays the rhythm through its own rhythm generator, drawn by hand.
        GeneratorDescriptor manual;
        DefineManualEditingGenerator(manual);
        manual.length = rhythm.length / 256;
        manual.SetPointsFromNotes(0, rhythm, rhythm.length);
        *definition.rgenerator = manual;
        definition.flags |= PhraseDefinition::kNeedsRegeneration;
        return true;
    }
    // Otherwise an 'Apply Rhythm' variation: the phrase's own one as the pattern, unless Ctrl asks for a
    // fresh one from the library.
    const GeneratorDescriptor* pattern = nullptr;
    for (int32 i = 0; !ctrl && pattern == nullptr && i < phrase.CountVariations(); ++i)
        if (GeneratorDescriptor* each = phrase.VariationAt(i); each != nullptr && each->name == kApplyRhythm)
            pattern = each;
    if (pattern == nullptr) {
        const VariationLibraryLookup* library = VariationLibraryLookup::Current();
        if (library == nullptr || library->CreateScriptVariation(kApplyRhythm, &pattern) != 0 ||
            pattern == nullptr)
            return false;
    }
    GeneratorDescriptor variation(*pattern);
    variation.SetPointsFromNotes(0, rhythm, rhythm.length);
    if (variation.parameterCount > 0 && variation.definitions != nullptr)
        variation.definitions[0].scaleTexts[0] = rhythm.name;
    phrase.InsertVariation(variation, phrase.CountVariations());
    return true;
}

void SongEditor::FillTrack(const SongEditorRow& row, CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("phrase", &pointer) != kCxOk || pointer == nullptr)
        return;
    const PhraseDefinition& definition = *static_cast<const PhraseDefinition*>(pointer);
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    Track* track = row.track;
    if (std::strcmp(definition.name.Text(), "Rodave Variruv") == 0) {
        // It fills the gap between two phrases; a track of it alone has nothing to fill between.
        if (context != nullptr)
            context->Alert("It is not possible to fill a track with 'Rodave Variruv'!\nIt has to be inserted "
                           "between two phrases.");
        return;
    }
    if (track->GetKind() == kAudioTrack)
        return;
    {
        SongEditHold held(Window(), song);
        // Ctrl links every copy after the first to it.
        track->InsertNewPhrase(definition, row.startTick, row.startTick + row.lengthTicks, 0,
                               (GetModifierKeys() & kModifierControl) != 0);
        // The copies and the phrases of that name already there end up selected.
        for (int32 i = 0; i < song->CountTracks(); ++i)
            song->TrackAt(i)->DeselectPhrases();
        if (row.pianoRoll != nullptr)
            row.pianoRoll->SelectPhrasesByName(track, definition.name.Text());
        Refresh();
    }
    if (context == nullptr)
        return;
    char text[512];
    std::snprintf(text, sizeof(text), "Track filled with phrase '%s' in '%s'", definition.name.Text(),
                  track->GetDisplayName().Text());
    context->RecordStep(text);
    context->BroadcastPhraseSelectionChanged(nullptr, row.pianoRoll);
    context->RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
}

void SongEditor::DropPhraseOnGroup(const SongEditorRow& row, CxPoint point, CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("phrase", &pointer) != kCxOk || pointer == nullptr)
        return;
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    // The group track shows several tracks: the phrase goes to the one that takes live MIDI input.
    Track* track = song->MidiInputTrackAt(0);
    if (track == nullptr) {
        if (context != nullptr)
            context->Alert(kNotADropTarget);
        return;
    }
    const PhraseDefinition& definition = *static_cast<const PhraseDefinition*>(pointer);
    const int32 position = TickAtX(row, point.x, true);
    auto phrase = std::make_unique<Phrase>(&definition);
    Phrase* added = phrase.get();
    {
        SongEditHold held(Window(), song);
        if (track->AdoptPhrase(std::move(phrase), position) != nullptr)
            return;
        track->Update();
        Refresh();
    }
    if (context == nullptr)
        return;
    char text[512];
    std::snprintf(text, sizeof(text), "Phrase '%s' added to track '%s' @%.2f", definition.name.Text(),
                  track->GetDisplayName().Text(), double(added->start) / 256.0);
    context->RecordStep(text);
    context->BroadcastTrackContentsChanged(nullptr, nullptr);
}

void SongEditor::MessageDropped(CxPoint point, CxMessage* message) {
    if (message == nullptr)
        return;
    // Library items dragged inside the program carry their drop point; a MIDI file on a track row is
    // imported there, other files are the window's to open.
    if (message->what != FourCC("_DRP")) {
        HandleDrop(message);
        return;
    }
    UIWindow* window = Window();
    if (!DropMidiFile(point, message)) {
        if (window != nullptr)
            window->PostMessage(message);
        return;
    }
    // The track took the first MIDI file; the files dropped with it still go where their kinds say.
    CxMessage others(message->what);
    bool taken = false;
    int32 left = 0;
    const char* each = nullptr;
    for (int32 i = 0; message->FindString("file", &each, i) == kCxOk; ++i) {
        if (!taken && PhraseEditorElement::IsMidiFilePath(each)) {
            taken = true;
            continue;
        }
        others.AddString("file", each);
        ++left;
    }
    CxPoint at;
    if (message->FindPoint("drop_point", &at) == kCxOk)
        others.AddPoint("drop_point", at);
    if (left > 0 && window != nullptr)
        window->PostMessage(&others);
}
