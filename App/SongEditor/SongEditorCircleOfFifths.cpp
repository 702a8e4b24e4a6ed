// The master track's circle-of-fifths pop-up: the section's key as a circle of fifths with its chord
// marked, the root, mode, naming and ring controls beside it, and an options menu. A chord clicked in the
// circle becomes the section's chord; the click mode and Ctrl or Alt decide whether a scale is set too.
#include "App/MusicControls/UICircleOfFifth.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace {

constexpr uint32 kCircleLayerFlags = 0x594;
constexpr int32 kNameOptions = 15;

// Each measure goes in twice, as lower and upper limit, so the layout can neither stretch nor
// squeeze the gap: FixedGap(1, 10) stays 1 wide and 10 high.
UIView* FixedGap(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

// Builds a one-value control with its start value. The change function is left for the caller to
// assign afterwards, so setting the value here cannot run it. With an empty choice list the caller
// adds the entries and sets the value again, as the root control does.
UIUniversalController* Choice(const char* label, uint32 flags, const char* help,
                              std::initializer_list<std::pair<const char*, int32>> choices, int32 value) {
    auto* control = new UIUniversalController(UIUniversalController::kKindOneValue, flags);
    control->SetLabel(label);
    control->SetHelpText(help);
    for (const auto& [text, choiceValue] : choices)
        control->AddChoice(text, choiceValue);
    control->SetValue(value);
    return control;
}

} // namespace

// Writes the scale to at most one fragment, and returns true if it did. Both callers hold the song
// edit lock around this call, which the function does not take itself. False means that the scales
// are as they were: the section is gone, no target was chosen, or there is no scale to replace.
bool SongEditor::ApplyCircleScale(SongFragment* section, const Scale& scale, uint32 modifiers) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || !SectionStillShown(section))
        return false;
    bool original = false, own = false;
    // Click modes 1 and 2 settle the target by themselves and ignore the keys: with mode 1, an
    // Alt-click still replaces the original scale. In any other mode the keys decide: with mode 0,
    // Alt picks the section's own scale and a plain click picks nothing.
    switch (context->options[SongEditorContext::kCircleClickMode]) {
    case 1:
        original = true;
        break;
    case 2:
        own = true;
        break;
    default:
        // Ctrl+Alt counts as Ctrl.
        original = (modifiers & kModifierControl) != 0;
        own = !original && (modifiers & kModifierAlt) != 0;
        break;
    }
    // The scale goes into the section itself, so the fragment it took its scale from so far keeps
    // its own.
    if (own) {
        section->scale = scale;
        return true;
    }
    if (!original)
        return false;
    // GetScale reports through its argument which fragment supplies the scale in force. Writing
    // there, not into the section, changes the scale at its origin, so the effect can reach beyond
    // the clicked section.
    SongFragment* source = nullptr;
    section->GetScale(&source);
    // Without a scale set anywhere above the section there is no original scale to replace.
    if (source == nullptr)
        return false;
    source->scale = scale;
    return true;
}

// The song is changed inside the inner block, under the edit hold; preview, refresh, event and
// recorded step follow once the hold has ended. If the hold fails or the section is gone, the
// function returns before any of them, so a stale click leaves no sound and no step.
void SongEditor::CircleChordClicked(SongFragment* section, const Chord& chord, const Scale& scale,
                                    uint32 modifiers, uint32 buttons) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr)
        return;
    Chord heard;
    const Scale* heardScale = nullptr;
    {
        // The section is tested after the hold is taken: it could be removed while this thread
        // waits for the lock, and the pointer from the callback would then be stale.
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !SectionStillShown(section))
            return;
        section->chord.ChangeChord(chord, true);
        // The chord is read back from the section instead of reusing the argument, so the preview
        // plays what ChangeChord left there. It is a copy, so it can be used after the hold ends.
        heard = section->chord;
        heardScale = section->GetScale();
        ApplyCircleScale(section, scale, modifiers);
        // The whole song is invalidated, not just the section's span, because the scale may have
        // been written to a fragment that covers more than this section.
        song->InvalidateRange(0, kWholeSong, true);
        // The builder below the circle shows the new chord's intervals.
        if (circleBuilderRow != nullptr)
            BuildChordBuilder(section, circleBuilderRow, true);
    }
    // A primary click sounds the chord with the scale in force; any other silences the preview.
    const ChordButtonServices& services = ChordButtonServices::Get();
    // The test is for exactly 1, so a combined value such as 3 takes the stop branch. Either
    // service may be unset, hence the checks before the calls.
    if (buttons == 1) {
        if (services.clickPreview)
            services.clickPreview(heard, heardScale);
    } else if (services.stopPreview) {
        services.stopPreview();
    }
    Refresh();
    context->PostEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    // Naming caches the name in the chord: a copy is named, since the window thread paints the section's.
    Chord named(section->chord);
    // NameText can return null, which the next line turns into an empty name. The text is copied
    // into a string while the named chord still exists.
    const char* name = named.NameText(kNameOptions, section->GetScale());
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    context->RecordStep(step.c_str());
}

// Follows the same order as a chord click, but leaves the chord alone: no preview is played and
// the chord builder is not rebuilt. The step text is put together under the hold and recorded
// after it.
void SongEditor::CircleModeClicked(SongFragment* section, int32 mode, int16 root, uint32 modifiers) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr)
        return;
    std::string step;
    {
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !SectionStillShown(section))
            return;
        // The scale is made from the mode's index and then moved to the root: mode 1 with root 2
        // gives the second listed mode on the note with index 2.
        Scale moded(mode);
        moded.SetBase(root);
        ApplyCircleScale(section, moded, modifiers);
        song->InvalidateRange(0, kWholeSong, true);
        // Naming the scale fills its name buffer, which painting reads.
        step = std::string("Scale changed to '") + section->scale.ReadableName() + "'";
    }
    Refresh();
    context->PostEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    context->RecordStep(step.c_str());
}

// Builds the whole panel first, then closes the earlier chord pop-ups and opens the new layer. The
// editor's pointers to the pop-up are set at the end, once opening has succeeded. The handlers
// keep the bare section pointer, which is why the click functions test again that the section is
// still shown.
void SongEditor::OpenCircleOfFifths(SongFragment* section, CxRect rect) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    // The pop-up's layer is the window thread's to paint: it changes under the view lock, from a press as
    // from the looper.
    UIViewLock lock(window);
    if (!lock.Held())
        return;
    if (context == nullptr || window == nullptr || !SectionStillShown(section))
        return;
    // Both are copied, so the circle, the root control and the mode buttons start from the same
    // values and do not hold pointers into the song.
    const Scale inForce = *section->GetScale();
    const Chord current = *section->GetChord();
    UICalloutView* panel = PopupFrame::Make(UICalloutView::kSideTop);
    panel->SetName("circlepopup");
    panel->SetInsets(8, 6, 8, 8);

    auto* circle = new UICircleOfFifth();
    circle->SetUp(inForce, current, context->options[SongEditorContext::kCircleColorScheme],
                  context->options[SongEditorContext::kCircleUseFlats] != 0,
                  context->options[SongEditorContext::kCircleShowParallelMinor] != 0,
                  context->options[SongEditorContext::kCircleShowMajorMinorRings] != 0);
    // The circle's callbacks run on the window's mouse worker, as every other pop-up button here does.
    circle->SetClickCallback(
        [this, section](UICircleOfFifth*, const Chord& chord, const Scale& scale, uint32 modifiers,
                        uint32 buttons) { CircleChordClicked(section, chord, scale, modifiers, buttons); });
    // A short click lets its chord sound on; a press held longer ends it on release.
    circle->SetMouseUpCallback([](UICircleOfFifth*) {
        if (ChordButtonServices::Get().releasePreview)
            ChordButtonServices::Get().releasePreview();
    });

    // Item positions matter, since the handlers find their neighbours by index: the four schemes
    // are 0 to 3, a separator is 4, the click modes are 5 to 7, and another separator and the
    // builder item follow. Adding a scheme or moving a group means changing the loops in the
    // handlers too.
    auto* menu = new UIMenu();
    for (const UICircleOfFifth::SchemeItem& item : UICircleOfFifth::kSchemeItems) {
        const int32 scheme = item.scheme;
        menu->AddItem((new UIMenuItem(item.label, [context, circle, menu, scheme](UIMenuItem*) {
                          context->options[SongEditorContext::kCircleColorScheme] = scheme;
                          context->StoreMembers(context);
                          // Marks are worked out by comparing scheme values, not positions, so the
                          // table need not list the schemes in numeric order.
                          for (int32 i = 0; i < 4; ++i)
                              menu->ItemAt(i)->SetMarked(UICircleOfFifth::kSchemeItems[i].scheme == scheme);
                          circle->SetColorScheme(scheme);
                      }))->SetMarked(context->options[SongEditorContext::kCircleColorScheme] == scheme));
    }
    menu->AddSeparator();
    // The index of a label is the value stored in the option and switched on in ApplyCircleScale:
    // 1 replaces the original scale, 2 sets the section's own. Reordering the labels would change
    // what stored settings mean.
    static constexpr const char* kClickModes[3] = {
        "When clicking on a mode or chord: do not replace scale in composition",
        "When clicking on a mode or chord: set scale used in composition (Ctrl-click)",
        "When clicking on a mode or chord: set scale for chord duration in composition (Alt-click)"};
    for (int32 clickMode = 0; clickMode < 3; ++clickMode) {
        menu->AddItem((new UIMenuItem(kClickModes[clickMode], [context, menu, clickMode](UIMenuItem*) {
                          context->options[SongEditorContext::kCircleClickMode] = clickMode;
                          context->StoreMembers(context);
                          // The 5 skips the four schemes and the separator: choosing click mode 2
                          // marks item 7 and clears items 5 and 6.
                          for (int32 i = 0; i < 3; ++i)
                              menu->ItemAt(5 + i)->SetMarked(i == clickMode);
                      }))->SetMarked(context->options[SongEditorContext::kCircleClickMode] == clickMode));
    }
    menu->AddSeparator();
    // The chord builder below the circle: shown or hidden at once, the pop-up fitted to it.
    auto* showBuilder = new UIMenuItem("Show Chord Builder", [this, context](UIMenuItem* item) {
        // A reference into the options array, so the toggle changes the stored option directly.
        // Any non-zero value counts as shown and turns to 0.
        int32& shown = context->options[SongEditorContext::kShowChordBuilderInCircle];
        shown = shown != 0 ? 0 : 1;
        context->StoreMembers(context);
        item->SetMarked(shown != 0);
        ShowCircleBuilder(shown != 0);
    });
    showBuilder->SetMarked(context->options[SongEditorContext::kShowChordBuilderInCircle] != 0);
    menu->AddItem(showBuilder);
    auto* options = new UIPopupField(menu, 0, nullptr);
    options->SetName("circleoptions");
    options->SetLabel("...");
    options->SetHelpText("Configure circle of fifths options");
    options->SetSizeLimits(-1, -1, -1, -1, UIView::kWeightFixed, 0.5f);

    auto* header = new UIView(UIView::kKindRow, nullptr, 0.0f, 0.0f);
    // The view in the middle may grow from 1 to 6000 in width, so it takes up the spare room and
    // pushes the options button to the far end of the header.
    header->AddChildren(PopupFrame::Text("Circle Of Fifths", true),
                        new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 6000, 1, 1, 1.0f, 0), options);

    auto* controls = new UIView(UIView::kKindColumn, "circlecontrols", 0.0f, 0.0f);
    controls->SetSpacing(2);
    auto* root = Choice("Root:", UIUniversalController::kPopup, "Scale root note", {}, 0);
    const Scale::NameList& roots = Scale::SharpFlatNoteNames();
    // The note's index serves as the choice value, so the scale's base selects its entry directly
    // and the chosen value can go to the circle without conversion.
    for (int32 i = 0; i < roots.CountItems(); ++i)
        root->AddChoice(roots.ItemAt(i), i);
    root->SetValue(inForce.Base());
    // Choosing a root changes the circle alone. The song follows only when a chord or mode is
    // clicked afterwards.
    root->changeFunction = [circle](UIUniversalController* changed, int32) {
        circle->SetRoot(int16(changed->GetValue()));
    };
    controls->AddChildren(root, FixedGap(1, 10), PopupFrame::Text("Modes:", false));
    // A scale that is no church mode lights none of them.
    const int32 modeIndex = inForce.ModeIndex();
    const Scale::NameList& modes = Scale::ModeNamesWithAliases();
    // Capped at seven even if the name list is longer, to match the tags 1 to 7 that the click
    // handler looks for. The index is also the mode number given to the circle and to the new
    // scale.
    for (int32 m = 0; m < modes.CountItems() && m < 7; ++m) {
        auto* button = new UIControl(modes.ItemAt(m), [this, section, circle, controls, m](UIControl*) {
            circle->SetMode(m);
            // The column also holds texts, gaps and other controls, so the mode buttons are picked
            // out by type and tag. For m = 3 the button tagged 4 is set to 1 and the other modes
            // to 0.
            for (int32 i = 0; i < controls->CountChildren(); ++i)
                if (auto* other = dynamic_cast<UIControl*>(controls->ChildAt(i));
                    other != nullptr && other->Tag >= 1 && other->Tag <= 7)
                    other->SetValue(int32(other->Tag) == m + 1 ? 1 : 0);
            // The root comes from the circle, not from the scale copied at opening, so a root
            // chosen since then counts. The modifier keys are read here because the button's
            // callback does not pass them.
            CircleModeClicked(section, m, circle->Root(), GetModifierKeys());
        });
        button->SetName("circlemode");
        button->Tag = uint32(m + 1);
        button->SetStyle(UIControl::kToggle | UIControl::kRadio);
        button->SetValue(m == modeIndex ? 1 : 0);
        controls->AddChild(button);
    }
    auto* flats = Choice("Flats/Sharps:", UIUniversalController::kPopup | UIUniversalController::kRowOneLine,
                         "Use sharps or flats in the diagram", {{"\xE2\x99\xAD", 1}, {"\xE2\x99\xAF", 0}},
                         context->options[SongEditorContext::kCircleUseFlats] != 0 ? 1 : 0);
    flats->changeFunction = [context, circle](UIUniversalController* changed, int32) {
        context->options[SongEditorContext::kCircleUseFlats] = changed->GetValue() >= 1 ? 1 : 0;
        context->StoreMembers(context);
        circle->SetUseFlats(context->options[SongEditorContext::kCircleUseFlats] != 0);
    };
    controls->AddChildren(FixedGap(1, 10), flats);
    // The two ring layouts: the same kind of control, each with its option and the circle's setter.
    const struct {
        const char* label;
        const char* help;
        int32* option;
        void (UICircleOfFifth::*apply)(bool);
    } ringChoices[] = {{UICircleOfFifth::kParallelMinorLabel, UICircleOfFifth::kParallelMinorHelp,
                        &context->options[SongEditorContext::kCircleShowParallelMinor],
                        &UICircleOfFifth::SetShowParallelMinor},
                       {UICircleOfFifth::kRingsLabel, UICircleOfFifth::kRingsHelp,
                        &context->options[SongEditorContext::kCircleShowMajorMinorRings],
                        &UICircleOfFifth::SetShowMajorMinorRings}};
    for (const auto& ring : ringChoices) {
        auto* choice = Choice(ring.label, UIUniversalController::kCheckBoxCaptioned, ring.help,
                              {{"No", 0}, {"Yes", 1}}, *ring.option != 0 ? 1 : 0);
        // The option pointer and the setter are copied into the handler. The table is local to
        // this function, so a reference to its entry would dangle by the time the control is used.
        choice->changeFunction = [context, circle, option = ring.option,
                                  apply = ring.apply](UIUniversalController* changed, int32) {
            *option = changed->GetValue() != 0 ? 1 : 0;
            context->StoreMembers(context);
            (circle->*apply)(*option != 0);
        };
        controls->AddChild(choice);
    }

    auto* body = new UIView(UIView::kKindRow, nullptr, 0.0f, 0.0f);
    body->SetSpacing(8);
    body->AddChildren(controls, circle);
    // The chord builder refines the section's chord below the circle; hidden, it takes no room.
    auto* builderPanel = new UIView(UIView::kKindColumn, "circlebuilder", 0.0f, 0.0f);
    builderPanel->SetFlags(builderPanel->Flags() | UIView::kFlagHiddenTakesNoRoom);
    auto* builderTitle = new UIView(UIView::kKindRow, nullptr, 0.0f, 0.0f);
    builderTitle->AddChild(PopupFrame::Text("Chord Builder", true));
    auto* builderRow = new UIView(UIView::kKindRow, "circlebuilderrow", 0.0f, 0.0f);
    builderPanel->AddChildren(new UIFrameView(1, 1, 6000), builderTitle, builderRow);
    // Circle and chord builder scroll below the header in a window too low for both.
    auto* scrolled = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
    scrolled->AddChildren(body, builderPanel);
    panel->AddChildren(header, UIScrollView::Fitted("circlescroller", scrolled));
    // Hidden once it is the panel's child: a child takes its parent's visibility as it is added.
    if (context->options[SongEditorContext::kShowChordBuilderInCircle] == 0)
        builderPanel->Hide();
    // Built even while the panel is hidden, so showing it later needs only a change of visibility
    // and a new layout.
    BuildChordBuilder(section, builderRow, true);

    // Earlier pop-ups are closed before the new layer is stored, as chordPopupLayer has room for
    // just one.
    CloseChordPopups();
    UILayer* layer = PopupFrame::Open(window, panel, WindowPointOf(rect.LeftBottom()), kCircleLayerFlags);
    // No layer has taken the panel in this case, so it is deleted here. The editor's circle
    // pointers and entry mode are not set.
    if (layer == nullptr) {
        delete panel;
        return;
    }
    // Each pointer is compared before it is cleared: if this layer closes after a newer one has
    // been stored, the newer one's pointers stay. The two builder pointers go together with
    // circleLayer, since their views belong to that layer's panel.
    layer->closeCallback = [this, context, layer](UILayer*) {
        if (context->chordPopupLayer == layer)
            context->chordPopupLayer = nullptr;
        if (circleLayer == layer) {
            circleLayer = nullptr;
            circleBuilderPanel = circleBuilderRow = nullptr;
        }
    };
    context->chordPopupLayer = layer;
    circleLayer = layer;
    circleBuilderPanel = builderPanel;
    circleBuilderRow = builderRow;
    chordEntryMode = kCircleOfFifths;
    window->InvalidateAll();
}

// Does nothing when no circle is open. The menu item has stored the option by then, so the next
// opening applies it.
void SongEditor::ShowCircleBuilder(bool shown) {
    UIWindow* window = Window();
    const UIViewLock views(window);
    if (!views.Held() || circleLayer == nullptr || circleBuilderPanel == nullptr ||
        !window->HasLayer(circleLayer))
        return;
    if (shown)
        circleBuilderPanel->Show();
    else
        circleBuilderPanel->Hide();
    UIView* panel = circleLayer->view;
    // Showing or hiding the builder alters the space needed by the views around it, so the request
    // climbs from the builder through its parents up to the top. Asking the builder alone would
    // leave the outer views with their old layout.
    for (UIView* each = circleBuilderPanel; each != nullptr; each = each->Parent())
        each->RequestRelayout();
    // Sizes are recalculated before the fitted size is taken, so that the layer is resized to the
    // new content and not to the previous one.
    panel->CalcSizes();
    float width = 0, height = 0;
    PopupFrame::FittedSize(window, panel, &width, &height);
    window->ResizeLayer(circleLayer, width, height);
    window->InvalidateAll();
}
