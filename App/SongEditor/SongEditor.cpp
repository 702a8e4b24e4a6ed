#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/LaneNoteHold.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/MidiChordEntry.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int32 kLowestPlayhead = -4096;

int32 LineHeight(CxTextLayout& layout) {
    int32 ascent = 0, descent = 0, leading = 0;
    if (CxFont* font = layout.Font())
        font->GetHeight(&ascent, &descent, &leading);
    const int32 height = ascent + std::abs(descent);
    return height > 0 ? height : int32(TextMeasure::kLineHeight);
}

// Note editing's copies of the phrases made again from the phrases, their selection kept.
void RefreshEditCopies(Song* song) {
    // A press holding notes commits its own copies: made again under it, they would drop its selection
    // and its moves. The rebuild comes again when the press ends.
    if (LaneNotesHeld()) {
        DeferLaneRebuild();
        return;
    }
    // The phrases may have changed elsewhere (an undo, a page), and the refresh fits each phrase to its
    // notes, which moves its start: a note that is still where it was in the composition, as it was, stays
    // selected, and only such a note.
    const auto same = [](const PhraseNote& a, int64 aStart, const PhraseNote& b, int64 bStart) {
        return aStart + a.startbeat == bStart + b.startbeat && a.notelength == b.notelength &&
               (a.noteflags & ~PhraseNote::kSelected) == (b.noteflags & ~PhraseNote::kSelected) &&
               a.noteindex == b.noteindex && a.noteoffsetsteps == b.noteoffsetsteps &&
               a.noteoffsetsemi == b.noteoffsetsemi && a.octaveoffset == b.octaveoffset;
    };
    struct Selected {
        Phrase* phrase;
        int64 start;
        std::vector<PhraseNote> notes;
    };
    std::vector<Selected> before;
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        Track* track = song->TrackAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            if (phrase->flattened.CountSelected() == 0)
                continue;
            Selected entry{phrase, phrase->start, {}};
            for (const PhraseNote& note : phrase->flattened.notes)
                if ((note.noteflags & PhraseNote::kSelected) != 0)
                    entry.notes.push_back(note);
            before.push_back(std::move(entry));
        }
    }
    song->RefreshAllTracks();
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        Track* track = song->TrackAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            const auto kept = std::find_if(before.begin(), before.end(),
                                           [&](const Selected& entry) { return entry.phrase == phrase; });
            PhraseDefinition& notes = phrase->flattened;
            for (int32 i = 0; i < notes.CountNotes(); ++i) {
                PhraseNote& note = notes.NoteAt(i);
                const bool selected =
                    kept != before.end() &&
                    std::any_of(kept->notes.begin(), kept->notes.end(), [&](const PhraseNote& was) {
                        return same(was, kept->start, note, phrase->start);
                    });
                note.noteflags = selected ? note.noteflags | PhraseNote::kSelected
                                          : note.noteflags & ~PhraseNote::kSelected;
            }
        }
    }
}

} // namespace

SongEditorSettings& SongEditorSettings::Get() {
    static SongEditorSettings settings;
    return settings;
}

SongEditor::SongEditor() : UIView(CxRect(0, 0, 100, 100), "SongView", 0x40, 1, 6000, 1, 6000, 0, 0) {
    SetFlags(0x5A);
    const SongEditorSettings& settings = SongEditorSettings::Get();
    textLayout = std::make_unique<CxTextLayout>("a", nullptr, 0xFF000000);
    const int32 line = LineHeight(*textLayout);
    rulerHeight = 2 * line;
    fixedRowsHeight = 3 * line;
    headerItemSize = settings.fontSizeDelta > 0 ? float(settings.fontSizeDelta) + 16.0f : 16.0f;
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* chordFont = engine->GetFont(engine->ChordFontFamily(), 0, 18, 0);
    chordLayout = std::make_unique<CxTextLayout>("a", chordFont, 0xFF000000);
    if (chordFont != nullptr)
        chordFont->Release();
    chordLineHeight = LineHeight(*chordLayout);
    textLineHeight = textLineHeight2 = line;
    masterTrackHeight = std::max(settings.masterTrackDefaultHeight, chordLineHeight + textLineHeight);
    float nameWidth = 0, nameHeight = 0;
    CxTextLayout name("Master Track", nullptr, 0xFF000000);
    TextMeasure::Measure(name, &nameWidth, &nameHeight);
    if (2.0f * nameWidth > float(kDefaultHeaderWidth))
        headerWidth = int32(2.0f * nameWidth);
    rows.reserve(1024);
    overlayPoints.reserve(2048);
    AddAcceptedCode(FourCC("_DRP"));
    // The window asks for help only where a view says it has some; the text depends on the pointer.
    SetFlags(Flags() | kFlagHasHelp);
}

SongEditor::~SongEditor() {
    // Deliveries to the context on other threads let go of this view before any of it goes.
    if (auto* context = dynamic_cast<SongEditorContext*>(Target()))
        context->DetachEditorView(this);
    // Drops still being read place nothing once the view is going.
    mMidiDrops.reset();
    mMidiChords.reset();
    CloseMidiChordEntry();
    // An open field's completion would reach this view after it went.
    if (UIWindow* window = Window(); window != nullptr && window->IsValid()) {
        if (mTrackRenameEdit != 0)
            window->AbandonTextEdit(mTrackRenameEdit);
        // So would the typed-chord pop-up's field, and its close callback.
        if (UILayer* layer = mChordEntryLayer; layer != nullptr && window->HasLayer(layer)) {
            layer->closeCallback = nullptr;
            if (auto* context = EditorContext(); context != nullptr && context->chordPopupLayer == layer)
                context->chordPopupLayer = nullptr;
            window->RemoveLayer(layer, true);
        }
    }
}

SongFragment* SongEditor::ActiveFragment() const {
    if (song == nullptr)
        return nullptr;
    if (auto* context = dynamic_cast<SongEditorContext*>(Target());
        context != nullptr && context->activeFragment)
        return context->activeFragment;
    return mActiveFragment != nullptr ? mActiveFragment : song->GetRoot();
}

void SongEditor::SetSong(Song* newSong) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    SongFragment* active = ActiveFragment();
    const bool replaced = newSong != song;
    if (replaced) {
        SongFragment* next = newSong != nullptr ? newSong->GetRoot() : nullptr;
        if (song != nullptr && newSong != nullptr && active != nullptr && active != song->GetRoot()) {
            CxString path;
            active->GetPath(path);
            if (SongFragment* found = newSong->GetRoot()->FindByPath(path.Text()))
                next = found;
        }
        mActiveFragment = next;
        if (context != nullptr)
            context->activeFragment = next;
        mSongRendered = false;
    }
    song = newSong;
    if (song == nullptr) {
        CxAutoLock guard(viewLock);
        rows.clear();
        pianoRolls.clear();
        mRollTrackIds.clear();
        mKeepLaneKeys = false;
        mPianoRollOrder.clear();
        masterHeader.clear();
        timelineHeader.clear();
        groupHeader.clear();
        hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
        contentWidth = contentHeight = 0;
        Invalidate(0);
        return;
    }
    ApplyGlobalEnvelopeMode();
    RefreshSequence(true);
    if (replaced)
        FollowValuePopup();
}

void SongEditor::Refresh() {
    RefreshSequence(true);
}

void SongEditor::SetMasterTrackHeight(int32 height) {
    // The chord line's own height: the field of that name follows the row's height.
    const int32 value = std::max(height, LineHeight(*chordLayout) + textLineHeight);
    // The idea tool sizes the row to its panel and gives the kept height back on leaving.
    if (editMode == 4) {
        mSavedMasterTrackHeight = value;
        return;
    }
    masterTrackHeight = value;
    Relayout();
}

void SongEditor::Relayout() {
    RefreshSequence(false);
}

void SongEditor::RefreshSequence(bool full) {
    Song* asked = song;
    if (asked == nullptr)
        return;
    // Painting reads the rows under the view lock, and the upkeep below writes the composition: the view
    // lock, then the song lock. A caller that already holds the song lock is not made to wait for the views.
    const bool songHeld = asked->GetLock().IsHeldByCurrentThread();
    UIViewLock views(songHeld ? nullptr : Window());
    // While the views were awaited the window may have put another composition here and freed this one:
    // the composition shown now is the one refreshed.
    if (song == nullptr)
        return;
    CxLock& songLock = song->GetLock();
    CxAutoLock songHold(songLock);
    if (!songHold.IsLocked())
        return;
    if (editMode == 1)
        RefreshEditCopies(song);
    if (full)
        hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
    song->UpdateStructure();
    song->RefreshChangeMarks();
    SongFragment* fragment = ActiveFragment();
    if (fragment == nullptr)
        return;
    if (full || rows.empty())
        BuildLanes(fragment);
    else
        BuildTrackViews(fragment);
    if (auto* context = dynamic_cast<SongEditorContext*>(Target()); context && context->barLengthChanged)
        context->barLengthChanged(fragment->GetBeatsPerBar());
    SetDataRect(CxRect(0, 0, float(contentWidth), float(contentHeight)), 1.0f, 1.0f);
    VisibleDataRect();
    // The panels built anew are placed now rather than at the next paint: a press or a drop that comes
    // first would find them hidden, and the drop would be lost. A caller holding the composition may only
    // try the views (the paint places them otherwise).
    if (!songHeld) {
        PlaceIdeaPanels();
    } else if (const UIViewLock placing(Window(), UIViewLock::kTry, true); placing.Held()) {
        PlaceIdeaPanels();
    }
    Invalidate(0);
}

void SongEditor::SetShowVoicingRow(bool on) {
    {
        // The header's switch calls this on the mouse worker after the press has let the views go, while
        // the window thread draws the fixed rows by it.
        const UIViewLock views(Window());
        showVoicingRow = on ? 1 : 0;
    }
    Refresh();
}

void SongEditor::SetZoom(int32 value, bool relayout) {
    pixelsPerBeat = std::max(value, 1);
    if (relayout)
        Relayout();
}

void SongEditor::InvalidateAll() {
    Invalidate(0);
}

namespace {
std::atomic<int32> gPlayheadTick{0};
} // namespace

int32 GetPlayheadTick() {
    return gPlayheadTick.load();
}

void SongEditor::SetPlayhead(int32 tick, bool, bool redraw) {
    tick = tick < kLowestPlayhead ? 0 : tick;
    gPlayheadTick.store(tick);
    const bool moved = playheadTick.exchange(tick) != tick;
    if (moved && followPlayhead.load())
        FollowPlayhead(tick);
    if (redraw)
        Invalidate(0);
}

void SongEditor::FollowPlayhead(int32 tick) {
    // Started by the plug-in, the host's view leads: the song editor follows only when the user asks.
    const SongEditorSettings& settings = SongEditorSettings::Get();
    if (settings.runsHosted) {
        const int32* scrolls = settings.preferenceSlot ? settings.preferenceSlot("disablescrl") : nullptr;
        if (scrolls != nullptr && *scrolls == 0)
            return;
    }
    // Playback moves the playhead from the context's looper: the view scrolls only when its window's
    // views can be had at once.
    UIViewLock views(Window(), UIViewLock::kTry, true);
    if (!views.Held() || rows.empty())
        return;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const int32 start = rows.front().startTick;
    const float px = float((int64(tick) - start) * pixelsPerBeat >> 8);
    const float lanes = float(6 + headerWidth) + timelineOffsetX;
    const float x = frame.left - std::floor(scroll.x + 0.499f) + lanes + px;
    float next = scroll.x;
    if (x - 6.0f > frame.right - 32.0f)
        next = smoothFollow ? px + 38.0f - frame.Width() + float(headerWidth) : px;
    else if (x + 7.0f < frame.left + lanes)
        next = px;
    next = std::clamp(next, 0.0f, std::max(0.0f, float(contentWidth) - frame.Width()));
    if (next == scroll.x)
        return;
    float scaleX = 1.0f, scaleY = 1.0f;
    const CxRect data = DataRect(&scaleX, &scaleY);
    ScrollTo(CxPoint(next, scroll.y));
    SetDataRect(data, scaleX, scaleY);
    Invalidate(0);
}

const SongEditorRow* SongEditor::FindRow(int32 kind) const {
    for (const SongEditorRow& row : rows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

const SongEditorRow* SongEditor::RowAtPoint(float x, float y) const {
    // The rows' places are rewritten under this lock by a layout (BuildTrackViews) on another thread;
    // taking it changes nothing the caller sees.
    CxAutoLock guard(const_cast<CxLock&>(viewLock));
    if (!guard.IsLocked())
        return nullptr;
    for (const SongEditorRow& row : rows) {
        const float extra = row.kind == kRulerRow ? 10.0f : 0.0f;
        if (x >= float(row.x) && x < float(row.x + row.width) + extra && y >= float(row.y) &&
            y < float(row.y + row.height))
            return &row;
    }
    return nullptr;
}

CxRect SongEditor::SectionBlockRect(const SongFragment* fragment) {
    CxAutoLock guard(viewLock);
    if (!guard.IsLocked())
        return CxRect(0, 0, -1, -1);
    for (const SongEditorRow& row : rows) {
        if (row.kind != kMasterTrackRow || !row.sectionBlocks)
            continue;
        for (const SectionBlock& block : *row.sectionBlocks) {
            if (block.section == fragment)
                return CxRect(float(block.x), float(block.y), float(block.x + block.width),
                              float(block.y + block.height));
        }
    }
    return CxRect(0, 0, -1, -1);
}

int32 SongEditor::ClampRowHeight(int32 height) {
    return height >= kMinRowHeight && height <= kMaxRowHeight ? height : kReplacementRowHeight;
}

int32 SongEditor::KeyZoomLevelFor(int32 low, int32 high) {
    const int32 range = high - low;
    if (range >= 55)
        return 2;
    if (range >= 45)
        return 3;
    if (range >= 30)
        return 4;
    if (range >= 20)
        return 5;
    return 6;
}
