#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/ProgressionDragImage.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/UIChordInsertButton.h"
#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The progression browser's context and its request to select a stored record ("name", "group").
constexpr const char* kProgressionBrowser = "ProgressionDB";
constexpr uint32 kSelectStoredRecord = FourCC("SlSt");
constexpr uint32 kStripChordStyle =
    UIChordButton::kSelectable | UIChordButton::kExclusive | UIChordButton::kContextMenu |
    UIChordButton::kOfferDelete | UIChordButton::kHelpIsName | UIChordButton::kLengthLink |
    UIChordButton::kMultiSelect | UIChordButton::kPreviewOnClick | UIChordButton::kClickDeselects |
    UIChordButton::kPlainPreview | UIChordButton::kNameEntry | UIChordButton::kOfferEdit;
constexpr const char* kEmptyNames = "I, II, III...";
constexpr uint32 kResetAccent = 0xFFFF0000;
constexpr const char* kNamingChoices[] = {"C, D, E...", "I, II, III..."};

UIView* Gap(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

// A button sized to its text that acts on its release.
UIControl* StripButton(const char* name, const char* label, const char* help, UIControl::Function action) {
    auto* button = new UIControl(label, std::move(action));
    button->SetName(name);
    button->SetStyle(UIControl::kActOnRelease);
    button->SetHelpText(help);
    return button;
}

// The popups of the strip's buttons open 10 pixels below the button's top-right corner.
CxRect PopupAnchor(const UIView* button) {
    const CxRect frame = button->Frame();
    return CxRect(frame.right, frame.top + 10, frame.right, frame.top + 10);
}

void CloseInsertHints(UIView* view) {
    if (auto* insert = dynamic_cast<UIChordInsertButton*>(view))
        insert->CloseHint();
    for (int32 i = 0; i < view->CountChildren(); ++i)
        CloseInsertHints(view->ChildAt(i));
}

} // namespace

void ChordPalette::SetMode(int32 newMode) {
    // A mode change ends the progression preview, as its strip goes.
    StopProgressionPreview();
    // Each entry into preview mode saves the flags it is about to override. Opened again while it shows,
    // the source bits saved first are the musician's own (those now shown are preview mode's); the other
    // bits are taken as they are now, with what was changed meanwhile.
    if (newMode == kForPreview) {
        const uint32 now = settings.previewFlags;
        constexpr uint32 kSource = ChordButtonSettings::kPreviewWhatMask;
        savedPreviewFlags = mode == kForPreview && savedPreviewFlags != 0
                                ? (now & ~kSource) | (savedPreviewFlags & kSource)
                                : now;
    }
    mode = newMode;
    if (modeTabs != nullptr && mWindow != nullptr && mWindow->LockViews()) {
        const int32 page = modeTabs->IndexOfPageTag(uint32(mode));
        if (page >= 0 && page != modeTabs->Selection())
            modeTabs->Select(page, false);
        mWindow->UnlockViews();
    }
    BuildStrip();
}

std::string ChordPalette::EditedSectionPosition() {
    if (mEdited == nullptr || !mHost.lockSong)
        return std::string();
    Song* song = mHost.lockSong();
    std::string text;
    if (song != nullptr && song->GetRoot() != nullptr && song->GetRoot()->FindInSubtree(mEdited) != nullptr) {
        text = mHost.positionText ? mHost.positionText(song, mEdited->position) : std::string();
        if (text.empty()) {
            char beats[32];
            std::snprintf(beats, sizeof(beats), "%d", mEdited->position / 256 + 1);
            text = beats;
        }
    } else {
        mEdited = nullptr;
    }
    if (song != nullptr)
        mHost.unlockSong(song);
    return text;
}

UIView* ChordPalette::MasterTrackLine(const std::string& position) {
    if (position.empty())
        return new UITextView(kNoSectionText, nullptr, 0xF30000, false);
    auto* row = new UIView(UIView::kKindRow, "mastertrackline", 0.0f, 0.5f);
    row->SetSpacing(6);
    const std::string at = "Chord At " + position;
    row->AddChild(new UITextView(at.c_str(), nullptr, 0xF30000, false));
    // The main window moves the master track's selection; the selector follows it as it follows a click.
    for (const auto& [label, code] :
         {std::pair{"\u25C2 Previous", kPreviousChord}, std::pair{"Next \u25B8", kNextChord}}) {
        const uint32 command = code;
        auto* button = StripButton(command == kNextChord ? "nextchord" : "previouschord", label,
                                   command == kNextChord ? "Select the next chord on the master track."
                                                         : "Select the previous chord on the master track.",
                                   [this, command](UIControl*) {
                                       if (mHost.masterTrackCommand)
                                           mHost.masterTrackCommand(command);
                                   });
        row->AddChild(button);
    }
    return row;
}

void ChordPalette::BuildStrip() {
    // The song is read before the selector's views are locked: the edit frame takes the song lock only
    // after a view lock of the main window, never inside the selector's.
    const std::string position = mode == kForMasterTrack ? EditedSectionPosition() : std::string();
    if (stripArea == nullptr || mWindow == nullptr || !mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    previewButton = nullptr;
    loopButton = nullptr;
    mStripBuilds.fetch_add(1);
    // A rebuild posted by a strip button's own click can run while that press is still inside the button:
    // the old views leave the tree now and are freed once the presses are done.
    while (stripArea->CountChildren() > 0) {
        UIView* child = stripArea->ChildAt(stripArea->CountChildren() - 1);
        CloseInsertHints(child);
        Retire(stripArea, child);
    }
    settings.UnregisterGroup(FourCC("Prog"));
    stripGroup.Reset(&settings, &chord, &scale);
    // Leaving preview mode gives the chord buttons back the preview flags it replaced.
    if (mode != kForPreview && savedPreviewFlags != 0) {
        settings.previewFlags = savedPreviewFlags;
        savedPreviewFlags = 0;
    }
    if (mode == kForMasterTrack)
        Adopt(stripArea, MasterTrackLine(position));
    if (mode == kForProgression) {
        settings.RegisterGroup(FourCC("Prog"), &stripGroup.buttons);
        auto* row = new UIView(UIView::kKindRow, "striprow", 0.0f, 0.0f);
        row->SetSpacing(2);
        UIWindow* window = mWindow;
        // The strip's buttons hold copies: the progression takes their new lengths on the looper.
        stripGroup.onLengthsChanged = [window] { window->PostWhat(kStripLengths); };
        // Called from the chord's menu under the view lock: the selection is read now, before the
        // looper rebuilds the strip without those chords.
        ChordButtonGroup* strip = &stripGroup;
        stripGroup.onDelete = [window, strip](int32 index) {
            CxMessage removal(kStripDelete);
            if (index >= 0) {
                removal.AddInt32("index", index);
            } else {
                for (size_t i = 0; i < strip->buttons.size(); ++i)
                    if (strip->buttons[i]->IsSelected() != 0)
                        removal.AddInt32("index", int32(i));
            }
            window->PostMessage(&removal);
        };
        const int32 count = progression.CountChords();
        const bool armed = mInsertArmed;
        const int32 armedAt = mInsertIndex;
        // A click inserts the current chord there; a secondary click makes the place the permanent
        // insertion point (or ends it).
        auto insertButton = [window, armed, armedAt](int32 index, uint32 insertStyle) {
            auto* insert = new UIChordInsertButton(insertStyle);
            insert->onClick = [window, index](UIChordInsertButton*) {
                CxMessage now(kInsertNow);
                now.AddInt32("index", index);
                window->PostMessage(&now);
            };
            insert->onPermanent = [window, index](UIChordInsertButton* on) {
                CxMessage arm(on != nullptr ? kInsert : kInsertOff);
                arm.AddInt32("index", index);
                window->PostMessage(&arm);
            };
            insert->SetPermanent(armed && armedAt == index);
            return insert;
        };
        for (int32 i = 0; i < count; ++i) {
            row->AddChild(insertButton(i, 0));
            Chord* stored = progression.ChordAt(i);
            auto* button = new UIChordButton(stored, kStripChordStyle);
            button->SetName("stripchord");
            button->SetGroup(&stripGroup);
            stripGroup.buttons.push_back(button);
            button->SetClickCallback([window, i](UIChordButton* clicked) {
                CxMessage pick(kStripPick);
                pick.AddInt32("index", i);
                pick.AddInt32("selected", clicked->IsSelected());
                window->PostMessage(&pick);
            });
            button->SetNameEnteredCallback([window, i](UIChordButton* named) {
                CxMessage rename(kStripName);
                rename.AddInt32("index", i);
                AddChord(rename, "chord", named->GetChord());
                window->PostMessage(&rename);
            });
            button->SetSelected(i == mStripAnchor ? 1 : 0);
            row->AddChild(button);
        }
        // Alone in an empty progression, the insert button stands out and says what it does.
        constexpr uint32 kLoneInsertStyle = UIChordInsertButton::kStartsHighlighted |
                                            UIChordInsertButton::kKeepsHighlight |
                                            UIChordInsertButton::kHintOnceRight;
        row->AddChild(insertButton(count, count == 0 ? kLoneInsertStyle : 0));
        if (count == 0)
            window->PostWhat(kInsertHint);
        Adopt(stripArea, row);
        const std::string names =
            count == 0 ? std::string(kEmptyNames) : progression.FormatChordLabels().Text();
        Adopt(stripArea, new UITextView(names.c_str(), nullptr, 0xF30000, false));
        // The notation follows the progression's first chord; an empty one is written in degrees.
        namingScheme = count == 0 || progression.ChordAt(0)->degree != 0 ? 1 : 0;
        Adopt(stripArea, BuildStripButtons());
    }
    if (mode == kForPreview) {
        auto* source = new UIUniversalController(UIUniversalController::kKindOneValue, 6);
        source->SetName("previewsource");
        source->AddChoice("Preview Phrase Editor", kPreviewPhraseEditor)
            ->AddChoice("Preview Phrase Browser", kPreviewBrowserPhrase)
            ->AddChoice("Preview Selected Phrase", kPreviewSelectedPhrase);
        source->SetValue(previewKind.load());
        UIWindow* window = mWindow;
        source->changeFunction = [window](UIUniversalController* changed, int32) {
            CxMessage choice(kPreviewSource);
            choice.AddInt32("value", changed->GetValue());
            window->PostMessage(&choice);
        };
        Adopt(stripArea, source);
        ApplyPreviewKind();
    }
    mWindow->RootView()->RequestRelayout(0, CxPoint(0, 0));
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

void ChordPalette::ApplyPreviewKind() {
    uint32 what = 0;
    switch (previewKind.load()) {
    case kPreviewPhraseEditor:
        what = 0x10;
        break;
    case kPreviewSelectedPhrase:
        what = 0x20;
        break;
    case kPreviewBrowserPhrase:
        what = 0x40;
        break;
    default:
        return;
    }
    settings.previewFlags = (settings.previewFlags & ~ChordButtonSettings::kPreviewWhatMask) | what;
}

void ChordPalette::OpenForPreview(int32 target) {
    // Posted: the caller may hold its own window's view lock, and the selector's lock is taken on its
    // looper only, never inside another window's.
    if (mWindow == nullptr)
        return;
    CxMessage request(kOpenForPreview);
    request.AddInt32("target", target);
    mWindow->PostMessage(&request);
}

void ChordPalette::OnOpenForPreview(int32 target) {
    if (target == kPreviewPhraseEditor || target == kPreviewSelectedPhrase || target == kPreviewBrowserPhrase)
        previewKind.store(target);
    SetMode(kForPreview);
    if (mWindow->IsHidden()) {
        Relayout();
        mWindow->Show();
    }
}

Chord ChordPalette::ChordForStrip() const {
    // The strip writes its chords in its naming scheme: scale degrees or letter names.
    Chord placed = chord;
    if (namingScheme != 0 && placed.degree == 0)
        placed.ToScaleDegrees(&scale, false);
    else if (namingScheme == 0 && placed.degree != 0)
        placed.FromScaleDegrees(&scale, false);
    return placed;
}

void ChordPalette::InsertChord(const Chord& placed, int32 at) {
    const int32 count = progression.CountChords();
    ChordProgression rebuilt;
    rebuilt.SetName(progression.GetName());
    for (int32 i = 0; i <= count; ++i) {
        if (i == at)
            rebuilt.AddChord(placed);
        if (i < count)
            rebuilt.AddChord(*progression.ChordAt(i));
    }
    progression.Assign(&rebuilt, false);
}

void ChordPalette::InsertIntoProgression(int32 index) {
    Chord placed = ChordForStrip();
    const int32 count = progression.CountChords();
    const int32 at = std::clamp(index, 0, count);
    // The chord before the place gives the length, or the first chord when inserting at the front.
    if (count > 0)
        placed.length = progression.ChordAt(at > 0 ? at - 1 : 0)->length;
    InsertChord(placed, at);
    // A selected strip chord makes the new one the selected one; the permanent point moves on with it.
    if (mStripAnchor >= 0)
        mStripAnchor = at;
    if (mInsertArmed && mInsertIndex >= at)
        ++mInsertIndex;
    BuildStrip();
}

void ChordPalette::DeleteFromStrip(std::vector<int32> indices) {
    const int32 count = progression.CountChords();
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::erase_if(indices, [count](int32 index) { return index < 0 || index >= count; });
    if (indices.empty())
        return;
    ChordProgression kept;
    kept.SetName(progression.GetName());
    for (int32 i = 0; i < count; ++i)
        if (!std::binary_search(indices.begin(), indices.end(), i))
            kept.AddChord(*progression.ChordAt(i));
    // The anchor goes with its chord, or moves down past the chords removed before it; so does the
    // permanent insertion point.
    const auto removedBefore = [&indices](int32 at) {
        return int32(std::lower_bound(indices.begin(), indices.end(), at) - indices.begin());
    };
    if (mStripAnchor >= 0)
        mStripAnchor = std::binary_search(indices.begin(), indices.end(), mStripAnchor)
                           ? -1
                           : mStripAnchor - removedBefore(mStripAnchor);
    if (mInsertArmed)
        mInsertIndex -= removedBefore(mInsertIndex);
    progression.Assign(&kept, false);
    BuildStrip();
}

void ChordPalette::ApplyToProgression() {
    Chord placed = ChordForStrip();
    if (mStripAnchor >= 0 && mStripAnchor < progression.CountChords()) {
        Chord* slot = progression.ChordAt(mStripAnchor);
        placed.length = slot->length;
        *slot = placed;
    } else if (mInsertArmed) {
        const int32 count = progression.CountChords();
        InsertChord(placed, mInsertIndex < 0 || mInsertIndex > count ? count : mInsertIndex);
        ++mInsertIndex;
    } else {
        return;
    }
    BuildStrip();
}

UIView* ChordPalette::BuildStripButtons() {
    UIWindow* window = mWindow;
    auto* buttons = new UIView(UIView::kKindRow, "stripbuttons", 1.0f, 0.0f);
    buttons->SetSpacing(4);
    // "Preview" shows whether the progression sounds; "LOOP" is for the next preview and waits while one
    // plays.
    const bool playing = ProgressionPreviewPlaying();
    previewButton =
        StripButton("preview", "Preview",
                    "Preview the progression using the chord preview settings, using the composition "
                    "tempo.\nThe active scale is used for previewing for universal notation.",
                    [window](UIControl*) { window->PostWhat(kStripPreview); });
    previewButton->SetStyle(UIControl::kToggle);
    previewButton->SetValue(playing ? 1 : 0);
    buttons->AddChild(previewButton);
    loopButton = StripButton("loop", "LOOP", "Enable/disable loop playback mode", [window](UIControl* loop) {
        CxMessage change(kStripLoop);
        change.AddInt32("value", loop->Value());
        window->PostMessage(&change);
    });
    loopButton->SetStyle(UIControl::kToggle);
    loopButton->SetValue(loopProgression != 0 ? 1 : 0);
    loopButton->SetEnabled(!playing);
    buttons->AddChild(loopButton);
    // A primary click opens the options first; any other generates with the stored ones.
    buttons->AddChild(StripButton("generate", "Generate...",
                                  "Generate new chord progression.\nRight-click/Secondary-click to prevent "
                                  "opening the options dialog.",
                                  [this](UIControl* generate) { OnGenerateButton(generate); }));
    const bool ask = doNotAskReset == 0;
    buttons->AddChild(
        StripButton("reset", "Reset", "Clear the current progression.", [window, ask](UIControl* reset) {
            if (!ask) {
                window->PostWhat(kStripReset);
                return;
            }
            auto* column = new UIView(UIView::kKindColumn, nullptr, 1.0f, 0.0f);
            column->AddChild(new UITextView("The chords will be deleted!", nullptr, 0xF30000, false));
            column->AddChild(Gap(1, 2));
            auto* dontAsk = new UIControl("Do not ask this in the future", [window](UIControl* box) {
                CxMessage change(kStripResetAsk);
                change.AddInt32("value", box->Value());
                window->PostMessage(&change);
            });
            dontAsk->SetName("dontask");
            dontAsk->SetStyle(UIControl::kToggle);
            dontAsk->SetFaceStyle(UIControl::kFaceCaptionedCheckBox);
            column->AddChild(dontAsk);
            window->OpenPopupWithCancel(PopupAnchor(reset), 1, column, "Are you sure?",
                                        UIWindow::kPopupOk | UIWindow::kPopupCancel, kResetAccent,
                                        [window](UIControl*) { window->PostWhat(kStripReset); });
        }));
    const CxString name = progression.GetName() != nullptr && progression.GetName()[0] != '\0'
                              ? CxString(progression.GetName())
                              : CxString(kChordListName);
    buttons->AddChild(StripButton(
        "save", "Save...", "Save the progression in the progression browser.",
        [this, window, name](UIControl* save) {
            int32 labelWidth = 0, height = 0;
            CxFontEngine::Instance()->StringWidth("Group:", &labelWidth, &height, nullptr);
            auto* column = new UIView(UIView::kKindColumn, nullptr, 1.0f, 0.0f);
            auto* groupField = new UITextControlWin32(CxRect(0, 0, 200, 0), "grp",
                                                      "Group:", float(labelWidth + 10), 227, nullptr);
            // Read at the press: the master track's save pop-up may have changed the group since.
            groupField->SetTextString(ProgressionGroup());
            auto* nameField = new UITextControlWin32(CxRect(0, 0, 200, 0), "labl",
                                                     "Name:", float(labelWidth + 10), 1763, nullptr);
            nameField->SetTextString(name);
            column->AddChild(groupField);
            column->AddChild(nameField);
            window->OpenPopupWithCancel(PopupAnchor(save), 1, column, "Save Chord Progression",
                                        UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
                                        [window, groupField, nameField](UIControl*) {
                                            CxMessage store(kStripSave);
                                            store.AddString("group", groupField->TextString().Text());
                                            store.AddString("name", nameField->TextString().Text());
                                            window->PostMessage(&store);
                                        });
        }));
    auto* drag =
        StripButton("drag", "Drag!",
                    "Drag the current progression and drop it on the master track or timeline selection.",
                    [this, window](UIControl*) { DragProgression(window); });
    drag->SetStyle(UIControl::kPressKeepsValue);
    buttons->AddChild(drag);
    buttons->AddChild(Gap(20, 1));
    auto* naming =
        new UIControl(namingScheme != 0 ? kNamingChoices[1] : kNamingChoices[0], [window](UIControl* field) {
            auto menu = std::make_unique<UIMenu>();
            for (int32 scheme = 0; scheme < 2; ++scheme) {
                auto* item = new UIMenuItem(kNamingChoices[scheme], DataItem(scheme, "scheme"));
                item->SetMarked(std::strcmp(field->Label(), kNamingChoices[scheme]) == 0);
                menu->AddItem(item);
            }
            if (!window->LockViews())
                return;
            const CxRect frame = field->Frame();
            window->UnlockViews();
            UIMenuItem* chosen = menu->Go(window->ConvertToScreen(CxPoint(frame.left, frame.bottom)), window);
            if (chosen == nullptr)
                return;
            CxMessage change(kNamingScheme);
            change.AddInt32("value", chosen->Value().Int32());
            window->PostMessage(&change);
        });
    naming->SetName("naming");
    // The menu opens once the press that asked for it is over, so its release cannot close it.
    naming->SetStyle(UIControl::kActOnRelease);
    naming->SetFaceStyle(UIControl::kFacePopup);
    naming->SetHelpText("Set chord naming scheme (letters or universal notation).\nChord names are converted "
                        "using the active scale.");
    buttons->AddChild(naming);
    return buttons;
}

void ChordPalette::DragProgression(UIWindow* window) {
    // The strip's buttons hold what the strip shows; they are read under the view lock on this thread.
    ChordProgression dragged;
    if (!window->LockViews())
        return;
    for (UIChordButton* button : stripGroup.buttons)
        dragged.AddChord(button->GetChord());
    window->UnlockViews();
    if (dragged.CountChords() == 0) {
        window->ShowWarningNotice(kNothingToDrag);
        return;
    }
    // The drop gets its own copy of the progression: the strip may change it while the drag goes on.
    CxMessage message(kDragProgression);
    AddProgression(message, "chordprogression", dragged);
    CxPoint hot;
    const std::unique_ptr<CxBufferWindow> image = ProgressionDragImage(dragged, &hot);
    window->StartDrag(message, image.get(), hot);
}

void ChordPalette::ResetProgression() {
    ChordProgression empty;
    progression.Assign(&empty, false);
    progression.SetName("");
    mStripAnchor = -1;
    mInsertArmed = false;
    SetMode(kForProgression);
}

void ChordPalette::ConvertChordNaming(int32 scheme) {
    namingScheme = scheme;
    for (int32 i = 0; i < progression.CountChords(); ++i) {
        Chord* converted = progression.ChordAt(i);
        if (scheme == 0 && converted->degree != 0)
            converted->FromScaleDegrees(&scale, false);
        else if (scheme != 0 && converted->degree == 0)
            converted->ToScaleDegrees(&scale, false);
    }
    SetMode(kForProgression);
}

void ChordPalette::SaveProgression(const char* group, const char* name) {
    if (name == nullptr || name[0] == '\0')
        return;
    SetProgressionGroup(group);
    const CxString stored = ProgressionGroup();
    CxString chosen(name);
    if (chosen == kChordListName)
        progression.FormatChordList(chosen);
    progression.SetName(chosen.Text());
    if (gChordProgressionDB == nullptr) {
        if (mHost.alert)
            mHost.alert("The chord progression library is not loaded.");
        return;
    }
    if (gChordProgressionDB->FindProgression(chosen.Text(), stored.Text(), nullptr) == 0 &&
        UIWindow::AskOkCancel(mWindow, kProgressionExists,
                              "A chord progression already exists with that name. Overwrite?"))
        return;
    gChordProgressionDB->StoreProgression(ChordProgression::CopyFrom(&progression), stored.Text());
    gChordProgressionDB->NotifyListeners(0);
    // The progression browser selects the new record and scrolls it into view.
    if (Context* browser = Context::Find(kProgressionBrowser)) {
        CxMessage reveal(kSelectStoredRecord);
        reveal.AddString("name", chosen.Text());
        reveal.AddString("group", stored.Text());
        browser->PostMessage(&reveal, true, 0);
    }
    BuildStrip();
}
