// The master track's MIDI-keyboard chord pop-up (chord entry mode 3): the held keys on an on-screen
// keyboard, the chord they make in large type, written into the section as keys go down; keys let go
// one by one change the chord only when the rest stay held for a second; all keys let go move on to the
// next section when asked. Clicks on the on-screen keyboard set the chord too, one step each.
#include "App/SongEditor/MidiChordEntry.h"

#include "App/MusicControls/UIKeyboard.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/UserDefinedChords.h"
#include "BaseClasses/Midi/MidiChordInputListener.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

constexpr uint32 kMidiLayerFlags = 0x594 | 16;
constexpr uint32 kLabelColor = 0xF30000;
constexpr uint32 kLinkColor = 0xFF5AA0F0;
constexpr int32 kNameOptions = 15;
constexpr int32 kFirstKey = 36;
constexpr int32 kLastKey = 95;
constexpr int32 kKeySize = 56;
constexpr uint32 kOpenMidiSettings = FourCC("MIDs");

std::atomic<int64> gSessions{0};

// The chord of the held keys as the chord library names it, never added to the library (no library: no
// chord).
Chord ChordOfKeys(const uint8 (&held)[MidiChordInputListener::kNoteCount]) {
    Chord chord;
    if (gChordDB != nullptr) {
        gChordDB->AddUserChord(held, chord, false, false, false);
    } else if (const ChordLibrary* library = ChordLibrary::Current()) {
        UserDefinedChords(*library, UserDefinedChords::kDefaultNamingMode, nullptr)
            .AddUserChord(held, chord, false, false, false);
    }
    return chord;
}

std::string LabelOf(const Chord& chord, const Scale* scale, int32 notation) {
    Chord copy = chord;
    const char* text = copy.FormatLabel(notation < 0 ? 0 : notation, scale, true, false, nullptr, true, false,
                                        nullptr, 1.0f);
    return text != nullptr && text[0] != 0 ? text : "-";
}

int64 SessionOf(const CxMessage& message) {
    int64 session = 0;
    return message.FindInt64("session", &session) == kCxOk ? session : -1;
}

} // namespace

// ---- MidiChordTimer ----

MidiChordTimer::MidiChordTimer(CxClock* clock) : mClock(clock) {
    // A manual clock's change wakes the thread at once: its time moves only through changes.
    mHook = CxClock::AddChangeHook([this] {
        std::lock_guard guard(mMutex);
        ++mChanges;
        mWake.notify_all();
    });
    mThread = std::thread([this] { Run(); });
}

MidiChordTimer::~MidiChordTimer() {
    {
        std::lock_guard guard(mMutex);
        mRunning = false;
        mAction = nullptr;
        mWake.notify_all();
    }
    if (mThread.joinable())
        mThread.join();
    CxClock::RemoveChangeHook(mHook);
}

CxClock& MidiChordTimer::Clock() const {
    return mClock != nullptr ? *mClock : CxClock::Current();
}

void MidiChordTimer::Arm(int64 deadline, Action action) {
    std::lock_guard guard(mMutex);
    mDeadline = deadline;
    mAction = std::move(action);
    mWake.notify_all();
}

void MidiChordTimer::Cancel() {
    std::lock_guard guard(mMutex);
    mDeadline = 0;
    mAction = nullptr;
}

int64 MidiChordTimer::Deadline() {
    std::lock_guard guard(mMutex);
    return mDeadline;
}

int32 MidiChordTimer::RunCount() {
    std::lock_guard guard(mMutex);
    return mRuns;
}

void MidiChordTimer::Run() {
    std::unique_lock lock(mMutex);
    while (mRunning) {
        CxClock& clock = Clock();
        const int64 now = clock.SystemTime();
        if (mAction && mDeadline != 0 && now >= mDeadline) {
            Action action = std::move(mAction);
            mAction = nullptr;
            mDeadline = 0;
            lock.unlock();
            action();
            lock.lock();
            ++mRuns;
            continue;
        }
        const uint64 seen = mChanges;
        const int64 wait = clock.RealWaitUntil(now + kPollMicroseconds);
        auto woken = [&] { return !mRunning || mChanges != seen; };
        if (wait < 0)
            mWake.wait(lock, woken);
        else if (wait > 0)
            mWake.wait_for(lock, std::chrono::microseconds(wait), woken);
    }
}

// ---- The pop-up ----

void SongEditor::OpenMidiChordEntry(SongFragment* section, CxRect rect) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    // The pop-up's layer is the window thread's to paint: it changes under the view lock, from a press as
    // from the looper.
    UIViewLock lock(window);
    if (!lock.Held())
        return;
    if (context == nullptr || window == nullptr || !SectionStillShown(section))
        return;
    CloseChordPopups();
    const SongEditorSettings& settings = SongEditorSettings::Get();
    auto entry = std::make_unique<MidiChordEntry>();
    entry->session = ++gSessions;
    entry->section = section;
    const Scale* scale = section->GetScale();

    UICalloutView* panel = PopupFrame::Make(UICalloutView::kSideTop);
    panel->SetName("midichordpopup");
    panel->SetInsets(10, 14, 10, 10);
    panel->SetSpacing(4);
    if (!settings.runsHosted) {
        auto* hint = new UIView(UIView::kKindRow, "midichordhint", 0.0f, 0.0f);
        hint->AddChild(new UITextView(MidiChordEntry::kTitle, nullptr, kLabelColor, false));
        if (!settings.midiInputChosen || !settings.midiInputChosen()) {
            auto* link = new UILinkView(MidiChordEntry::kSetDeviceLink, nullptr, nullptr, kLinkColor);
            link->SetName("midiinputlink");
            link->SetCallback([context](UILinkView*) { context->PostTopBarRequest(kOpenMidiSettings); });
            hint->AddChild(link);
        }
        panel->AddChild(hint);
    }

    const Chord* inForce = section->GetChord();
    Chord current = inForce != nullptr ? *inForce : Chord();
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* chordFont = nullptr;
    if (engine != nullptr) {
        float unused = 0, height = 0;
        CxTextLayout plain("C", nullptr, 0xFF000000);
        TextMeasure::Measure(plain, &unused, &height);
        chordFont = engine->GetFont(engine->ChordFontFamily(), 0, std::max(2.0f, 2.0f * height), 0);
    }
    auto* label = new UITextView(LabelOf(current, scale, section->GetChordNotation()).c_str(), chordFont,
                                 kLabelColor, false);
    label->SetName("midichordlabel");
    label->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
    entry->midiChordLabel = label;
    panel->AddChild(label);

    auto* keyboard = new UIKeyboard(kFirstKey, kLastKey, kKeySize, true, nullptr);
    keyboard->SetName("midichordkeyboard");
    keyboard->labelMode = UIKeyboard::kLabelOctaves;
    current.Render(scale);
    keyboard->SetKeysFromChord(current);
    keyboard->onToggle = [this](UIKeyboard*) { ApplyKeyboardChord(); };
    entry->midiChordKeyboard = keyboard;
    panel->AddChild(keyboard);

    auto* jump = new UICheckBox(MidiChordEntry::kJumpLabel, uint32(0), nullptr, false);
    jump->SetName("midichordjump");
    jump->SetHelpText(MidiChordEntry::kJumpHelp);
    jump->SetValue(context->options[SongEditorContext::kJumpToNextChord] != 0 ? 1 : 0);
    jump->SetCallback([context](UIControl* box) {
        context->options[SongEditorContext::kJumpToNextChord] = box->Value() != 0 ? 1 : 0;
        context->StoreMembers(context);
    });
    panel->AddChild(jump);

    auto* scales = new UIView(UIView::kKindColumn, "possiblescalespanel", 0.0f, 0.0f);
    scales->SetInsets(16, 0, 0, 0);
    const bool expanded = context->options[SongEditorContext::kShowPossibleScales] != 0;
    auto* expander = new UIView(UIView::kKindRow, "possiblescalesrow", 0.0f, 0.0f);
    auto* toggle =
        new UIDisclosureToggle(scales, expanded, &context->options[SongEditorContext::kShowPossibleScales]);
    toggle->SetName("possiblescalestoggle");
    toggle->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
    auto* scalesLabel = new UITextView("Possible Scales:", nullptr, kLabelColor, false);
    expander->AddChildren(toggle, scalesLabel);
    panel->AddChildren(expander, scales);
    if (!expanded)
        scales->Hide();
    possibleScalesPanel = scales;
    possibleScalesLabel = scalesLabel;
    ShowPossibleScales(section);

    UILayer* layer = PopupFrame::Open(window, panel, WindowPointOf(rect.LeftBottom()), kMidiLayerFlags);
    if (layer == nullptr) {
        possibleScalesPanel = nullptr;
        possibleScalesLabel = nullptr;
        delete panel;
        return;
    }
    entry->layer = layer;
    context->chordPopupLayer = layer;
    chordEntryMode = kMidiKeyboardChords;
    entry->midiChordFirstEvent = true;
    entry->midiChordTimer = std::make_unique<MidiChordTimer>();
    mMidiChordEntry = std::move(entry);
    // The engine's dispatch thread only copies the held keys and posts them to the window's thread.
    const int64 session = mMidiChordEntry->session;
    RTMidiEngine* midi = MidiChordInputListener::CurrentEngine();
    mMidiChordEntry->listener = std::make_unique<MidiChordInputListener>(
        midi, MidiChordEntry::kNotesCode, [window, context, session](CxMessage& notes) {
            notes.AddInt64("session", session);
            window->PostMessageTo(&notes, context);
        });
    // The keys still sound while chords are entered.
    mMidiChordEntry->listener->SetConsumes(false);
    layer->closeCallback = [this, context, layer, session](UILayer*) {
        if (context->chordPopupLayer == layer)
            context->chordPopupLayer = nullptr;
        if (mMidiChordEntry != nullptr && mMidiChordEntry->session == session)
            CloseMidiChordEntry();
    };
    hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
    window->InvalidateAll();
}

void SongEditor::CloseMidiChordEntry() {
    if (mMidiChordEntry == nullptr)
        return;
    // Still open (the editor goes first): the pop-up's views call this editor, so they go now, without
    // the callback, which would come back here.
    UIWindow* window = Window();
    if (UILayer* layer = mMidiChordEntry->layer;
        layer != nullptr && window != nullptr && window->IsValid() && window->HasLayer(layer)) {
        layer->closeCallback = nullptr;
        if (auto* context = EditorContext(); context != nullptr && context->chordPopupLayer == layer)
            context->chordPopupLayer = nullptr;
        window->RemoveLayer(layer, true);
    }
    // The listener's removal waits for a dispatch in progress and the timer's end for its thread: after
    // this nothing posts for the pop-up, and what is still queued names a session that is gone.
    // At the program's end the engine may be gone before the window: nothing to unregister from then.
    if (MidiChordInputListener* listener = mMidiChordEntry->listener.get();
        listener != nullptr && listener->Engine() != nullptr &&
        listener->Engine() != MidiChordInputListener::CurrentEngine())
        listener->ForgetEngine();
    mMidiChordEntry->listener.reset();
    mMidiChordEntry->midiChordTimer.reset();
    possibleScalesPanel = nullptr;
    possibleScalesLabel = nullptr;
    mMidiChordEntry.reset();
}

void SongEditor::MidiChordChanged(SongFragment* section, bool refresh) {
    SongEditorContext* context = EditorContext();
    {
        SongEditHold hold(Window(), song);
        if (!hold.Held())
            return;
        song->InvalidateRange(0, kWholeSong, true);
    }
    if (refresh)
        Refresh();
    else
        Invalidate(0);
    if (context != nullptr)
        context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
}

bool SongEditor::SetMidiChord(SongFragment* section, const Chord& chord) {
    bool changed = false;
    {
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !SectionStillShown(section))
            return false;
        changed = !section->chord.IsSameChordAndBass(&chord, section->GetScale());
        section->chord.ChangeChord(chord, true);
        section->chord.Render(section->GetScale());
    }
    ShowPossibleScales(section);
    return changed;
}

void SongEditor::OnMidiChordInput(const CxMessage& notes) {
    // The pop-up closes under the view lock: the entry is looked at only with the lock held.
    const UIViewLock held(Window());
    MidiChordEntry* entry = mMidiChordEntry.get();
    if (!held.Held() || entry == nullptr || SessionOf(notes) != entry->session)
        return;
    uint8 keys[MidiChordInputListener::kNoteCount];
    if (!SectionStillShown(entry->section) || !MidiChordInputListener::ReadHeld(notes, keys, nullptr))
        return;
    int32 count = 0;
    for (uint8& key : keys) {
        key = key != 0 ? 1 : 0;
        count += key;
    }
    entry->midiChordKeyboard->SetKeyStates(keys);
    SongEditorContext* context = EditorContext();
    SongFragment* section = entry->section;
    if (!entry->midiChordFirstEvent && count == 0) {
        entry->midiChordTimer->Cancel();
        entry->pendingSerial = 0;
        entry->midiChordLabel->SetText("-", true);
        if (context != nullptr && context->options[SongEditorContext::kJumpToNextChord] != 0) {
            section->selected = 0;
            SongFragment* next = song->FragmentAt(section->position + section->length, -1);
            if (next != nullptr && next != section)
                entry->section = section = next;
            section->selected = 1;
            ShowPossibleScales(section);
        }
        entry->midiHeldNoteCount = 0;
        MidiChordChanged(section, false);
        return;
    }
    entry->midiChordFirstEvent = false;
    const Chord chord = ChordOfKeys(keys);
    entry->midiChordLabel->SetText(LabelOf(chord, section->GetScale(), section->GetChordNotation()).c_str(),
                                   true);
    if (count <= entry->midiHeldNoteCount) {
        // Keys let go (or nothing new): the rest becomes the chord only once held for a second.
        entry->pending = chord;
        const int64 serial = ++entry->pendingSerial;
        const int64 session = entry->session;
        UIWindow* window = Window();
        entry->midiChordTimer->Arm(CxClock::Current().SystemTime() + MidiChordEntry::kDeferMicroseconds,
                                   [window, context, session, serial] {
                                       CxMessage due(MidiChordEntry::kDeadlineCode);
                                       due.AddInt64("session", session);
                                       due.AddInt64("serial", serial);
                                       if (window != nullptr && context != nullptr)
                                           window->PostMessageTo(&due, context);
                                   });
    } else if (chord.notecount > 1) {
        // A key went down: the chord is taken at once, and a pending one of fewer keys is dropped, or it
        // would replace this chord a second after a key was let go and pressed again.
        entry->midiChordTimer->Cancel();
        entry->pendingSerial = 0;
        const bool changed = SetMidiChord(section, chord);
        MidiChordChanged(section, true);
        if (changed)
            RecordMidiChordStep(section);
    }
    entry->midiHeldNoteCount = count;
}

void SongEditor::ApplyDeferredMidiChord(const CxMessage& due) {
    const UIViewLock held(Window());
    MidiChordEntry* entry = mMidiChordEntry.get();
    int64 serial = 0;
    if (!held.Held() || entry == nullptr || SessionOf(due) != entry->session ||
        due.FindInt64("serial", &serial) != kCxOk || serial != entry->pendingSerial ||
        !SectionStillShown(entry->section))
        return;
    entry->pendingSerial = 0;
    if (entry->pending.notecount <= 1)
        return;
    const bool changed = SetMidiChord(entry->section, entry->pending);
    MidiChordChanged(entry->section, true);
    if (changed)
        RecordMidiChordStep(entry->section);
}

void SongEditor::RecordMidiChordStep(SongFragment* section) {
    // A chord played in is saved with the composition like one clicked in: undo takes it back.
    SongEditorContext* context = EditorContext();
    if (context == nullptr)
        return;
    std::string step;
    {
        const UIViewLock views(Window());
        // Naming caches the name in the chord: a copy is named, since the window thread paints the
        // section's.
        Chord named(section->chord);
        const char* name = named.NameText(kNameOptions, section->GetScale());
        step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    }
    context->RecordStep(step.c_str());
}

void SongEditor::ApplyKeyboardChord() {
    MidiChordEntry* entry = mMidiChordEntry.get();
    SongEditorContext* context = EditorContext();
    if (entry == nullptr || context == nullptr || !SectionStillShown(entry->section))
        return;
    std::vector<uint8> notes;
    entry->midiChordKeyboard->GetSelectedNotes(notes);
    // With every key up there is no chord to set; one key makes a one-note chord.
    if (notes.empty())
        return;
    uint8 keys[MidiChordInputListener::kNoteCount] = {};
    for (uint8 note : notes)
        keys[note & 0x7F] = 1;
    SongFragment* section = entry->section;
    SetMidiChord(section, ChordOfKeys(keys));
    const Scale* scale = section->GetScale();
    entry->midiChordLabel->SetText(LabelOf(section->chord, scale, section->GetChordNotation()).c_str(), true);
    MidiChordChanged(section, true);
    const char* name = section->chord.NameText(kNameOptions, scale);
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    context->RecordStep(step.c_str());
}
