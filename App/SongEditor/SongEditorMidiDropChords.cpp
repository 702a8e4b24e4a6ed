#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorMidiDrop.h"
#include "App/SongEditor/SongEditorRow.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kEvenBox = 0xFF50C0FF;
constexpr uint32 kOddBox = 0xFF60D0FF;
constexpr int32 kLengthWithoutOwn = 1024;
// Over everything, never in the way of the pointer: the drag goes on below it.
constexpr uint32 kStripLayerFlags =
    UILayer::kFlagTopBand | UILayer::kFlagPressGoesOn | UILayer::kFlagMouseTransparent;
constexpr float kStripAlpha = 0.8f;
// The strip starts at its tick, wherever that is: it may run past either edge of the window.
constexpr uint32 kStripPlacement = UILayer::kPlaceMayPassRight | UILayer::kPlaceNegativeX;
constexpr int32 kChordSectionLevel = -1;
// The Ctrl hint: once for as long as the context's preferences are kept, 20 pixels above the strip.
constexpr const char* kHintShownKey = "holdownctrlmsg";
constexpr float kHintRise = 20.0f;
constexpr int32 kHintPlacement = 3;
constexpr int64 kHintMargin = 100000;

const char* MidiFileOf(const CxMessage* message) {
    const char* each = nullptr;
    for (int32 i = 0; message != nullptr && message->FindString("file", &each, i) == kCxOk; ++i)
        if (PhraseEditorElement::IsMidiFilePath(each))
            return each;
    return nullptr;
}

bool CtrlOf(const CxMessage* message) {
    int32 modifiers = 0;
    if (message == nullptr || message->FindInt32("modifiers", &modifiers) != kCxOk)
        modifiers = int32(GetModifierKeys());
    return (uint32(modifiers) & kModifierControl) != 0;
}

} // namespace

SongEditorMidiChords::~SongEditorMidiChords() {
    RemoveLayer();
    RemoveHint();
}

void SongEditorMidiChords::Update(const std::string& path, int32 tick, bool ctrl) {
    if (!mOpen || path != mPath) {
        Close();
        mOpen = true;
        mTick = tick;
        mCtrl = ctrl;
        if (path == mPath && mLoaded)
            Show(tick, ctrl);
        else
            StartRead(path);
        return;
    }
    mCtrl = ctrl;
    // Still being read, or the file gave nothing.
    if (mLayer == nullptr) {
        mTick = tick;
        return;
    }
    if (!ctrl) {
        if (mAnchored)
            Show(tick, false);
        else if (UIWindow* window = mEditor->Window())
            window->MoveLayerTo(mLayer, PositionOf(tick));
    } else if (!mAnchored || tick < mAnchorStart || tick >= mAnchorEnd) {
        Show(tick, true);
    }
    mTick = tick;
}

void SongEditorMidiChords::UpdateProgression(const ChordProgression& progression, int32 tick, bool ctrl) {
    // Keyed apart from every file path: a path never starts with a control character.
    std::string key = "\x01";
    key += progression.name.Text();
    key += '#';
    key += std::to_string(progression.CountChords());
    if (!mOpen || key != mPath) {
        Close();
        ++mSerial;
        mPath = key;
        mWaiting = false;
        mChords.clear();
        for (int32 i = 0; i < progression.CountChords(); ++i)
            mChords.push_back(*progression.ChordAt(i));
        mLoaded = true;
    }
    Update(key, tick, ctrl);
}

void SongEditorMidiChords::Close() {
    RemoveLayer();
    RemoveHint();
    mOpen = false;
    mAnchored = false;
    // A read under way still brings the chords, for the next visit or a drop meanwhile.
}

void SongEditorMidiChords::Drop(const std::string& path, int32 tick, bool ctrl) {
    // The strip's own tick when it shows; the drop point's otherwise.
    const int32 at = mLayer != nullptr && path == mPath ? (mAnchored ? mAnchorStart : mTick) : tick;
    Close();
    if (path == mPath && mLoaded) {
        Lay(at, ctrl);
        return;
    }
    mCommit = true;
    mCommitSong = mEditor->song;
    mCommitCtrl = ctrl;
    mTick = at;
    if (path != mPath || !mWaiting)
        StartRead(path);
}

void SongEditorMidiChords::StartRead(const std::string& path) {
    mPath = path;
    mLoaded = false;
    mChords.clear();
    mWaiting = true;
    const uint32 serial = ++mSerial;
    MidiDropReader::Job job;
    job.path = path;
    job.chords = true;
    mReader.Read(mEditor->Window(), std::move(job),
                 [this, serial](MidiDropReader::Result& result) { Landed(serial, result); });
}

void SongEditorMidiChords::Landed(uint32 serial, MidiDropReader::Result& result) {
    if (serial != mSerial)
        return;
    mWaiting = false;
    const bool commit = mCommit;
    mCommit = false;
    auto* context = dynamic_cast<SongEditorContext*>(mEditor->Target());
    if (!result.alert.empty()) {
        // Shown for a drop; a drag over the master track just shows no strip.
        if (commit && context != nullptr)
            context->Alert(result.alert.c_str());
        return;
    }
    mChords = std::move(result.chords);
    mLoaded = true;
    if (commit && mEditor->song == mCommitSong)
        Lay(mTick, mCommitCtrl);
    else if (mOpen && mLayer == nullptr)
        Show(mTick, mCtrl);
}

void SongEditorMidiChords::Show(int32 tick, bool anchored) {
    RemoveLayer();
    UIWindow* window = mEditor->Window();
    Song* song = mEditor->song;
    if (window == nullptr || song == nullptr)
        return;
    mShown = mChords;
    mAnchored = false;
    const SongFragment* at = song->FragmentAtClamped(tick, kChordSectionLevel);
    int32 start = tick;
    if (anchored && at != nullptr) {
        mAnchored = true;
        mAnchorStart = start = at->position;
        mAnchorEnd = at->position + at->length;
        // The harmonic rhythm: each chord as long as the next section; past the last one, its own length.
        int64 running = at->position;
        for (Chord& chord : mShown) {
            const SongFragment* section = running < song->GetRoot()->length
                                              ? song->FragmentAt(int32(running), kChordSectionLevel)
                                              : nullptr;
            if (section == nullptr)
                break;
            chord.length = section->length;
            running = int64(section->position) + section->length;
        }
    }
    const int32 notation = at != nullptr ? at->GetChordNotation() : 0;
    const Scale fallback("Major", 0, nullptr);
    const Scale* scale = at != nullptr && at->GetScale() != nullptr ? at->GetScale() : &fallback;
    const float height = float(std::max(mEditor->chordLineHeight, 16));
    CxFont* font = mEditor->chordLayout != nullptr ? mEditor->chordLayout->Font() : nullptr;
    auto* strip = new UIPanelView(CxRect(0, 0, 170, height), "root", kEvenBox, 0);
    strip->SetKind(UIView::kKindRow)->SetSpacing(0);
    for (size_t i = 0; i < mShown.size(); ++i) {
        Chord named = mShown[i];
        const int32 length = named.length > 0 ? named.length : kLengthWithoutOwn;
        const float width = std::floor(float(length) * float(mEditor->pixelsPerBeat) / 256.0f);
        auto* box = new UIPanelView(CxRect(0, 0, width, height), "chord", i % 2 == 0 ? kEvenBox : kOddBox, 0);
        box->SetKind(UIView::kKindRow)->SetSpacing(0);
        box->SetFixedWidth(width)->SetFixedHeight(height);
        const char* name = named.FormatName(notation, scale, true, false, nullptr, true, false, nullptr);
        box->AddChild(new UITextView(name != nullptr ? name : "", font, 0xFF000000, false));
        strip->AddChild(box);
    }
    strip->CalcSizes();
    float width = 0;
    float stripHeight = 0;
    strip->GetPreferredSize(&width, &stripHeight);
    strip->ResizeTo(std::max(width, 1.0f), height, false);
    strip->Layout(std::max(width, 1.0f), height);
    mLayer = window->AddLayer(strip, PositionOf(start), kStripAlpha, kStripLayerFlags, kStripPlacement, false,
                              window->LayerMask());
    if (mLayer == nullptr) {
        delete strip;
        return;
    }
    ShowHintOnce(PositionOf(start));
}

void SongEditorMidiChords::ShowHintOnce(CxPoint at) {
    Context* context = mEditor->Target();
    UIWindow* window = mEditor->Window();
    if (context == nullptr || window == nullptr || mHint != nullptr ||
        context->GetPreferenceInt(kHintShownKey, 0) != 0)
        return;
    context->SetPreferenceInt(kHintShownKey, 1);
    mHint = window->OpenPopupPanel(CxPoint(at.x, at.y - kHintRise), kHintPlacement, CxString(kCtrlHint),
                                   nullptr, 0, nullptr);
    if (mHint == nullptr)
        return;
    // The window's own deadline closes it, on its clock, with no thread waiting for it.
    const CxRect none;
    mHintDue = SystemTime() + kHintHold;
    mHintTimed = window->AnimateView(mHint, uint64(mHintDue), 1, false, 0, 0, false, false, none, none, true,
                                     true, false) != nullptr;
}

void SongEditorMidiChords::RemoveHint() {
    UIWindow* window = mEditor->Window();
    // Near its deadline the window closes the layer itself; another layer may then take its address.
    const bool ours = !mHintTimed || SystemTime() + kHintMargin < mHintDue;
    if (mHint != nullptr && window != nullptr && ours && window->HasLayer(mHint))
        window->RemoveLayer(mHint, true);
    mHint = nullptr;
    mHintTimed = false;
}

void SongEditorMidiChords::RemoveLayer() {
    UIWindow* window = mEditor->Window();
    if (mLayer != nullptr && window != nullptr && window->HasLayer(mLayer))
        window->RemoveLayer(mLayer, true);
    mLayer = nullptr;
}

CxPoint SongEditorMidiChords::PositionOf(int32 tick) const {
    const SongEditorRow* master = mEditor->FindRow(kMasterTrackRow);
    const CxRect frame = mEditor->Frame();
    const float scrollX = std::floor(mEditor->ScrollOffset().x + 0.499f);
    const int32 startTick = master != nullptr ? master->startTick : 0;
    const float x = frame.left - scrollX + float(mEditor->headerWidth) + mEditor->timelineOffsetX + 6.0f +
                    float(int64(tick - startTick) * mEditor->pixelsPerBeat) / 256.0f;
    const float y = master != nullptr ? mEditor->RowWindowRect(*master).top : frame.top;
    return CxPoint(x, y);
}

void SongEditorMidiChords::Lay(int32 tick, bool ctrl) {
    Song* song = mEditor->song;
    if (song == nullptr)
        return;
    CxList chords;
    for (Chord& chord : mChords)
        chords.AddItem(&chord);
    {
        UIViewLock held(mEditor->Window());
        if (ctrl)
            song->ReplaceChordsAt(tick, chords);
        else
            song->InsertChordsAt(tick, chords);
        song->InvalidateAll();
        song->UpdateStructure();
        mEditor->Refresh();
    }
    auto* context = dynamic_cast<SongEditorContext*>(mEditor->Target());
    if (context == nullptr)
        return;
    context->RecordStep(kDroppedStep);
    context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}

void SongEditor::MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) {
    PointerFeedback(point, transit, drag != nullptr);
    if (drag == nullptr)
        FollowHelpSpot(point);
    ForwardDragToLane(point, transit, drag);
    const char* file = transit != kTransitExited ? MidiFileOf(drag) : nullptr;
    // A progression dragged from its browser shows where its chords would land, as a file's do.
    ChordProgression progression;
    bool dragged = file == nullptr && transit != kTransitExited && drag != nullptr &&
                   drag->what == FourCC("DRpr") &&
                   ChordProgression::FindInMessage(*drag, "chordprogression", progression);
    // A part, line or composition dragged out of this editor shows its own sections' chords, not the ones
    // its file's notes suggest.
    SongFragment* fragment = file != nullptr ? DraggedFragment(drag) : nullptr;
    if (fragment != nullptr) {
        for (const Chord& chord : SectionChords(fragment))
            progression.AddChord(chord);
        progression.name.SetTo(fragment->GetName() != nullptr ? fragment->GetName() : "");
        file = nullptr;
        dragged = true;
    }
    const SongEditorRow* row = nullptr;
    const CxRect frame = Frame();
    if ((file != nullptr || dragged) && song != nullptr &&
        point.x >= frame.left + float(headerWidth) + timelineOffsetX) {
        const float dataX = point.x + std::floor(ScrollOffset().x + 0.499f) - frame.left;
        row = RowAtPoint(dataX, point.y - frame.top);
    }
    if (row == nullptr || row->kind != kMasterTrackRow) {
        if (mMidiChords != nullptr)
            mMidiChords->Close();
        // Elsewhere in the view the drop is not the master track's. The window gives the view its leave
        // just before it delivers the drop, so a leave keeps the drop pending.
        if (chordDropPending && transit != kTransitExited)
            EndChordDrop();
        return;
    }
    if (mMidiChords == nullptr)
        mMidiChords = std::make_shared<SongEditorMidiChords>(this);
    const int32 tick = TickAtX(*row, point.x, true);
    if (file != nullptr) {
        mMidiChords->Update(file, tick, CtrlOf(drag));
    } else {
        mMidiChords->UpdateProgression(progression, tick, CtrlOf(drag));
        chordPreviewTick = tick;
        chordDropPending = true;
        if (fragment != nullptr)
            droppedFragment = fragment;
    }
}

void SongEditor::ForwardDragToLane(CxPoint point, int32 transit, const CxMessage* drag) {
    // A file or a library phrase dragged over a track row shows where it would land in that row's lane;
    // the drop itself is this view's (the lane's preview goes as the drag leaves the window).
    const SongEditorRow* row = nullptr;
    const CxRect frame = Frame();
    if (drag != nullptr && transit != kTransitExited && song != nullptr &&
        (drag->what == FourCC("DRph") || drag->what == FourCC("_DRP")) &&
        point.x >= frame.left + float(headerWidth)) {
        const CxPoint scroll = ScrollOffset();
        const float dataX = point.x + std::floor(scroll.x + 0.499f) - frame.left;
        const float dataY = point.y + std::floor(scroll.y + 0.499f) - frame.top;
        row = RowAtPoint(dataX, dataY);
        if (row != nullptr && (row->kind != kTrackRow || row->track == nullptr || row->pianoRoll == nullptr))
            row = nullptr;
    }
    PhraseEditorElement* previous = nullptr;
    for (int32 i = 0; mDragLaneTrackId >= 0 && previous == nullptr && i < CountRows(); ++i) {
        const SongEditorRow& each = RowAt(i);
        if (each.kind == kTrackRow && each.track != nullptr && each.track->GetId() == mDragLaneTrackId)
            previous = each.pianoRoll;
    }
    PhraseEditorElement* over = row != nullptr ? row->pianoRoll : nullptr;
    if (previous == nullptr && over == nullptr)
        return;
    // The preview is a phrase of the track while it shows: an edit of the composition (a refused lock
    // leaves the lane as it was until the next move).
    CxAutoLock hold(song != nullptr ? &song->GetLock() : nullptr);
    if (song != nullptr && !hold.IsLocked())
        return;
    if (previous != nullptr && previous != over)
        previous->MouseMoved(point, kTransitExited, drag);
    mDragLaneTrackId = over != nullptr ? row->track->GetId() : -1;
    if (over == nullptr)
        return;
    // Placed for the current scroll, as the paint places it.
    const CxRect rect = RowWindowRect(*row);
    over->MoveTo(CxPoint(rect.left, rect.top), false);
    // A file this window drags out itself is not taken back.
    const char* own = nullptr;
    over->ownDragPath.clear();
    if (Window() != nullptr && Window()->IsDragging() && drag->FindString("file", &own) == kCxOk &&
        own != nullptr)
        over->ownDragPath = own;
    over->MouseMoved(point, over == previous ? kTransitInside : kTransitEntered, drag);
}

bool SongEditor::DropMidiChords(CxPoint point, CxMessage* message) {
    const char* file = MidiFileOf(message);
    const CxRect frame = Frame();
    if (file == nullptr || song == nullptr || point.x < frame.left + float(headerWidth) + timelineOffsetX)
        return false;
    const float dataX = point.x + std::floor(ScrollOffset().x + 0.499f) - frame.left;
    const SongEditorRow* row = RowAtPoint(dataX, point.y - frame.top);
    if (row == nullptr || row->kind != kMasterTrackRow)
        return false;
    if (SongFragment* fragment = DraggedFragment(message)) {
        {
            // As the drag over the master track sets it, under the views.
            const UIViewLock views(Window());
            droppedFragment = fragment;
            chordPreviewProgression = nullptr;
            chordPreviewTick = TickAtX(*row, point.x, true);
        }
        DropChordsOnMasterTrack(CtrlOf(message) ? kCtrl : 0);
        return true;
    }
    if (mMidiChords == nullptr)
        mMidiChords = std::make_shared<SongEditorMidiChords>(this);
    mMidiChords->Drop(file, TickAtX(*row, point.x, true), CtrlOf(message));
    return true;
}
