// The percussion generator's rows in the Generator tab: per row remove, mute, lock, "Regenerate!", the
// offset and the note; "Add Note" below. Every click edits the copy's list under the edit lock and has the
// tab rebuilt after it returned, so no row is taken down inside its own press.
#include "App/MusicControls/UIValuePopup.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kMostRows = 8;
constexpr uint32 kChoiceMode = 3;
constexpr uint32 kOffsetPopupFlags = ValueSelector::kArrows | ValueSelector::kLeftClickMenu | 0x1;
constexpr uint32 kRowOffset = FourCC("PcOf");
constexpr uint32 kRowNote = FourCC("PcNo");
// A read-only rhythm row: the rhythm editor's word as a drag source, so a press edits nothing but drags
// the pattern out (to a lane, a phrase's rhythm or the rhythm library), hatched while a rhythm is over it.
constexpr uint64 kDragsPatternOut = 0x200000000ull;
constexpr uint64 kRowPatternFlags = 0x481280A3ull | kDragsPatternOut | PhraseEditorElement::kDropHatching;
constexpr const char* kRowPatternHelp = "Rhythm preview (not editable).\nYou can drag this pattern, or drop "
                                        "other rhythm patterns here to replace "
                                        "the rhythm.";

constexpr std::pair<int32, const char*> kOffsets[] = {{0, "+0"},     {32, "+1/32"}, {64, "+1/16"},
                                                      {96, "+3/32"}, {128, "+1/8"}, {192, "+3/16"},
                                                      {256, "+1/4"}, {384, "+3/8"}, {512, "+2/4"}};
// The row buttons' pictures: the strum grid's icon colour, pressed ones brighter; the remove cross pressed
// in a light red, and "Regenerate!" dimmed while its row is locked.
constexpr uint32 kIconColor = 0xB00C00;
constexpr uint32 kPressedColor = 0xF10000;
constexpr uint32 kRemovePressedColor = 0xFFFF6060;
constexpr uint32 kDisabledShade = 0x40000000;
constexpr uint32 kFaceImages = 148;
constexpr int32 kFallbackIconSize = 18;

} // namespace

namespace percussion_editor {

std::unique_ptr<Phrase> RowRhythm(const GeneratorDescriptor& rhythm, int32 phraseLength, bool asDrawn) {
    auto shown = std::make_unique<Phrase>(nullptr);
    shown->SetLength(asDrawn && rhythm.length > 0 ? rhythm.length * 256 : std::max(256, phraseLength));
    shown->definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    shown->definition.rgenerator->Assign(rhythm);
    shown->definition.flags |= PhraseDefinition::kHasRhythmGenerator;
    RenderRhythmCopy(*shown);
    return shown;
}

RowEdit ChooseRowRhythm(int32 row, const char* name, int32 phraseLength) {
    const int32 length = std::max(256, phraseLength);
    return [row, chosen = std::string(name != nullptr ? name : ""),
            length](CxOwningList<PercussionVoice>& rows) {
        PercussionVoice* voice = row >= 0 && row < rows.CountItems() ? rows.ItemAt(row) : nullptr;
        if (voice == nullptr || voice->rhythm == nullptr || chosen.empty())
            return;
        // A drawn rhythm starts from the onsets the row plays now.
        Phrase shown(nullptr);
        shown.SetLength(length);
        shown.definition.rgenerator = std::make_unique<GeneratorDescriptor>();
        shown.definition.rgenerator->Assign(*voice->rhythm);
        shown.definition.flags |= PhraseDefinition::kHasRhythmGenerator;
        RenderRhythmCopy(shown);
        ChooseRhythmGenerator(*voice->rhythm, chosen.c_str(), shown.definition);
    };
}

int32 RowIconSize() {
    // The text line's height, as icons take by default; without fonts (tests that load none) a fixed one.
    CxFontEngine* fonts = CxFontEngine::Instance();
    const float line = fonts != nullptr ? fonts->LineBoxHeight(nullptr, nullptr) : 0.0f;
    return line >= 8.0f ? int32(line) : kFallbackIconSize;
}

void SetupRowButton(UIControl* button, uint32 image, uint32 pressedImage, bool push, const char* help) {
    button->SetStyle(push ? UIControl::kActOnRelease : UIControl::kToggle);
    button->SetFaceStyle(kFaceImages);
    const int32 size = RowIconSize();
    const CxBufferWindow* normal = RenderIcon(image, kIconColor, size, 0);
    const CxBufferWindow* pressed = RenderIcon(
        pressedImage, pressedImage == FourCC("clea") ? kRemovePressedColor : kPressedColor, size, 0);
    const CxBufferWindow* disabled =
        image == FourCC("flsh")
            ? RenderIcon(image, BlendColor(ColorManager::Resolve(kIconColor), kDisabledShade), size, 0)
            : nullptr;
    // Without the picture the button keeps its label.
    if (normal == nullptr) {
        button->SetFaceStyle(UIControl::kFacePushButton);
    } else {
        button->SetImages(normal, pressed != nullptr ? pressed : normal, disabled);
        const float width = float(normal->Width());
        const float height = normal->Bounds().Height();
        button->SetSizeLimits(width, width, height, height, UIView::kWeightFixed, 0.5f);
        button->SetPreferredSize(width, height);
    }
    if (help != nullptr)
        button->SetHelpText(help);
}

int16 NewRowNote(const CxOwningList<PercussionVoice>& rows) {
    const PercussionVoice* lowest = nullptr;
    for (int32 i = 0; i < rows.CountItems(); ++i)
        if (const PercussionVoice* row = rows.ItemAt(i);
            row != nullptr && (lowest == nullptr || row->note < lowest->note))
            lowest = row;
    if (lowest == nullptr)
        return 60;
    return lowest->note >= 1 ? int16(lowest->note - 1) : lowest->note;
}

void SortRows(CxOwningList<PercussionVoice>& rows) {
    std::vector<PercussionVoice*> order;
    for (int32 i = 0; i < rows.CountItems(); ++i)
        order.push_back(rows.ItemAt(i));
    std::stable_sort(order.begin(), order.end(),
                     [](const PercussionVoice* a, const PercussionVoice* b) { return a->note > b->note; });
    while (rows.CountItems() > 0)
        rows.RemoveItem(int32(rows.CountItems() - 1));
    for (PercussionVoice* row : order)
        rows.AddItem(row);
}

} // namespace percussion_editor

void UIPhraseInspector::EditPercussion(const std::function<void(CxOwningList<PercussionVoice>&)>& edit) {
    {
        std::lock_guard lock(mEditLock);
        GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
        if (generator == nullptr || generator->percussionVoices == nullptr)
            return;
        edit(*generator->percussionVoices);
    }
    CxMessage rebuild(FourCC("regn"));
    if (UIWindow* window = mGeneratorPage->Window())
        window->PostMessageTo(&rebuild, this);
    else
        MessageReceived(&rebuild);
}

void UIPhraseInspector::ChoosePercussionRhythm(int32 row, const char* name) {
    EditPercussion(percussion_editor::ChooseRowRhythm(row, name, workingPhrase.Length()));
}

void UIPhraseInspector::BuildPercussionManualRhythm(UIView* editor, int32 row,
                                                    const GeneratorDescriptor& rhythm) {
    // The slot is kept a build longer than its elements: the grid buttons write the element through it.
    if (mPercussionPatterns.empty() || mPercussionPatterns.back().row != row)
        mPercussionPatterns.push_back(PercussionPattern{row, nullptr, nullptr});
    PercussionPattern& slot = mPercussionPatterns.back();
    // Runs inside the element's press, under the view lock: the pattern goes into the row's rhythm at
    // once, the row's strip (of the tab as now built) shows it, and the regeneration follows from a posted
    // message.
    auto edited = [this, row](Phrase* drawn) {
        std::unique_ptr<Phrase> shown;
        {
            std::lock_guard edit(mEditLock);
            GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
            CxOwningList<PercussionVoice>* rows =
                generator != nullptr ? generator->percussionVoices.get() : nullptr;
            PercussionVoice* mine = rows != nullptr && row < rows->CountItems() ? rows->ItemAt(row) : nullptr;
            if (mine == nullptr || mine->rhythm == nullptr || drawn == nullptr ||
                !IsManualEditingRhythm(*mine->rhythm))
                return;
            StoreDrawnRhythm(*mine->rhythm, *drawn);
            shown = percussion_editor::RowRhythm(*mine->rhythm, workingPhrase.Length(), false);
        }
        for (const PercussionPattern& current : mPercussionPatterns)
            if (PhraseEditorElement* pattern = current.row == row ? current.pattern : nullptr) {
                std::unique_ptr<Phrase> old(pattern->PhraseAt(0));
                pattern->ClearContents();
                pattern->AddPhrase(shown.release());
                pattern->Invalidate(0);
                break;
            }
        CxMessage changed(FourCC("regM"));
        if (UIWindow* window = mGeneratorPage->Window())
            window->PostMessageTo(&changed, this);
        else
            MessageReceived(&changed);
    };
    BuildManualRhythmEditor(editor, percussion_editor::RowRhythm(rhythm, workingPhrase.Length(), true),
                            SnapIndex(), &slot.editor, edited, this);
}

bool UIPhraseInspector::IsRhythmEditor(const void* element) const {
    if (element == nullptr)
        return false;
    if (element == mRhythmEditor)
        return true;
    for (const PercussionPattern& slot : mPercussionPatterns)
        if (slot.editor == element)
            return true;
    return false;
}

int32 UIPhraseInspector::PercussionCommand(uint32 code, CxMessage* message) {
    auto edit = percussion_editor::RowCommand(code, *message);
    if (!edit)
        return 0;
    EditPercussion(edit);
    return 1;
}

void UIPhraseInspector::BuildPercussionEditor(UIView* column) {
    GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
    if (generator == nullptr) {
        column->AddChild(new UITextView("Unexpected error", nullptr, 0xFFFFFFFF, false));
        return;
    }
    // A fresh percussion generator has no rows yet: "Add Note" starts the list.
    if (generator->percussionVoices == nullptr) {
        std::lock_guard edit(mEditLock);
        generator->percussionVoices = std::make_unique<CxOwningList<PercussionVoice>>();
        generator->percussionVoices->ownsItems = true;
    }
    percussion_editor::RowsHost host;
    host.edit = [this](const std::function<void(CxOwningList<PercussionVoice>&)>& edit) {
        EditPercussion(edit);
    };
    host.target = this;
    host.phraseLength = workingPhrase.Length();
    host.snapIndex = *SnapIndex();
    host.dropReader = DropReader();
    host.alert = DropAlert();
    host.openRow = [this](UIView* editor, int32 row, const PercussionVoice& voice) {
        if (IsManualEditingRhythm(*voice.rhythm))
            BuildPercussionManualRhythm(editor, row, *voice.rhythm);
        else
            BuildParameterRows(*voice.rhythm, editor, true, row);
    };
    // A row's pattern comes before its open editor: the editor's slot takes the pattern built just before.
    host.patternBuilt = [this](int32 row, PhraseEditorElement* pattern) {
        mPercussionPatterns.push_back(PercussionPattern{row, nullptr, pattern});
    };
    host.track = selectedPhrase != nullptr ? dynamic_cast<const Track*>(selectedPhrase->track) : nullptr;
    // Clicks edit the rows under the edit lock from the window's thread: the build reads them under it.
    std::lock_guard edit(mEditLock);
    percussion_editor::BuildRows(column, *generator->percussionVoices, host);
}

namespace percussion_editor {

RowEdit RowCommand(uint32 code, const CxMessage& message) {
    if (code != kRowOffset && code != kRowNote)
        return nullptr;
    int32 row = -1, value = 0;
    message.FindInt32("row", &row, 0);
    message.FindInt32("value", &value, 0);
    return [code, row, value](CxOwningList<PercussionVoice>& rows) {
        PercussionVoice* voice = row >= 0 && row < rows.CountItems() ? rows.ItemAt(row) : nullptr;
        if (voice == nullptr)
            return;
        if (code == kRowOffset) {
            voice->offset = value;
        } else {
            voice->note = int16(std::clamp(value, -13, 127));
            SortRows(rows);
        }
    };
}

namespace {

// "Click To Remove Percussion" beside the row's remove button; the link removes that row.
void ConfirmRemoval(UIControl* button, const PercussionVoice* voice, const RowsEdit& edit) {
    UIWindow* window = button->Window();
    if (window == nullptr)
        return;
    auto* content = new UIView(UIView::kKindColumn, "percussionremove", 0, 0);
    auto* link = new UILinkView(CxString("Click To Remove Percussion"), nullptr, 0xF30000, 0x3A0000);
    link->SetName("percussionremovelink");
    // The layer holding the link is closed, and the row removed, once the link's own press has returned.
    // The row is found again by its record: the list may have changed while the question stood.
    link->SetCallback([edit, window, voice](UILinkView*) {
        window->AfterPresses([edit, window, voice] {
            window->CloseTopLayer(true);
            edit([voice](CxOwningList<PercussionVoice>& all) {
                for (int32 k = 0; k < all.CountItems(); ++k)
                    if (all.ItemAt(k) == voice) {
                        delete static_cast<PercussionVoice*>(all.RemoveItem(k));
                        return;
                    }
            });
        });
    });
    content->AddChild(link);
    window->OpenPopupWithCancel(button->Frame(), 0, content, nullptr, UIWindow::kPopupCancel, 0, nullptr);
}

} // namespace

void BuildRows(UIView* column, const CxOwningList<PercussionVoice>& rows, const RowsHost& host) {
    const RowsEdit& edits = host.edit;
    for (int32 i = 0; i < rows.CountItems(); ++i) {
        const PercussionVoice* voice = rows.ItemAt(i);
        if (voice == nullptr)
            continue;
        auto* row = new UIView(UIView::kKindRow, "percussionrow", 0, 0);
        row->SetSpacing(4);
        auto button = [&](const char* label, const char* help, uint32 image, uint32 pressedImage, bool push,
                          int32 value,
                          std::function<void(CxOwningList<PercussionVoice>&, PercussionVoice&)> act) {
            auto* control = new UIControl(label, [edits, i, act](UIControl*) {
                edits([i, &act](CxOwningList<PercussionVoice>& all) {
                    if (PercussionVoice* mine = i < all.CountItems() ? all.ItemAt(i) : nullptr)
                        act(all, *mine);
                });
            });
            control->SetName(label);
            SetupRowButton(control, image, pressedImage, push, help);
            control->SetValue(value);
            row->AddChild(control);
            return control;
        };
        auto* remove =
            new UIControl("X", [edits, voice](UIControl* pressed) { ConfirmRemoval(pressed, voice, edits); });
        remove->SetName("X");
        SetupRowButton(remove, FourCC("clea"), FourCC("clea"), true, "Remove percussion");
        row->AddChild(remove);
        button("m", "Mute percussion notes", FourCC("volu"), FourCC("volo"), false, voice->muted ? 1 : 0,
               [](CxOwningList<PercussionVoice>&, PercussionVoice& mine) { mine.muted = !mine.muted; });
        button("Lock", "Lock notes to inhibit changes", FourCC("lock"), FourCC("lock"), false,
               voice->locked ? 1 : 0,
               [](CxOwningList<PercussionVoice>&, PercussionVoice& mine) { mine.locked = !mine.locked; });
        button(
            "Edit",
            "Edit rhythm.\nNote: it is possible to open multiple editors.\nRefrain from opening all editors "
            "at the same time...",
            FourCC("penc"), FourCC("penc"), false, voice->editing ? 1 : 0,
            [](CxOwningList<PercussionVoice>&, PercussionVoice& mine) { mine.editing = !mine.editing; });
        // New seeds for this row's rhythm alone: every other row is locked for the reseed and gets its
        // own lock back at once, under the same edit lock, so no later rebuild can undo a lock.
        UIControl* again =
            button("Regenerate!", "Regenerate the rhythm for this note", FourCC("flsh"), FourCC("flsh"), true,
                   0, [](CxOwningList<PercussionVoice>& all, PercussionVoice& mine) {
                       for (int32 k = 0; k < all.CountItems(); ++k) {
                           all.ItemAt(k)->savedLock = all.ItemAt(k)->locked;
                           all.ItemAt(k)->locked = true;
                       }
                       mine.locked = false;
                       for (int32 k = 0; k < all.CountItems(); ++k)
                           if (PercussionVoice* row = all.ItemAt(k); !row->locked && row->rhythm != nullptr)
                               row->rhythm->Reseed();
                       for (int32 k = 0; k < all.CountItems(); ++k)
                           all.ItemAt(k)->locked = all.ItemAt(k)->savedLock;
                   });
        again->SetEnabled(!voice->locked);

        // Arrows and a menu on a left click; an offset read from a file that no item names shows
        // "<Invalid>".
        auto* offset = new UIValuePopup(kOffsetPopupFlags);
        offset->SetName("percussionoffset");
        offset->SetHelpText("Offset the rhythm notes");
        for (const auto& [ticks, label] : kOffsets)
            offset->AddItem(ticks, label);
        offset->SelectValue(voice->offset);
        offset->AddChangeCallback([target = host.target, i](UIValuePopup* chosen) {
            // Through the window's looper, as the note menu sends: the row is edited after this press.
            CxMessage message(kRowOffset);
            message.AddInt32("row", i);
            message.AddInt32("value", chosen->Value());
            if (UIWindow* window = chosen->Window())
                window->PostMessageTo(&message, target);
        });
        float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, alignment = 0;
        offset->GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &alignment);
        float preferredW = 0, preferredH = 0;
        offset->GetPreferredSize(&preferredW, &preferredH);
        offset->SetSizeLimits(minW, maxW, preferredH, preferredH, weight, alignment);
        row->AddChild(offset);

        auto* note = new UIPopupField(CxRect(), "percussionnote", "", UIPopupField::kSelectText, -1.0f,
                                      nullptr, kChoiceMode, nullptr);
        note->SetTarget(nullptr, host.target);
        // The drum sounds of the phrase's track by their names (without a drum map every MIDI note), then
        // the chord and bass notes.
        const DrumMap* drums = host.track != nullptr ? &host.track->drumMap : nullptr;
        for (const DrumMenuEntry& entry : DrumMapDB::NoteMenuEntries(drums, voice->note, true, true)) {
            if (entry.separator) {
                note->Menu()->AddSeparator();
                continue;
            }
            CxMessage message(kRowNote);
            message.AddInt32("row", i);
            message.AddInt32("value", entry.value);
            auto* item = new UIMenuItem(entry.label.c_str(), entry.enabled ? &message : nullptr, 0, 0);
            item->SetMarked(entry.marked);
            item->SetEnabled(entry.enabled);
            note->Menu()->AddItem(item);
        }
        note->UpdateLabel();
        row->AddChild(note);
        column->AddChild(row);
        // A rhythm from the browsers or a MIDI file, dropped on the row's zone or its pattern, becomes this
        // row's drawn rhythm.
        const auto takeDrop = [edits, i](const PhraseDefinition& dropped) {
            edits([i, &dropped](CxOwningList<PercussionVoice>& all) {
                if (PercussionVoice* mine = i < all.CountItems() ? all.ItemAt(i) : nullptr;
                    mine != nullptr && mine->rhythm != nullptr)
                    TakeDroppedRhythm(*mine->rhythm, dropped);
            });
        };
        // The row's rhythm as it sounds, over the phrase's length.
        if (voice->rhythm != nullptr) {
            PhraseEditorElement* pattern =
                RhythmPatternElement(kRowPatternFlags, "percussionrhythm",
                                     RowRhythm(*voice->rhythm, host.phraseLength, false), host.snapIndex);
            pattern->SetHelpText(kRowPatternHelp);
            TakeRhythmDrops(pattern, host.dropReader, host.alert, takeDrop);
            column->AddChild(pattern);
            if (host.patternBuilt)
                host.patternBuilt(i, pattern);
        }
        // An open row edits its own rhythm below its pattern: the rhythm generator and its parameters.
        if (voice->editing && voice->rhythm != nullptr) {
            auto* editor = new UIView(UIView::kKindColumn, "percussionrhythmeditor", 0, 0);
            editor->SetSpacing(2);
            UIPopupField* rhythms = RhythmGeneratorField(
                voice->rhythm->GetName(), voice->rhythm->referencedRhythmId, nullptr, 0, host.target);
            const std::vector<CxString> lengths = RhythmLengthEntries(host.phraseLength);
            const int32 current = voice->rhythm->length;
            UIPopupField* length = RhythmLengthField(
                lengths, current >= 0 && current < int32(lengths.size()) ? current : 0, host.target);
            for (UIPopupField* field : {rhythms, length})
                for (int32 k = 0; k < field->Menu()->CountItems(); ++k)
                    if (UIMenuItem* item = field->Menu()->ItemAt(k);
                        item != nullptr && item->Message() != nullptr)
                        item->Message()->AddInt32(UIPhraseInspector::kPercussionRowField, i);
            UIDropZone* zone = RhythmDropZone(host.dropReader, host.alert, takeDrop);
            auto* choices = new UIView(UIView::kKindRow, "percussionrhythmrow", 0, 0);
            choices->SetSpacing(2);
            choices->AddChild(rhythms);
            choices->AddChild(zone);
            choices->AddChild(length);
            editor->AddChild(choices);
            if (host.openRow)
                host.openRow(editor, i, *voice);
            column->AddChild(editor);
        }
        // A shaded bar parts this row from the next.
        auto* bar = new UIFrameView(1, 1.0f, 6000.0f);
        bar->SetName("percussionseparator");
        column->AddChild(bar);
    }
    auto* addRow = new UIView(UIView::kKindRow, "percussionadd", 0, 0);
    addRow->SetSpacing(4);
    auto* add = new UIControl("Add Note", [edits](UIControl*) {
        edits([](CxOwningList<PercussionVoice>& all) {
            if (all.CountItems() >= kMostRows)
                return;
            auto* voice = new PercussionVoice();
            voice->note = NewRowNote(all);
            voice->rhythm = CreateRhythmGenerator("Probabilistic Rhythm");
            all.AddItem(voice);
        });
    });
    add->SetName("percussionaddnote");
    add->SetHelpText("Add note with its own rhythm generator.\nYou can edit the rhythm manually.");
    add->SetEnabled(rows.CountItems() < kMostRows);
    addRow->AddChild(add);
    addRow->AddChild(new UITextView("(Notes are automatically sorted from high to low!)", nullptr,
                                    UIControl::kRoleNormalText, false));
    column->AddChild(addRow);
    if (host.track != nullptr && host.track->GetKind() != Track::kDrumTrack)
        column->AddChild(new UITextView("This generator is meant to be used in percussion tracks", nullptr,
                                        0xFFFF8080, false));
}

} // namespace percussion_editor
