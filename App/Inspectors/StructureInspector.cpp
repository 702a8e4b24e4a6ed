/*
 * Shows a composition's parts and lines as an outline with starts, lengths, scales and tempos, and
 * turns clicks, drops and swatch changes on its rows into edits of the song. RebuildList walks the
 * fragment tree under the song lock and makes the rows anew. Rows keep plain fragment pointers, so
 * selecting and dropping look the fragment up in the current tree before changing it. Work that
 * starts in the list or the window is largely posted to the page, where MessageReceived edits,
 * raises events and records steps. Where both locks are held, the view lock is taken before the
 * song lock.
 */
#include "App/Inspectors/StructureInspector.h"

#include "App/Inspectors/OpenRequest.h"
#include "App/Inspectors/Timecode.h"
#include "App/MusicControls/ColorPicker.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/ListRowDrawing.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The colour swatch keeps this far from the list's right edge.
constexpr float kSwatchGap = 4.0f;
// The list's own indent before the outline's first level, after the column of starts.
constexpr float kIndentBase = 12.0f;
// The list rows' text colour roles, normal and selected.
constexpr uint32 kNormalText = 0xF90000;
constexpr uint32 kSelectedText = 0xFA0000;
// Right-aligned starts end this far short of the column's right edge; clock texts begin
// kStartLeftMargin from the left instead.
constexpr float kStartRightMargin = 8.0f;
constexpr float kStartLeftMargin = 4.0f;

constexpr int32 kNoteNamesOrNumerals = 15;
// Indexed by format - 2: format 2 gives 100, the hundredths, and format 5 gives 29, the entry for
// 29.97 fps.
constexpr int32 kSmpteRates[] = {100, 24, 25, 29, 30};
// Each of these two codes begins a run of ten; ActiveViewCommand takes the offset 0..9 from it.
constexpr uint32 kPartKeys = FourCC("CKy0");
constexpr uint32 kLineKeys = FourCC("Key0");
constexpr uint32 kCloseRowTools = FourCC("Remo");
// The constructor registers and the destructor unregisters from this one table, so the two stay
// paired.
constexpr const char* kRaisedEvents[] = {"ActiveViewChanged", "FragmentDataChanged", "SongStructureChanged",
                                         "TrackContentsChanged"};
// The position in this table is the format number that the menu messages carry and the preferences
// store, so a new order would change what stored settings mean.
constexpr const char* kFormatNames[] = {"Beats",        "Bars.Beats",      "Time",        "SMPTE 24 fps",
                                        "SMPTE 25 fps", "SMPTE 29.97 fps", "SMPTE 30 fps"};

// Formats a single number. The format must take exactly one double, and the text is cut at 63
// characters.
CxString Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return CxString(text);
}

// A whole tempo shows no decimals: 120 gives "120 BPM", while 92.5 gives "92.50 BPM".
CxString TempoText(float tempo) {
    return Printed(std::floor(tempo) == tempo ? "%.0f BPM" : "%.2f BPM", double(tempo));
}

// Climbs to the root, so bars are counted by one signature throughout the outline even where a
// part has its own. A root value of zero or less counts as 4, which keeps the callers' divisions
// and remainders valid. The fragment must not be null.
int32 RootBeatsPerBar(const SongFragment* fragment) {
    const SongFragment* root = fragment;
    while (root->parent != nullptr)
        root = root->parent;
    const int32 beats = root->GetBeatsPerBar();
    return beats > 0 ? beats : 4;
}

// Until the engine reports a positive rate the song's default is used, so TimeText does not divide
// by an engine rate of zero.
int32 EngineRate() {
    return Song::EngineSampleRate() > 0 ? Song::EngineSampleRate() : Song::kDefaultSampleRate;
}

// A time through the song's tempo map as SMPTE text of the format (2: hundredths, 3..6: frames).
CxString TimeText(const Song* song, int32 from, int32 to, int32 format) {
    const int32 rate = EngineRate();
    // With a song, the difference between two places on the tempo map is taken, so tempo changes
    // in between count. Without one, two beats are taken as a second: one beat at 44100 Hz gives
    // 22050 samples.
    const int64 samples = song != nullptr ? song->TickToSample(to) - song->TickToSample(from)
                                          : int64(to - from) * rate / (2 * Song::kTicksPerBeat);
    // The format is held to 2..6 before it becomes an index, so 4 reads entry 2, 25 frames, and 9
    // is treated as 6.
    const int32 fps = kSmpteRates[(format < 2 ? 2 : (format > 6 ? 6 : format)) - 2];
    char text[kTimecodeTextSize];
    // The time is passed in whole hundredths of a second: 66150 samples at 44100 Hz are 1500 ms,
    // then 150. The 64-bit product leaves room for long songs.
    FormatSMPTE(text, sizeof(text), samples * 1000 / rate / 10, fps);
    return CxString(text);
}

// The list knows its page, for the notification function. The page goes before the list (its views are
// deleted after the presses the window already took), so it lets the list go first: a press still
// running in the list then reaches no page.
class StructureList : public UIListView {
public:
    // The base class is given plain function pointers, so the static members below find the page
    // again from the list they are handed.
    explicit StructureList(StructureInspector* owner)
        : UIListView(CxRect(0, 0, 360, 240), "structurelist",
                     kContextPressSelects | kRowsDraggable | kAcceptsItemDrops, &Notify),
          mOwner(owner) {
        SetItemPopupHooks(&OpenTools, &CloseTools);
        SetMoveHook(&Moved);
    }
    // A scale, progression or phrase let go over the page, for the row under it.
    void TakeRecordDrop(CxMessage* message) {
        if (StructureInspector* owner = mOwner.load(); owner != nullptr && message != nullptr)
            owner->TakeDrop(*message);
    }
    // Called by the page's destructor. Hooks that load the pointer afterwards find null: Moved
    // answers false, OpenTools gives null and the others do nothing.
    void Orphan() { mOwner.store(nullptr); }

private:
    static StructureInspector* Owner(UIListView* list) {
        return static_cast<StructureList*>(list)->mOwner.load();
    }
    static void Notify(UIListView* list, int32 event, int32 index) {
        if (StructureInspector* owner = Owner(list))
            owner->ListNotification(event, index);
    }
    static bool Moved(UIListView* list, UIListItem* row, int32 targetIndex) {
        StructureInspector* owner = Owner(list);
        return owner != nullptr && owner->RowMoved(row, targetIndex);
    }
    static void* OpenTools(UIListView* list, UIListItem* row) {
        StructureInspector* owner = Owner(list);
        return owner != nullptr ? owner->CreateRowTools(row) : nullptr;
    }
    static void CloseTools(UIListView* list, void* handle) {
        if (StructureInspector* owner = Owner(list))
            owner->RemoveRowTools(static_cast<UILayer*>(handle));
    }
    // Atomic, because a hook may load it while the page's destructor stores null.
    std::atomic<StructureInspector*> mOwner;
};

} // namespace

// All texts are made here from the fragment's present state, so a later change to its name, length
// or scale shows only after the list is rebuilt. Formats above 1 are clock texts, left-aligned in
// a wider column; beats and bars are right-aligned. The fragment is also the row's data, which is
// how the page gets from a row back to it.
StructureListRow::StructureListRow(SongFragment* fragment, int32 positionFormat, int32 lengthFormat)
    : UITextListItem(NameText(fragment, lengthFormat).Text(), nullptr), mFragment(fragment),
      mStart(
          std::make_unique<CxTextLayout>(StartText(fragment, positionFormat).Text(), nullptr, kNormalText)),
      mStartColumn(StartColumnWidth(positionFormat > 1)), mStartRightAligned(positionFormat <= 1) {
    SetData(fragment);
    // The starts have a column of their own; the outline's indent, its expander included, follows it.
    SetExpanderLeft(ExpanderRect().left + mStartColumn);
    const CxString info = InfoText(fragment);
    if (info.Length() > 0)
        SetSecondaryText(0, info.Text(), nullptr);
    // Fragments at level 0 or below get no swatch. mSwatch then stays null, which Draw and
    // ColorChanged test for, and the name keeps its normal indent.
    if (fragment->level <= 0)
        return;
    // Twice as wide as the system font's "A" is high, and as high.
    CxFontEngine* fonts = CxFontEngine::Instance();
    int32 width = 0, height = 0;
    CxFont* font = fonts->CountFaces() > 0 ? fonts->GetFontByPixelHeight(13, "system", 0) : nullptr;
    fonts->StringWidth("A", &width, &height, font);
    if (font != nullptr)
        font->Release();
    // The lower limit keeps the swatch at least 8 high and 16 wide, even if the measured text is
    // lower or has no height.
    const float side = float(std::max(height, 8));
    mSwatch = new ColorPicker(nullptr, 2 * side, side, false, false, false, nullptr, 0);
    mSwatch->ResizeTo(2 * side, side, false);
    // The alpha byte is forced to FF, so a colour stored without one still shows opaque.
    mSwatch->SetColor(fragment->color | 0xFF000000u);
    mSwatch->fixedSaturationAndBrightness = true;
    mSwatch->fixedSaturation = 255;
    mSwatch->fixedBrightness = 190;
    // Set after SetColor, so the initial colour cannot arrive in ColorChanged as if the user had
    // picked it.
    mSwatch->changeFunction = [this](ColorPicker*) { ColorChanged(); };
    AddChild(mSwatch);
    // The name follows the swatch.
    SetTextIndent(2 * side + kSwatchGap);
}

StructureListRow::~StructureListRow() = default;

const char* StructureListRow::StartShown() const {
    return mStart->Text();
}

// Moves the swatch into place before the base draws the row, then paints the start text itself
// over the column that the constructor kept free. The swatch is placed at each drawing because the
// row's frame and text position may have changed since the last one.
void StructureListRow::Draw(CxBufferWindow& target, CxRect area) {
    const UIListView* list = ListView();
    // Measured from the list's left edge when there is a list, so the starts share one column
    // whatever the row's own frame is.
    const float rowLeft = list != nullptr ? list->Frame().left : Frame().left;
    if (mSwatch != nullptr) {
        // At the name column, before the name, in the middle of the row's height.
        const CxRect swatch = mSwatch->Frame();
        mSwatch->MoveTo(CxPoint(rowLeft + TextStart() - swatch.Width() - kSwatchGap,
                                std::floor(Frame().top + (Frame().Height() - swatch.Height()) / 2)),
                        false);
    }
    UITextListItem::Draw(target, area);
    CxRect saved;
    if (!ListRowDrawing::ClipToVisible(*this, target, &saved))
        return;
    // The start in the row's normal text colour, also on the row the song editor shows.
    mStart->SetColor(ColorManager::Resolve(IsSelected() ? kSelectedText : kNormalText));
    int32 width = 0, height = 0;
    mStart->GetSize(&width, &height);
    // In a column 60 wide, a right-aligned start 20 wide begins at 60 - 8 - 20 = 32, so the last
    // digits line up from row to row. A clock text begins at 4.
    const float x = mStartRightAligned ? mStartColumn - kStartRightMargin - float(width) : kStartLeftMargin;
    mStart->Draw(target, CxPoint(rowLeft + x, Frame().top + TextTop()));
    // Whatever is drawn next uses the same target, so the clip from before ClipToVisible has to go
    // back.
    target.clip = saved;
}

// Runs when the user changes the swatch. It writes the colour into the fragment under the song
// lock, then repaints the list and calls colourChanged, by which the page gets its message.
void StructureListRow::ColorChanged() {
    if (mSwatch == nullptr || mFragment == nullptr)
        return;
    Song* song = mFragment->song;
    {
        // Painting and the player read the colours: changed under the composition's lock.
        CxAutoLock hold(song != nullptr ? &song->GetLock() : nullptr);
        // A fragment without a song has no lock to take and is still changed. With a song whose
        // lock cannot be had, the new colour is not stored and no step follows.
        if (song != nullptr && !hold.IsLocked())
            return;
        mFragment->color = mSwatch->GetColor();
        if (mFragment->level == SongFragment::kPartLevel) {
            // The lines take their colours from the part again.
            for (int32 i = 0; i < mFragment->CountChildren(); ++i)
                mFragment->ChildAt(i)->color = 0;
            if (song != nullptr) {
                song->InvalidateFragmentLayout();
                song->UpdateStructure();
            }
        }
    }
    if (UIListView* list = ListView())
        list->Invalidate();
    // Called after the block above has released the song lock, so the receiver is free to take it.
    if (colourChanged)
        colourChanged();
}

// Widens the space between two stacked texts by 6. The row's height and the second text's top grow
// by the same amount, so the space below the second text stays as it was. A row without a stacked
// second text keeps the base's size.
void StructureListRow::UpdatePreferredSize() {
    UITextListItem::UpdatePreferredSize();
    if (!HasStackedSecondText())
        return;
    constexpr float kLineGap = 6;
    preferredHeight += kLineGap;
    SetSecondTextTop(SecondTextTop() + kLineGap);
    ListRowDrawing::FollowPreferredSize(*this);
}

// Joins the name, the length in brackets and, for a line, its first chords, as in "Verse (8 bars):
// C F G". A format below kLengthBeats leaves the length out. It reads the fragment's children, so
// the song must not change meanwhile; AddRows gets here with the song locked.
CxString StructureListRow::NameText(SongFragment* fragment, int32 lengthFormat) {
    CxString text(fragment->GetName());
    const int32 length = fragment->length;
    if (lengthFormat >= kLengthBeats) {
        text += " (";
        if (lengthFormat == kLengthBeats) {
            text += Printed("%.0f beats", double(length) / Song::kTicksPerBeat);
        } else if (lengthFormat == kLengthBars) {
            const int32 perBar = RootBeatsPerBar(fragment);
            // Whole beats only: 34 and a half count as 34, which at four to the bar gives "8 bars
            // 2 beats", while 32 give "8 bars".
            const int32 beats = length / Song::kTicksPerBeat;
            char bars[64];
            if (beats % perBar == 0)
                std::snprintf(bars, sizeof(bars), "%d bars", beats / perBar);
            else
                std::snprintf(bars, sizeof(bars), "%d bars %d beats", beats / perBar, beats % perBar);
            text += bars;
        } else {
            // Both ends are looked up at the fragment's real place in the song. Converting the
            // bare length from tick 0 would use the tempo at the song's opening instead.
            text += TimeText(fragment->song, fragment->position, fragment->position + length, lengthFormat);
        }
        text += ")";
    }
    if (fragment->level == SongFragment::kLineLevel && fragment->CountChildren() > 0) {
        text += ":";
        int32 listed = 0;
        for (int32 i = 0; i < fragment->CountChildren(); ++i) {
            SongFragment* section = fragment->ChildAt(i);
            // Tested before a chord is added, so the dots appear only when there is one more
            // section: exactly kChordsListed sections end without them.
            if (listed == kChordsListed) {
                text += "...";
                break;
            }
            // The name is formatted from a copy, so formatting cannot alter the section's own
            // chord.
            Chord chord = section->chord;
            const char* name = chord.FormatName(kNoteNamesOrNumerals, section->GetScale(), true, false,
                                                nullptr, false, false, nullptr);
            text += " ";
            text += name != nullptr ? name : "";
            ++listed;
        }
    }
    return text;
}

// Lists scale, tempo and signature in that order, with commas between those present. The
// fragment's own fields are tested, so inherited values do not appear; a fragment that sets
// nothing gives an empty text, and the constructor then adds no secondary text.
CxString StructureListRow::InfoText(SongFragment* fragment) {
    CxString text;
    const auto add = [&text](const CxString& piece) {
        text += text.Length() == 0 ? "" : ", ";
        text += piece;
    };
    if (fragment->scale.IsUsable()) {
        Scale scale = fragment->scale;
        add(CxString(scale.ReadableName()));
    }
    if (fragment->tempo > 0) {
        add(TempoText(fragment->tempo));
    } else if (fragment->tempo == SongFragment::kFollowHost) {
        // The field holds only the marker for following the host, so the number comes from
        // GetTempo, which gives the tempo in effect: "Host Tempo(120 BPM)".
        CxString host("Host Tempo(");
        host += TempoText(fragment->GetTempo());
        host += ")";
        add(host);
    }
    char signature[48];
    if (fragment->beatsPerBar > 0) {
        std::snprintf(signature, sizeof(signature), "%d/X", fragment->beatsPerBar);
        add(CxString(signature));
    } else if (fragment->beatsPerBar == SongFragment::kFollowHost) {
        std::snprintf(signature, sizeof(signature), "Host Sig(%d/X)", fragment->GetBeatsPerBar());
        add(CxString(signature));
    }
    return text;
}

// Beats and bars count from 1, clock times from 0. The first tick is therefore "1" or "1.1" but a
// time of zero. With four beats to the bar, nine whole beats from the start give 9 / 4 + 1 = 3 and
// 9 % 4 + 1 = 2, shown as "3.2".
CxString StructureListRow::StartText(SongFragment* fragment, int32 positionFormat) {
    const int32 start = fragment->position;
    if (positionFormat <= 0)
        return Printed("%.0f", double(start) / Song::kTicksPerBeat + 1);
    if (positionFormat == 1) {
        const int32 perBar = RootBeatsPerBar(fragment);
        const int32 beat = start / Song::kTicksPerBeat;
        char text[48];
        std::snprintf(text, sizeof(text), "%d.%d", beat / perBar + 1, beat % perBar + 1);
        return CxString(text);
    }
    return TimeText(fragment->song, 0, start, positionFormat);
}

// Measures a sample text instead of the real starts, so the rows, the list's indent and the
// header's spacer agree on one width without reading the song. Only the change between clock and
// other formats alters it.
float StructureListRow::StartColumnWidth(bool clock) {
    CxFontEngine* fonts = CxFontEngine::Instance();
    CxFont* font = fonts->CountFaces() > 0 ? fonts->GetFontByPixelHeight(13, "system", 0) : nullptr;
    int32 width = 0, height = 0;
    fonts->StringWidth(clock ? "00:00:00:00" : "00200.2", &width, &height, font);
    if (font != nullptr)
        font->Release();
    return float(width) + (clock ? 20.0f : 0.0f);
}

// The formats are read before BuildPage, which marks the menus and sizes the header from them. The
// constructor adds no rows; these come with RebuildList, which events and open requests call.
StructureInspector::StructureInspector(Context* parent, StructureHost host)
    : UIInspector(parent, kContextName, 1), mHost(std::move(host)) {
    // Stored values outside the tables are held within them.
    mPositionFormat = ClampFormat(GetPreferenceInt("show_timecode", 1), 0);
    // The lowest value is -1 here, the "Hide" choice, which the start format does not have.
    mLengthFormat = ClampFormat(GetPreferenceInt("show_length", 1), -1);
    SetTitle("Structure");
    AddPropertiesTab(BuildPage());
    AddHelpTab(
        "Edit composition structure.\nRight-click to set scale, tempo and signature.\nDoubleclicking on a "
        "part or line will open in in the editor.\n");
    for (const char* event : {"FragmentDataChanged", "FragmentDataChanged/NameChanged",
                              "FragmentSelectionChanged", "SongStructureChanged", "SongChanged"})
        Subscribe(event, nullptr, nullptr);
    for (const char* event : kRaisedEvents)
        RegisterEvent(event);
}

// The order matters. Deliveries stop first, so no message rebuilds the list during the teardown.
// The row tools are closed before Orphan, because the list's CloseTools hook needs the page to
// remove them.
StructureInspector::~StructureInspector() {
    StopDeliveries();
    // The row tools are a layer of the host window that calls this page: they go now. The panel and its
    // pages leave through the base, after the presses the window has already taken.
    CloseRowTools();
    static_cast<StructureList*>(mList)->Orphan();
    // A newly chosen format lives only in the members until this point, where it is written to the
    // preferences.
    SetPreferenceInt("show_timecode", mPositionFormat);
    SetPreferenceInt("show_length", mLengthFormat);
    for (const char* event : kRaisedEvents)
        UnregisterEvent(event);
}

// Puts a header row over the list: start pop-up, spacer, length pop-up and the "Name" caption.
// MarkFormats and SizeHeaderSpacer come last, because they use the pop-ups and the spacer made
// here.
UIView* StructureInspector::BuildPage() {
    auto* page = new UIView(UIView::kKindColumn, "structurepage", 1.0f, 0);
    auto* header = new UIView(UIView::kKindRow, "structureheader", 0, 0);
    header->SetSpacing(4);
    // Makes one format pop-up whose items each carry the code and a format number. "Hide" carries
    // -1 and moves the other items down by one place, which MarkFormats allows for in the length
    // menu.
    const auto popup = [this](const char* name, const char* caption, uint32 code, bool withHide,
                              const char* help) {
        auto* menu = new UIMenu();
        if (withHide) {
            CxMessage hide(code);
            hide.AddInt32("format", -1);
            menu->AddItem(new UIMenuItem("Hide", &hide, 0, 0));
        }
        for (int32 i = 0; i <= StructureListRow::kLastFormat; ++i) {
            CxMessage item(code);
            item.AddInt32("format", i);
            menu->AddItem(new UIMenuItem(kFormatNames[i], &item, 0, 0));
        }
        auto* field = new UIPopupField(CxRect(0, 0, 100, 20), name, caption, UIPopupField::kSelectText, 0,
                                       menu, UIPopupField::kSingleChoice, nullptr);
        field->SetHelpText(help);
        // The choice is posted to the page, not applied here, so the rebuild runs from
        // MessageReceived and not inside the pop-up's callback. A field without a window sends
        // nothing.
        field->selectionFunctionObject = [this](UIPopupField* chosen, UIMenuItem* item) {
            UIWindow* window = chosen->Window();
            if (item != nullptr && item->Message() != nullptr && window != nullptr) {
                CxMessage message(*item->Message());
                window->PostMessageTo(&message, this);
            }
        };
        return field;
    };
    mStartPopup = popup("startformat", "Start", kStartFormat, false,
                        "Set position display mode.\nThere are several timecode formats to choose from.");
    mLengthPopup = popup("lengthformat", "(Length)", kLengthFormat, true,
                         "Display length (optional).\nThere are several timecode formats to choose from.");
    mHeaderSpacer = new UIView(UIView::kKindNone, "structurespacer", 0, 0);
    header->AddChild(mStartPopup);
    header->AddChild(mHeaderSpacer);
    header->AddChild(mLengthPopup);
    header->AddChild(new UITextView("Name ", nullptr, UIControl::kRoleNormalText, false));
    page->AddChild(header);
    auto* list = new StructureList(this);
    mList = list;
    mList->SetSizeLimits(200, 6000, 120, 6000, 1.0f, 0.5f);
    page->AddChild(mList);
    // Scales, progressions and phrases dragged from the browsers land on the rows. The page takes them
    // (the list's slots for codes hold its rows' and files'); the list is the page's child, so it lives as
    // long as the callback.
    for (const uint32 code : {kDropScale, kDropProgression, kDropPhrase})
        page->AddAcceptedCode(code);
    // The callback holds the list and not the page, so a drop that arrives after Orphan finds no
    // owner and is ignored.
    page->SetDropCallback([list](UIView*, CxMessage* message) { list->TakeRecordDrop(message); });
    MarkFormats();
    SizeHeaderSpacer();
    return page;
}

// The lower and upper limits are equal, so the spacer keeps exactly this width however the header
// is stretched. The width depends on the start format, so this has to run again when the format
// changes between clock and other texts.
void StructureInspector::SizeHeaderSpacer() {
    const float width = 13.0f + StructureListRow::StartColumnWidth(mPositionFormat > 1);
    mHeaderSpacer->SetSizeLimits(width, width, 1, 1, UIView::kWeightFixed, 0.5f);
}

// In the length menu "Hide" is item 0, so format -1 marks item 0 and format 1, "Bars.Beats", marks
// item 2. The start menu has no such shift. Both formats are clamped beforehand, so one item in
// each menu gets the mark.
void StructureInspector::MarkFormats() {
    for (int32 i = 0; i < mStartPopup->Menu()->CountItems(); ++i)
        mStartPopup->Menu()->ItemAt(i)->SetMarked(i == mPositionFormat);
    for (int32 i = 0; i < mLengthPopup->Menu()->CountItems(); ++i)
        mLengthPopup->Menu()->ItemAt(i)->SetMarked(i == mLengthFormat + 1);
    mStartPopup->UpdateLabel();
    mLengthPopup->UpdateLabel();
}

// The tools are closed before the base releases the panel, because CloseRowTools reaches them
// through the linked host window.
void StructureInspector::ReleasePanel() {
    CloseRowTools();
    UIInspector::ReleasePanel();
}

// Sends the list a notice under the window's view lock and does nothing when that lock is refused.
// RebuildList sends the same notice directly, as it already holds the lock when there is a window.
void StructureInspector::CloseRowTools() {
    // Without a host window the panel is gone already, and the tools with it.
    if (UIWindow* window = Link().hostWindow) {
        if (window->LockViews()) {
            mList->Notice(kCloseRowTools);
            window->UnlockViews();
        }
    }
}

// Holds a stored or received format within lowest..kLastFormat, so it can index the name table. A
// value of -3 becomes -1 for the length and 0 for the start.
int32 StructureInspector::ClampFormat(int32 format, int32 lowest) {
    return format < lowest
               ? lowest
               : (format > StructureListRow::kLastFormat ? StructureListRow::kLastFormat : format);
}

// Key codes are tried first, then events, which rebuild the list, then the page's own commands; a
// code that matches nothing goes to the base. Keys and events answer 0, the other codes handled
// here 1.
int32 StructureInspector::MessageReceived(CxMessage* message) {
    const uint32 code = message->what;
    if (ActiveViewCommand(code))
        return 0;
    if (code == kEvent) {
        const char* name = nullptr;
        // Events are passed over while the panel is not shown. An open request does not depend on
        // them, since it rebuilds the list itself before the panel opens.
        if (message->FindString("name", &name) != kCxOk || name == nullptr || !PanelLinkIsShown(Link()))
            return 0;
        void* object = nullptr;
        message->FindPointer("object", &object);
        // The fragment named by the event is to be selected by the rebuild below. AddRows only
        // compares this pointer with the fragments it meets, so one that is not in the tree
        // matches no row.
        if (std::strcmp(name, "SongStructureChanged") == 0 && object != nullptr)
            mToSelect = static_cast<SongFragment*>(object);
        // The song editor may take the same event after this page: its object is the fragment shown.
        const bool shown = std::strcmp(name, "ActiveViewChanged") == 0 && object != nullptr;
        RebuildList(shown ? static_cast<SongFragment*>(object) : nullptr);
        return 0;
    }
    if (code == kOpen) {
        void* object = nullptr;
        SongFragment* fragment = nullptr;
        if (message->FindPointer("object", &object) == kCxOk && object != nullptr && mHost.lockSong) {
            if (Song* song = mHost.lockSong()) {
                // The pointer comes from a message and may be older than the current tree, so it
                // is looked up first and "selected" is written only on a match.
                if (song->GetRoot()->FindInSubtree(static_cast<SongFragment*>(object)) != nullptr) {
                    fragment = static_cast<SongFragment*>(object);
                    song->GetRoot()->ClearSelection();
                    fragment->selected = 1;
                }
                mHost.unlockSong(song);
            }
        }
        // Null when the object was not found. That also drops an earlier wish, and RebuildList
        // then keeps the selection by row index.
        mToSelect = fragment;
        RebuildList();
        if (fragment != nullptr)
            RaiseEvent("FragmentSelectionChanged", nullptr, fragment, 0, nullptr, false);
        if (!PanelLinkIsShown(Link()))
            OpenAtRequest(*this, *message, mHost.mainWindow ? mHost.mainWindow() : nullptr, kOpenKind);
        return 1;
    }
    if (code == kStartFormat || code == kLengthFormat) {
        int32 format = 0;
        if (message->FindInt32("format", &format) != kCxOk)
            return 1;
        if (code == kStartFormat)
            mPositionFormat = ClampFormat(format, 0);
        else
            mLengthFormat = ClampFormat(format, -1);
        MarkFormats();
        RebuildList();
        // Only the start format changes the width of the first column, so the length format leaves
        // the spacer alone. The layout is touched only with the window's views locked.
        UIWindow* window = code == kStartFormat ? mHeaderSpacer->Window() : nullptr;
        if (window != nullptr && window->LockViews()) {
            SizeHeaderSpacer();
            if (UIView* header = mHeaderSpacer->Parent()) {
                header->RequestRelayout(0, CxPoint());
                header->Invalidate();
            }
            window->UnlockViews();
        }
        return 1;
    }
    if (code == kColourChanged) {
        // A drag over the swatch changes the colour many times: one step for the whole drag.
        Step("*Part/Line colour changed");
        return 1;
    }
    if (code == kMoved) {
        Step("Part/Line moved");
        return 1;
    }
    if (code == kDropScale) {
        DropScale(message);
        return 1;
    }
    if (code == kDropProgression) {
        DropProgression(message);
        return 1;
    }
    if (code == kDropPhrase) {
        DropPhrase(message);
        return 1;
    }
    if (code == kAddAfter || code == kAddBefore || code == kDuplicate || code == kRepeat || code == kDelete) {
        void* fragment = nullptr;
        if (message->FindPointer("fragment", &fragment) == kCxOk)
            RowCommand(code, static_cast<SongFragment*>(fragment));
        return 1;
    }
    // Answered as handled with no further action, so these codes do not reach the base.
    if (code == FourCC("DRch") || code == FourCC("DRin") || code == FourCC("DRmo"))
        return 1;
    return UIInspector::MessageReceived(message);
}

// Turns a key code into a fragment to show: offset 0 is the whole composition, 1..9 the parts or
// lines in the order CollectByLevel lists them. kLineKeys + 3 therefore takes entry 2, the third
// line. A code in either run counts as handled even when nothing is found to show.
bool StructureInspector::ActiveViewCommand(uint32 code) {
    const bool parts = code >= kPartKeys && code <= kPartKeys + 9;
    const bool lines = code >= kLineKeys && code <= kLineKeys + 9;
    if (!parts && !lines)
        return false;
    const int32 index = int32(code - (parts ? kPartKeys : kLineKeys));
    SongFragment* chosen = nullptr;
    if (mHost.lockSong) {
        if (Song* song = mHost.lockSong()) {
            if (index == 0) {
                chosen = song->GetRoot();
            } else {
                CxList found;
                const int32 level = parts ? SongFragment::kPartLevel : SongFragment::kLineLevel;
                song->GetRoot()->CollectByLevel(found, level, level, true);
                chosen = static_cast<SongFragment*>(found.ItemAt(index - 1));
            }
            mHost.unlockSong(song);
        }
    }
    // Raised after the song has been unlocked, so receivers can lock it themselves.
    if (chosen != nullptr)
        RaiseEvent("ActiveViewChanged", nullptr, chosen, 0, nullptr, false);
    return true;
}

// An invoked row is only announced with ActiveViewChanged. A selected or context-pressed row
// becomes the song's one selected fragment and may bring up the master track page. Other events
// end without effect.
void StructureInspector::ListNotification(int32 event, int32 index) {
    SongFragment* fragment = nullptr;
    {
        // A press delivers after it has let the view lock go, while the page may rebuild the rows on its
        // looper under it.
        const UIViewLock lock(mList->Window());
        // The index may be older than the last rebuild, so it is checked against the present rows
        // under the view lock, and the fragment is taken out before the lock goes.
        UIListItem* row = index >= 0 && index < mList->CountItems() ? mList->ItemAt(index) : nullptr;
        fragment = row != nullptr ? static_cast<SongFragment*>(row->Data()) : nullptr;
    }
    if (fragment == nullptr)
        return;
    if (event == UIListView::kEventInvoked) {
        RaiseEvent("ActiveViewChanged", nullptr, fragment, 0, nullptr, false);
        mList->Invalidate();
        return;
    }
    if (event != UIListView::kEventSelected && event != UIListView::kEventContextPress)
        return;
    if (!mHost.lockSong)
        return;
    Song* song = mHost.lockSong();
    if (song == nullptr)
        return;
    // A row left from an older composition selects nothing.
    const bool current = song->GetRoot()->FindInSubtree(fragment) != nullptr;
    if (current) {
        song->GetRoot()->ClearSelection();
        fragment->selected = 1;
    }
    mHost.unlockSong(song);
    // The host is called only after the song is unlocked, and not at all for a fragment that is no
    // longer in the tree.
    if (!current || !mHost.openMasterTrack)
        return;
    // A context press opens the master track page in any case. A plain selection only refreshes it
    // when it is already shown, so walking through the rows does not bring it up.
    if (event == UIListView::kEventContextPress || (mHost.masterTrackShown && mHost.masterTrackShown())) {
        const CxRect frame = mList->Window() != nullptr ? mList->Frame() : CxRect(0, 0, 0, 0);
        mHost.openMasterTrack(fragment, mList->Window(), CxPoint(frame.right, frame.top));
    }
}

// Adds the fragment's row, then calls itself for the children, so the rows come in outline order.
// Children at kSectionLevel or deeper are left out; their chords appear in the line's own text. It
// reads the tree and changes the list, so it has to run as in RebuildList, with the song locked
// and the views too when there is a window.
void StructureInspector::AddRows(SongFragment* fragment, UIListItem* parentRow) {
    auto* row = new StructureListRow(fragment, mPositionFormat, mLengthFormat);
    // The swatch's change comes on the window's thread: the step is written on the page's looper.
    row->colourChanged = [this] { PostWhat(kColourChanged, true, 0); };
    if (fragment == mCurrent) {
        // The part or line the song editor shows.
        row->SetTextColors(0xFF59ADEA, 0xFF005C9E);
        row->SetSecondaryTextColors(0xFF59ADEA, 0xFF005C9E);
    }
    mList->AddItem(row, -1, parentRow);
    if (fragment->selected)
        row->Select();
    // Only remembered here: RebuildList selects the row once all rows are in place and laid out.
    if (fragment == mToSelect)
        mRowToSelect = row;
    for (int32 i = 0; i < fragment->CountChildren(); ++i) {
        SongFragment* child = fragment->ChildAt(i);
        if (child->level < SongFragment::kSectionLevel)
            AddRows(child, row);
    }
    // Done after the children have been added, so the row already has what it is to show or fold
    // away.
    mList->SetExpanded(row, fragment->collapsed == 0);
}

// Replaces all rows while keeping the scroll position, the folding and the selection. The old rows
// are read before they are removed, the new ones are added under the song lock, and scrolling and
// selecting wait for the layout. It also works before the list has a window; with one, a refused
// view lock leaves the old rows as they are.
void StructureInspector::RebuildList(const SongFragment* shown) {
    if (!mHost.lockSong)
        return;
    mCurrent = shown != nullptr ? shown : (mHost.currentFragment ? mHost.currentFragment() : nullptr);
    UIWindow* window = mList->Window();
    if (window != nullptr) {
        if (!window->LockViews())
            return;
        // Drawing stays off while the rows are replaced, so the empty or half-filled list is not
        // painted.
        window->EnableDrawing(false);
    }
    const CxPoint scroll = mList->ScrollOffset();
    const int32 previous = mList->CurrentSelection(0);
    // Each row's expanded state lives in its fragment across rebuilds.
    for (int32 i = 0; i < mList->CountItems(); ++i) {
        auto* row = static_cast<StructureListRow*>(mList->ItemAt(i));
        if (row->ChildCount() > 0)
            row->Fragment()->collapsed = row->IsExpanded() ? 0 : 1;
    }
    // The tools were made for one of the rows, so they are closed before the rows are removed.
    mList->Notice(kCloseRowTools);
    mList->RemoveAllItems();
    // The names begin after the column of starts, as wide as the position format needs.
    mList->SetMetrics(kIndentBase + StructureListRow::StartColumnWidth(mPositionFormat > 1), -1, -1);
    mRowToSelect = nullptr;
    if (Song* song = mHost.lockSong()) {
        AddRows(song->GetRoot(), nullptr);
        mHost.unlockSong(song);
    }
    mList->RelayoutItems(true);
    mList->ScrollTo(scroll);
    if (mRowToSelect != nullptr) {
        if (mToolsForSelection) {
            mList->ScrollToItem(mRowToSelect);
            mList->SelectItem(mRowToSelect, false, false, true);
        } else {
            mList->SelectItem(mRowToSelect, false, false, false);
        }
        // Cleared only when its row was found, so a fragment that is not in the tree yet is tried
        // again at the next rebuild.
        mToSelect = nullptr;
    } else if (previous >= 0 && mList->CountItems() > 0) {
        // With no fragment asked for, the former row index is used and held to the last row: index
        // 7 with five rows left becomes 4.
        mList->SelectIndex(previous < mList->CountItems() ? previous : mList->CountItems() - 1);
    }
    // The flag counts for one rebuild, whether or not a row was found for it.
    mToolsForSelection = false;
    if (window != nullptr) {
        window->UnlockViews();
        window->EnableDrawing(true);
    }
}

// Replaces the record in a copy of the message and posts that to the page. A scale or progression
// becomes bytes under its old name. A phrase becomes a new object, and "delete_phrase" tells
// DropPhrase that it now owns it.
void StructureInspector::TakeDrop(const CxMessage& dropped) {
    UIWindow* window = mList->Window();
    if (window == nullptr)
        return;
    // The browsers drag pointers to their records, which may go before the page's looper reads them: the
    // page gets copies taken now.
    CxMessage drop(dropped);
    void* pointer = nullptr;
    PhraseDefinition* copied = nullptr;
    if (drop.what == kDropScale && drop.FindPointer("scale", &pointer) == kCxOk && pointer != nullptr) {
        CxBuffer buffer;
        static_cast<const Scale*>(pointer)->WriteChunk(buffer);
        drop.RemoveName("scale");
        // After WriteChunk the buffer's offset is the number of bytes written; DropScale reads
        // them back with ReadChunk.
        drop.AddData("scale", kCxTypeBuffer, buffer.buffer, uint32(buffer.offset));
    } else if (drop.what == kDropProgression && drop.FindPointer("chordprogression", &pointer) == kCxOk &&
               pointer != nullptr) {
        CxBuffer buffer;
        static_cast<const ChordProgression*>(pointer)->WriteChunk(buffer);
        drop.RemoveName("chordprogression");
        drop.AddData("chordprogression", kCxTypeBuffer, buffer.buffer, uint32(buffer.offset));
    } else if (drop.what == kDropPhrase && drop.FindPointer("phrase", &pointer) == kCxOk &&
               pointer != nullptr) {
        bool handedOver = false;
        drop.FindBool("delete_phrase", &handedOver);
        // A phrase the source has already handed over needs no copy, since the receiver will own
        // it anyway.
        if (!handedOver) {
            copied = new PhraseDefinition();
            copied->Copy(*static_cast<const PhraseDefinition*>(pointer));
            drop.ReplacePointer("phrase", copied);
            drop.RemoveName("delete_phrase");
            drop.AddBool("delete_phrase", true);
        }
    }
    // When the post fails no receiver will delete the copy, so it is deleted here. If nothing was
    // copied the pointer is null and the delete does nothing. After a successful post DropPhrase
    // owns the copy.
    if (window->PostMessageTo(&drop, this) != 0)
        delete copied;
}

// Finds the row under the message's "drop_point" at the time the message is handled, not when the
// mouse was let go. Null when the point is missing, lies outside the list or hits no row, and the
// callers then leave the song unchanged.
SongFragment* StructureInspector::DropTarget(CxMessage* message) {
    CxPoint point;
    if (message->FindPoint("drop_point", &point) != kCxOk || !mList->Frame().Contains(point))
        return nullptr;
    const int32 index = mList->IndexAtPoint(point);
    UIListItem* row = index >= 0 ? mList->ItemAt(index) : nullptr;
    return row != nullptr ? static_cast<SongFragment*>(row->Data()) : nullptr;
}

void StructureInspector::DropScale(CxMessage* message) {
    Scale dropped;
    void* pointer = nullptr;
    const void* data = nullptr;
    uint32 size = 0;
    // Both forms are accepted: a pointer to a scale, or the bytes that TakeDrop puts in its place.
    // Bytes that ReadChunk cannot take end the drop without a change.
    if (message->FindPointer("scale", &pointer) == kCxOk && pointer != nullptr) {
        dropped = *static_cast<const Scale*>(pointer);
    } else if (message->FindData("scale", kCxTypeBuffer, &data, &size) == kCxOk && data != nullptr) {
        CxBuffer buffer(data, int32(size));
        if (dropped.ReadChunk(buffer) != 0)
            return;
    } else {
        return;
    }
    SongFragment* target = DropTarget(message);
    if (target == nullptr || !mHost.lockSong)
        return;
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    // The views are locked before the song, in the same order as in EditFragment and RebuildList;
    // the opposite order could make two threads wait for each other.
    if (main != nullptr && !main->LockViews())
        return;
    bool applied = false;
    CxString named;
    if (Song* song = mHost.lockSong()) {
        // A fragment of an older composition (an undo came between) is left alone.
        if (song->GetRoot()->FindInSubtree(target) != nullptr) {
            const bool hadScale = target->scale.IsUsable();
            // Read before the assignment below overwrites it. D Dorian dropped on a fragment in G
            // becomes G Dorian, while a fragment without a usable scale takes the dropped one in
            // D.
            const int16 base = target->scale.Base();
            target->scale = dropped;
            target->scale.enabled = true;
            // The dropped mode moves to the key the fragment was in.
            if (hadScale)
                target->scale.SetBase(base);
            song->InvalidateRange(0, 0x7FFFFF, true);
            named.SetTo(target->scale.ReadableName());
            applied = true;
        }
        mHost.unlockSong(song);
    }
    if (main != nullptr)
        main->UnlockViews();
    if (!applied)
        return;
    // The event and the host's callback come only now, with both locks released, so their
    // receivers can take them.
    RaiseEvent("FragmentDataChanged", nullptr, target, 0, nullptr, false);
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
    RebuildList();
    // The scale is saved with the composition: the drop is a step, or undo and the quit question miss it.
    Step((std::string("Scale '") + named.Text() + "' dropped").c_str());
}

// Runs the edit with the main window's views and the song locked, and returns the edit's own
// answer. It is also false when the fragment is null or no longer in the tree, or when a lock is
// refused. Without a main window only the song is locked. Events and history steps belong after
// the call, when the locks are free again.
bool StructureInspector::EditFragment(SongFragment* fragment, const std::function<bool(Song* song)>& edit) {
    if (fragment == nullptr || !mHost.lockSong)
        return false;
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    if (main != nullptr && !main->LockViews())
        return false;
    bool changed = false;
    if (Song* song = mHost.lockSong()) {
        // A fragment of an older composition (an undo came between) is left alone.
        if (song->GetRoot()->FindInSubtree(fragment) != nullptr)
            changed = edit(song);
        mHost.unlockSong(song);
    }
    if (main != nullptr)
        main->UnlockViews();
    return changed;
}

void StructureInspector::DropProgression(CxMessage* message) {
    ChordProgression progression;
    SongFragment* target = DropTarget(message);
    if (target == nullptr || !ChordProgression::FindInMessage(*message, "chordprogression", progression) ||
        progression.CountChords() == 0)
        return;
    // Kept for the wording of the step below, which is put together after the edit has released
    // its locks.
    const int32 level = target->level;
    if (!EditFragment(target, [&](Song* song) {
            // On the composition each part in turn gets the progression for its lines, on a part
            // just that part's lines, and on a line the line itself. Any other level answers
            // false, so no event or step follows.
            if (level == SongFragment::kRootLevel) {
                for (int32 i = 0; i < target->CountChildren(); ++i)
                    AssignProgressionToLines(&progression, target->ChildAt(i), 0, false);
            } else if (level == SongFragment::kPartLevel) {
                AssignProgressionToLines(&progression, target, 0, false);
            } else if (level == SongFragment::kLineLevel) {
                AssignProgression(&progression, target, 0, true);
            } else {
                return false;
            }
            song->LinkPhrasesToLines();
            song->UpdateStructureAndTracks();
            song->InvalidateAll();
            song->InvalidateRange(0, 0x7FFFFF, true);
            return true;
        }))
        return;
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
    // No fragment is named, so this page, which also receives the event, does not change the
    // fragment it means to select.
    RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    // The edit has refused the other levels, so what is left over here can only be a line.
    const char* where = level == SongFragment::kRootLevel   ? "composition"
                        : level == SongFragment::kPartLevel ? "verse"
                                                            : "line";
    char step[400];
    std::snprintf(step, sizeof(step), "Progression '%s' assigned to %s", progression.GetName(), where);
    if (mHost.addHistoryStep)
        mHost.addHistoryStep(step);
    RebuildList();
}

void StructureInspector::DropPhrase(CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("phrase", &pointer) != kCxOk)
        return;
    // Stays false when the message has no such entry, and the phrase then remains with its owner.
    // When it is true, the owner below deletes the phrase on every way out, the early returns
    // included.
    bool handOver = false;
    message->FindBool("delete_phrase", &handOver);
    // The drop source hands the phrase over when it says so.
    std::unique_ptr<PhraseDefinition> owned(handOver ? static_cast<PhraseDefinition*>(pointer) : nullptr);
    const auto* phrase = static_cast<const PhraseDefinition*>(pointer);
    SongFragment* target = DropTarget(message);
    if (target == nullptr)
        return;
    Track* track = mHost.shownTrack ? mHost.shownTrack() : nullptr;
    // Without a shown track there is nowhere to put the phrase: the user is told, and the song is
    // not touched.
    if (track == nullptr) {
        if (mHost.message)
            mHost.message(kNoTrackForPhrase);
        return;
    }
    const int32 level = target->level;
    // Filled in during the edit, while the song is locked and the track is known to be in it; the
    // step text needs the name after that.
    CxString trackName;
    const bool filled =
        phrase != nullptr && EditFragment(target, [&](Song* song) {
            // The track may have left the song since the page showed it.
            if (song->tracks.IndexOf(track) < 0 || track->GetKind() == Track::kAudioTrack ||
                target->length <= 0)
                return false;
            const int32 before = track->TrackPhraseCount();
            // The phrase is given the target's whole span, from its position to position + length,
            // which is why a length of zero or less was refused above.
            track->InsertNewPhrase(*phrase, target->position, target->position + target->length, 0, false);
            track->Update();
            trackName = track->GetDisplayName();
            return track->TrackPhraseCount() != before;
        });
    // A true result means that the phrase was not null, so its name is read without another test.
    if (filled && mHost.addHistoryStep) {
        const char* what = level == SongFragment::kRootLevel   ? "Composition"
                           : level == SongFragment::kPartLevel ? "Part"
                                                               : "Line";
        char step[600];
        std::snprintf(step, sizeof(step), "%s filled with phrase '%s' in '%s'", what, phrase->name.Text(),
                      trackName.Text());
        mHost.addHistoryStep(step);
    }
    if (mHost.trackContentsChanged)
        mHost.trackContentsChanged();
}
