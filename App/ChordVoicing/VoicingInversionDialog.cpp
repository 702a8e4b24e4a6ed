// The voicing and inversion dialog: the keyboard's marked keys choose the voicing of one chord size.

#include "App/ChordVoicing/VoicingInversionDialog.h"

#include "App/MusicControls/UIKeyboard.h"
#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kExtraLabels[4] = {"Add 7th", "Add 9th", "Add 11th", "Add 13th"};
constexpr int32 kExtraDegrees[4] = {7, 9, 11, 13};
// These equal the last four entries of kReferenceIntervals, so an added tone gets the same key it
// would have in a larger chord. The three tables share one index: entry 1 is the 9th, at 60 + 14 =
// 74.
constexpr int32 kExtraSemitones[4] = {11, 14, 17, 21};
constexpr const char* kExplanation =
    "For universal voicing you need to define the voicing for chords\ncontaining 3, 4, 5, 6, 7 notes.\nThis "
    "is more general than editing voicing for a concrete chord.\nE.g. a 'Drop 2' voicing which means "
    "tranposing the second highest \nchord note down by an octave looks different for a Major or 7th chord.";

// Returns a string of its own, with "" for a missing name, so callers can test and compare it
// without a null check.
std::string NameOf(const CxString& voicing) {
    const CxString name = VoicingName(voicing.Text());
    return name.Text() != nullptr ? name.Text() : "";
}

UIView* Spacer(float minimum, float maximum) {
    auto* spacer = new UIView(UIView::kKindRow, nullptr, 1.0f, 0);
    spacer->SetSizeLimits(minimum, maximum, 1, 1, 1.0f, 0);
    return spacer;
}

} // namespace

VoicingInversionDialog::VoicingInversionDialog(const Chord* concrete, const Scale* chordScale,
                                               const CxString& universalText, Changed changed)
    : UIView(kKindColumn, "voicingdialog", 0, 0), forChord(concrete != nullptr),
      onChange(std::move(changed)) {
    SetSpacing(4);
    if (forChord) {
        chord = *concrete;
        hasScale = chordScale != nullptr;
        if (hasScale)
            scale = *chordScale;
    } else {
        scale.SetByName("Major", 0);
        hasScale = true;
        text = universalText;
        // An empty universal text opens as the default.
        if (text.Length() == 0)
            text.SetTo(kDefaultText);
        const CxString smallest = SmallestVoicingSection(text.Text());
        const int32 count = VoicingSectionNoteCount(smallest.Length() > 0 ? smallest.Text() : "0;0;0");
        // The dialog opens on the smallest chord size the text has a section for. The value is the
        // note count less 3, so four notes give 1, the "+7th" choice; the clamp keeps it within
        // the five choices.
        showValue = std::clamp(count >= 3 ? count - 3 : count, 0, 4);
    }
    // Build reads forChord, the text and showValue, so it has to come after all of them are set.
    Build();
}

VoicingInversionDialog::~VoicingInversionDialog() = default;

const char* VoicingInversionDialog::PresetLabel() const {
    return presets != nullptr ? presets->Label() : "";
}

// In universal mode the size follows the "Show:" choice, 0 to 4 giving 3 to 7 notes.
int32 VoicingInversionDialog::NoteCount() const {
    return forChord ? std::min(chord.UsedNoteCount(), int32(Chord::kMaxNotes)) : showValue + 3;
}

// Gives the unshifted pitch of a chord tone, from which OnKeysChanged measures octave shifts.
// Universally, index 3 gives 60 + 11 = 71, and an index outside 0 to 6 is clamped; for a concrete
// chord an index outside its pitches gives 0.
int32 VoicingInversionDialog::AbsoluteNote(int32 index) const {
    if (!forChord)
        return kReferenceRoot + kReferenceIntervals[std::clamp(index, 0, 6)];
    return index >= 0 && index < chord.pitchcount ? chord.pitches[index] : 0;
}

void VoicingInversionDialog::Build() {
    if (forChord) {
        char title[Chord::kSymbolSize + 64];
        // The name is formatted from a copy, so the chord being edited stays as it was given.
        Chord named(chord);
        const char* name =
            named.FormatName(0, hasScale ? &scale : nullptr, true, false, nullptr, true, false, nullptr);
        std::snprintf(title, sizeof title, "Edit Chord Voicing/Inversion For %s",
                      name != nullptr ? name : "");
        AddChild(new UITextView(title, nullptr, 0xF30000, true));
    } else {
        auto* row = new UIView(kKindRow, nullptr, 0, 0);
        row->SetSpacing(4);
        row->AddChild(new UITextView("Edit Chord Voicing/Inversion", nullptr, 0xF30000, true));
        auto* link = new UIControl("universallink", "(Universal)", 0, nullptr);
        // The window is looked up at the click, since the dialog is not yet in one while it is
        // being built.
        link->SetCallback([this](UIControl* control) {
            if (UIWindow* window = Window()) {
                const CxRect frame = control->Frame();
                window->OpenPopupPanel(CxPoint((frame.left + frame.right) / 2, frame.bottom), 1,
                                       CxString(kExplanation), nullptr, 0, nullptr);
            }
        });
        row->AddChild(link);
        AddChild(row);
    }
    auto* controls = new UIView(kKindRow, nullptr, 0, 0);
    controls->SetSpacing(6);
    presets = new UIPopupField(CxRect(0, 0, 160, 22), "voicingpresets", nullptr, UIPopupField::kSelectText, 0,
                               nullptr, UIPopupField::kSingleChoice, nullptr);
    // The chosen item is turned into its position, which picks the voicing text from
    // presetVoicings. This relies on FillPresets adding to the menu and the list in step.
    presets->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        const int32 index =
            item != nullptr && presets->Menu() != nullptr ? presets->Menu()->IndexOf(item) : -1;
        if (index >= 0 && index < int32(presetVoicings.size()))
            OnPresetChosen(CxString(presetVoicings[size_t(index)].c_str()));
    };
    controls->AddChild(presets);
    if (!forChord) {
        saveButton = new UIControl("voicingsave", "Save...", 0, nullptr);
        saveButton->SetCallback([this](UIControl*) { OpenSavePanel(); });
        // A leading '*' marks a text edited by key presses, and only such a text opens with saving
        // enabled.
        saveButton->SetEnabled(text.Text() != nullptr && text.Text()[0] == '*');
        controls->AddChild(saveButton);
    }
    auto* reset = new UIControl("voicingreset", "Reset", 0, nullptr);
    reset->SetCallback([this](UIControl*) { OnReset(); });
    controls->AddChild(reset);
    if (!forChord) {
        controls->AddChild(Spacer(1, 300));
        showControl = new UIUniversalController(UIUniversalController::kKindOneValue,
                                                UIUniversalController::kRowOneLine);
        showControl->SetName("voicingshow");
        showControl->SetLabel("Show:");
        static constexpr const char* kShowLabels[5] = {"Triad", "+7th", "+9th", "+11th", "+13th"};
        for (int32 i = 0; i < 5; ++i)
            showControl->AddChoice(kShowLabels[i], i);
        showControl->SetHelpText("Edit voicing for more complex chords");
        // The initial value is set before changeFunction is attached, so it cannot run
        // OnShowChanged while the keyboard and boxes do not exist yet.
        showControl->SetValue(showValue);
        showControl->changeFunction = [this](UIUniversalController* control, int32) {
            OnShowChanged(control->GetValue());
        };
        controls->AddChild(showControl);
    }
    AddChild(controls);

    keyboard = new UIKeyboard(24, 83, 64, true, nullptr);
    keyboard->SetName("voicingkeys");
    keyboard->EnableRangeMenu(-2, 2);
    keyboard->ShowOctaveRow();
    keyboard->RequireTwoNotes();
    keyboard->labelMode = UIKeyboard::kLabelDegrees;
    keyboard->onToggle = [this](UIKeyboard*) { OnKeysChanged(); };
    AddChild(keyboard);

    if (!forChord) {
        auto* extras = new UIView(kKindRow, nullptr, 0, 0);
        extras->SetSpacing(0);
        extras->AddChild(Spacer(1, 6000));
        extras->AddChild(new UITextView("Add Extra Note:", nullptr, 0xF30000, true));
        extras->AddChild(Spacer(10, 10));
        for (int32 i = 0; i < 4; ++i) {
            auto* box = new UICheckBox(kExtraLabels[i], uint32(0), nullptr, false);
            box->SetName(kExtraLabels[i]);
            const std::string help =
                std::string(kExtraLabels[i]) + " note even if the chord does not include that note.";
            box->SetHelpText(help.c_str());
            box->SetValue(VoicingHasExtensionMark(text.Text(), kExtraDegrees[i]) ? 1 : 0);
            // A box is usable only while the shown size lacks its tone. With "+7th" (showValue 1)
            // box 0 is off, as the 7th is already there, and boxes 1 to 3 stay on.
            box->SetEnabled(showValue <= i);
            // The index is captured by value because the callback runs long after the loop has
            // ended.
            box->SetCallback([this, i](UIControl*) { OnExtraNoteToggled(i); });
            extraBoxes[i] = box;
            extras->AddChild(box);
        }
        AddChild(extras);
    }
    // These come last: filling the presets needs the pop-up field, and the refresh needs the
    // keyboard and the extra boxes.
    FillPresets(forChord ? NameOf(chord.VoicingText()).c_str() : NameOf(text).c_str());
    RefreshKeyboard();
}

// Builds a new menu from the voicing library and marks the entries whose label equals the given
// name. Without a library the menu is empty and the field still gets a label.
void VoicingInversionDialog::FillPresets(const char* marked) {
    auto* menu = new UIMenu();
    presetVoicings.clear();
    bool any = false;
    if (gChordVoicingDB != nullptr) {
        std::vector<ChordVoicingDB::MenuEntry> entries;
        gChordVoicingDB->CollectMenuEntries(forChord ? NoteCount() : 0, CxString(), entries);
        for (const ChordVoicingDB::MenuEntry& entry : entries) {
            auto* item = new UIMenuItem(entry.label.c_str(), FourCC("vPre"), 0, 0);
            if (marked != nullptr && entry.label == marked) {
                item->SetMarked(true);
                any = true;
            }
            menu->AddItem(item);
            // One voicing is stored for each menu item, in the same order. An item added without
            // its voicing, such as a separator, would shift every later choice.
            presetVoicings.push_back(entry.voicing);
        }
    }
    presets->SetMenu(menu);
    presets->UpdateLabel();
    // A universal text that matches no library entry shows its own name, or "New" when it has
    // none.
    if (!forChord && !any)
        presets->SetLabel(NameOf(text).empty() ? "New" : NameOf(text).c_str());
}

// Redraws the keyboard from the chord or text in two layers: degree numbers mark the keys that
// stand for chord tones, and pressed keys show the notes the voicing sounds. OnKeysChanged reads
// both back, so they have to agree.
void VoicingInversionDialog::RefreshKeyboard() {
    if (keyboard == nullptr)
        return;
    keyboard->ClearKeys();
    // Old degree numbers must go as well as pressed keys, or a tone of the previous size would
    // still be accepted by OnKeysChanged.
    std::fill(std::begin(keyboard->keyDegrees), std::end(keyboard->keyDegrees), uint8(0));
    Chord shown;
    const int32 n = NoteCount();
    if (forChord) {
        shown = chord;
        const CxString voicing = shown.VoicingText();
        shown.SetVoicingAllOffsets(voicing);
        shown.Render(hasScale ? &scale : nullptr);
        chord.Render(hasScale ? &scale : nullptr);
        // Chord tones are numbered in thirds, so indexes 0, 1, 2 and 3 become degrees 1, 3, 5 and
        // 7.
        for (int32 i = 0; i < std::min(n, shown.pitchcount); ++i)
            keyboard->SetKeyDegree(shown.pitches[i], uint8(2 * i + 1), true);
    } else {
        shown = Chord::ChordFromNotes("Universal", n, kReferenceIntervals, Chord::kKeyboardChord,
                                      Chord::kNoBass, false);
        shown.SetRoot(0);
        shown.EnsureOctave();
        shown.SetVoicingAllOffsets(text);
        for (int32 i = 0; i < n; ++i)
            keyboard->SetKeyDegree(AbsoluteNote(i), uint8(2 * i + 1), true);
        // A ticked box labels a tone beyond the shown size. Without the label, a press on that key
        // would be skipped when the voicing is read back.
        for (int32 i = 0; i < 4; ++i)
            if (extraBoxes[i] != nullptr && extraBoxes[i]->Value() != 0)
                keyboard->SetKeyDegree(kReferenceRoot + kExtraSemitones[i], uint8(kExtraDegrees[i]), true);
        shown.Render(&scale);
    }
    // The count bounds the reads from the rendered array, so it is held within the array's size.
    const int32 voiced = std::clamp(shown.renderedcount, 0, int32(Chord::kRenderedSize));
    for (int32 i = 0; i < voiced; ++i)
        keyboard->SetKey(shown.rendered[i], true);
    keyboard->Invalidate();
}

// Turns the pressed keys back into a voicing section. Each key gives its degree and its octave
// shift from the unshifted tone, the section replaces the one for the current size, and the result
// is reported. The keyboard is not refreshed, as it already shows what was pressed.
void VoicingInversionDialog::OnKeysChanged() {
    std::vector<uint8> pitches, degrees;
    keyboard->GetSelectedNotes(pitches);
    std::vector<VoicingKey> keys;
    for (const uint8 pitch : pitches) {
        const int32 degree = keyboard->keyDegrees[pitch];
        // Keys without a degree hold 0 and are skipped; only the odd degrees 1 to 13 stand for
        // chord tones.
        if (degree < 1 || degree > 13 || degree % 2 == 0)
            continue;
        // This reverses the numbering used for the labels: degree 7 gives index 3. In universal
        // mode that tone sits at 71, so a pressed 59 lies twelve semitones, one octave, below it.
        const int32 index = (degree - 1) / 2;
        const int32 note = forChord || index < 7 ? AbsoluteNote(index) : kReferenceRoot;
        keys.push_back({degree, VoicingOctaveOffset(pitch, note)});
    }
    const int32 n = NoteCount();
    // The universal limit is 7 even for a triad, because an added tone can lie past the shown
    // size: the 9th has index 4 while n is 3.
    const CxString section =
        WriteVoicingSection(keys.data(), int32(keys.size()), n, forChord ? std::min(7, n) : 7);
    if (!forChord) {
        SetVoicingSectionForCount(text, section);
        // The mark is added once: "New@0;0;0" becomes "*New@0;0;0", and further presses leave the
        // single '*' in place.
        if (text.Text() == nullptr || text.Text()[0] != '*') {
            const std::string marked = std::string("*") + (text.Text() != nullptr ? text.Text() : "");
            text.SetTo(marked.c_str());
        }
        presets->SetLabel(NameOf(text).c_str());
        if (saveButton != nullptr)
            saveButton->SetEnabled(true);
        if (onChange)
            onChange(text);
        return;
    }
    CxString voicing = chord.VoicingText();
    SetVoicingSectionForCount(voicing, section);
    RenameVoicing(voicing, "Custom");
    chord.SetVoicing(voicing);
    // The new voicing has to be set before rendering, and the slash note is updated from the
    // rendered chord. Preset choice and reset keep the same order.
    chord.Render(hasScale ? &scale : nullptr);
    chord.UpdateSlashNote(hasScale ? &scale : nullptr);
    presets->SetLabel(NameOf(voicing).c_str());
    if (onChange)
        onChange(voicing);
}

void VoicingInversionDialog::OnPresetChosen(const CxString& voicing) {
    if (forChord) {
        chord.SetVoicing(voicing);
        chord.Render(hasScale ? &scale : nullptr);
        chord.UpdateSlashNote(hasScale ? &scale : nullptr);
    } else {
        // The preset replaces the whole text, so unsaved edits in every section are dropped.
        // Nothing is left to save, and the view returns to the triad.
        text = voicing;
        showValue = 0;
        if (showControl != nullptr)
            showControl->SetValue(0);
        if (saveButton != nullptr)
            saveButton->SetEnabled(false);
    }
    if (onChange)
        onChange(voicing);
    RefreshKeyboard();
}

// Changes which chord size is edited. The text gets a section for that size if it has none, then
// the extra boxes and the keyboard are brought into line with it.
void VoicingInversionDialog::OnShowChanged(int32 value) {
    if (forChord)
        return;
    showValue = std::clamp(value, 0, 4);
    const int32 n = showValue + 3;
    if (VoicingSectionForCount(text.Text(), n).Length() == 0) {
        // A size without a section starts from the next smaller one, its missing notes in place.
        std::string section = "0;0;0";
        int32 have = 3;
        // The search runs downwards so that the nearest smaller size wins. Going to five notes
        // with only "0;1;0" present, it passes 4, stops at 3 and appends two zeros, giving
        // "0;1;0;0;0". With no smaller section it starts from "0;0;0".
        for (int32 m = n - 1; m >= 3; --m) {
            const CxString found = VoicingSectionForCount(text.Text(), m);
            if (found.Length() > 0) {
                section = found.Text();
                have = m;
                break;
            }
        }
        for (int32 i = have; i < n; ++i)
            section += ";0";
        SetVoicingSectionForCount(text, CxString(section.c_str()));
        // The text has grown, so the caller is told, though no key was pressed. The '*' and the
        // save button stay as they were.
        if (onChange)
            onChange(text);
    }
    // Read again here because the section may only just have been added.
    const CxString current = VoicingSectionForCount(text.Text(), n);
    for (int32 i = 0; i < 4; ++i) {
        if (extraBoxes[i] == nullptr)
            continue;
        const bool enabled = showValue <= i;
        extraBoxes[i]->SetEnabled(enabled);
        // A box that is off is also unticked, so RefreshKeyboard does not label as an extra a tone
        // the chord already has.
        extraBoxes[i]->SetValue(enabled && VoicingHasExtensionMark(current.Text(), kExtraDegrees[i]) ? 1 : 0);
    }
    RefreshKeyboard();
}

void VoicingInversionDialog::OnExtraNoteToggled(int32 index) {
    if (forChord || index < 0 || index >= 4 || extraBoxes[index] == nullptr)
        return;
    // Ticking a box leaves the text alone: it only gets the key labelled, and the mark can enter
    // the text once that key is pressed. Unticking removes the mark from the section of the shown
    // size.
    if (extraBoxes[index]->Value() == 0) {
        // The old text is kept for comparison, so unticking a box whose tone was not in the
        // voicing reports no change.
        const std::string before = text.Text() != nullptr ? text.Text() : "";
        RemoveVoicingExtensionMark(text, kExtraDegrees[index], showValue + 3);
        // The caller holds its own copy of the text: it hears of the mark taken out.
        if (onChange && before != (text.Text() != nullptr ? text.Text() : ""))
            onChange(text);
    }
    RefreshKeyboard();
}

void VoicingInversionDialog::OnReset() {
    if (forChord) {
        // An empty voicing puts the concrete chord back to the state labelled "Closed".
        chord.SetVoicing(CxString());
        chord.Render(hasScale ? &scale : nullptr);
        chord.UpdateSlashNote(hasScale ? &scale : nullptr);
    } else {
        text.SetTo(kDefaultText);
        showValue = 0;
        if (showControl != nullptr)
            showControl->SetValue(0);
    }
    // The result of a reset is not a chosen preset, so no menu item may stay marked.
    if (presets->Menu() != nullptr)
        presets->Menu()->ClearMarks();
    presets->SetLabel(forChord ? "Closed" : "New");
    RefreshKeyboard();
    if (onChange)
        onChange(forChord ? chord.VoicingText() : text);
}

void VoicingInversionDialog::SaveAs(const char* typed) {
    if (forChord)
        return;
    std::string name = typed != nullptr ? typed : "";
    // The first '@' ends the name, so one inside the typed name would cut it short and push the
    // rest into the sections.
    std::replace(name.begin(), name.end(), '@', '_');
    const char* whole = text.Text() != nullptr ? text.Text() : "";
    const char* at = std::strchr(whole, '@');
    // Everything before the first '@' is replaced, the '*' included: "*New@0;0;0" saved as "a@b"
    // becomes "a_b@0;0;0". A text without '@' is taken as sections only and follows the new name
    // whole.
    const std::string saved = name + (at != nullptr ? at : (std::string("@") + whole));
    text.SetTo(saved.c_str());
    if (gChordVoicingDB != nullptr)
        gChordVoicingDB->AddVoicing(new CxString(saved.c_str()), "");
    // The menu is refilled after the voicing is added, so the new entry can appear in it and be
    // marked.
    FillPresets(name.c_str());
    presets->SetLabel(name.c_str());
    if (onChange)
        onChange(text);
}

void VoicingInversionDialog::OpenSavePanel() {
    UIWindow* window = Window();
    // The save button exists only in universal mode, so a concrete chord stops here too.
    if (window == nullptr || saveButton == nullptr)
        return;
    std::string name = NameOf(text);
    // The suggested name drops the edit mark: "*New" is offered as "New Edited", which keeps the
    // saved preset apart from the one it came from.
    if (!name.empty() && name[0] == '*')
        name = name.substr(1) + " Edited";
    auto* field = new UITextControlWin32(CxRect(0, 0, 200, 22), "voicingname", "Name:", -1, 0, nullptr);
    field->SetText(name.c_str());
    window->OpenPopupWithCancel(saveButton->Frame(), 1, field, "Save Voicing",
                                UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
                                [this, field](UIControl*) { SaveAs(field->TextString().Text()); });
}

VoicingInversionDialog* ShowVoicingInversionDialog(bool forChord, const Chord* chord, const Scale* scale,
                                                   const CxString* universalText,
                                                   VoicingInversionDialog::Changed onChange) {
    // The constructor takes a null chord to mean universal, so without this check a concrete
    // request lacking its chord would open the wrong kind of dialog.
    if (forChord && chord == nullptr)
        return nullptr;
    return new VoicingInversionDialog(forChord ? chord : nullptr, forChord ? scale : nullptr,
                                      !forChord && universalText != nullptr ? *universalText : CxString(),
                                      std::move(onChange));
}

// Opens the dialog at a single point, passed as a rectangle without width or height. A null result
// means that nothing was opened, and onClose will not run.
UILayer* ShowVoicingInversionPopup(UIWindow* window, bool forChord, const Chord* chord, const Scale* scale,
                                   const CxString* universalText, CxPoint point, int32 placement,
                                   std::function<void()> onClose, VoicingInversionDialog::Changed onChange) {
    if (window == nullptr)
        return nullptr;
    VoicingInversionDialog* dialog =
        ShowVoicingInversionDialog(forChord, chord, scale, universalText, std::move(onChange));
    if (dialog == nullptr)
        return nullptr;
    UILayer* layer = window->OpenPopupWithCancel(CxRect(point.x, point.y, point.x, point.y), placement,
                                                 dialog, nullptr, 0, 0, nullptr);
    if (layer != nullptr && onClose) {
        // The layer may already have a close callback, so it is kept and run first, with onClose
        // after it. Simply overwriting it would lose that earlier work.
        UILayer::CloseCallback previous = layer->closeCallback;
        layer->closeCallback = [previous, onClose](UILayer* closed) {
            if (previous)
                previous(closed);
            onClose();
        };
    }
    return layer;
}

void CloseVoicingInversionPopup(UIWindow* window, UILayer* layer) {
    if (window == nullptr || layer == nullptr)
        return;
    // An owner that goes after the window (at the program's end) finds it gone, its layers with it.
    const std::vector<UIWindow*> windows = UIWindow::Windows();
    // Only the pointer's value is compared with the open windows. It must not be followed before
    // this test, as the window may already be destroyed.
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        return;
    // The user may have closed the pop-up already, so the layer is removed only while the window
    // still has it.
    if (window->HasLayer(layer))
        window->RemoveLayer(layer, true);
}
