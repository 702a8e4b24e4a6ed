// The song editor's tooltips: the header buttons explained by their state, the keyboard strip's hint and
// a chord section's chord, scale and tempo, found with the rows and header items the last paint laid out.

#include "App/SongEditor/SongEditor.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kMuted = "Track is muted.\nClick to unmute.";
constexpr const char* kNotMuted = "Track is not muted.\nClick to mute.";
constexpr const char* kSolo = "Track is solo.\nClick to give up solo status.";
constexpr const char* kNotSolo = "Track is not solo.\nClick to make it solo.";
constexpr const char* kKeyboardStrip =
    "Drag the piano keyboard (or use the mouse wheel) to move the notes vertically.\nCtrl-drag (or "
    "Ctrl-mouse wheel) will zoom the keyboard.\nDouble-click will reset the piano keyboard to its default "
    "view.";
// The keys take the last 32 pixels of a track header: with headerWidth 200, x beyond 168 from the
// frame's left edge.
constexpr float kKeyStripWidth = 32.0f;

// The first item that contains the point wins. The pointer belongs to the list and is good only
// while the list keeps that item.
const SongEditorHeaderItem* ItemAt(const HeaderItemList& list, float x, float y) {
    for (const auto& item : list) {
        if (item->Contains(x, y))
            return item.get();
    }
    return nullptr;
}

const char* MasterHeaderText(uint32 code) {
    switch (code) {
    case FourCC("keyb"):
        return "Click to override master track chords from your MIDI keyboard.\nWhen no keys are held down, "
               "the master track chords are used.";
    case FourCC("magn"):
        return "Enable to automatically transpose and invert chords for better voice leading.\nAll chords "
               "will follow the first chord. You can freely change the first chord.";
    case FourCC("voic"):
        return "Open chord voicing editor below the master track.";
    case FourCC("idea"):
        return "When enabled the master track will be regenerated, otherwise it remains unchanged.";
    case FourCC("gene"):
        return "Generate master track only.";
    default:
        return nullptr;
    }
}

// Takes the whole item and not just its code, because item.object is the track whose mute and solo
// state is told; without one these two buttons have no text.
const char* GroupHeaderText(const SongEditorHeaderItem& item, const Song* song) {
    const Track* owner = item.object;
    switch (item.code) {
    case FourCC("view"):
        return "Group track display options";
    case FourCC("over"):
        return song != nullptr && song->groupOverwrite > 0
                   ? "Group track overwrite mode enabled:\n- tracks are automatically selected based on "
                     "phrase "
                     "selection\n- clicking on a track will move all selected phrases to that track"
                   : "Group track overwrite mode disabled. Enable it\nto select tracks automatically based "
                     "on "
                     "phrase\nselection and move phrases to the track that you select.";
    case FourCC("trmu"):
        return owner == nullptr ? nullptr : owner->IsMuted() ? kMuted : kNotMuted;
    case FourCC("trso"):
        return owner == nullptr ? nullptr : owner->IsSolo() ? kSolo : kNotSolo;
    case FourCC("tred"):
        return "Enabling or disabling editing, or hiding the track in the group track.";
    default:
        return nullptr;
    }
}

const char* TrackHeaderText(uint32 code, const Track& track) {
    switch (code) {
    case FourCC("mute"):
        return track.IsMuted() ? kMuted : kNotMuted;
    case FourCC("solo"):
        return track.IsSolo() ? kSolo : kNotSolo;
    case FourCC("view"):
        return "Track display options";
    case FourCC("enve"):
        return track.lanesShown != 0
                   ? "Envelopes are displayed for editing.\nClick to hide envelopes."
                   : "Envelopes are hidden.\nClick to show them.\n(First you need to add MIDI "
                     "controllers\nor variations to a track and turn a\nparameter into an "
                     "envelope)";
    case FourCC("vst "):
        return "Open VSTi editor window.";
    case FourCC("idea"):
        return "Enable/disable inclusion in idea generation.";
    case FourCC("gene"):
        return "Generate track!";
    default:
        return nullptr;
    }
}

} // namespace

// Builds the text line by line: the chord's name or "Chord unassigned", warnings from its flags,
// the scale, then the tempo, such as 120.00 BPM.
std::string SongEditor::SectionSummary(const SongFragment& section) {
    std::string text;
    const Scale* scale = section.GetScale();
    if (const Chord* chord = section.GetChord()) {
        // The section hands out const objects, so the names are asked of local copies, here and
        // for the scale below; text takes the characters over while the copy still lives.
        Chord named = *chord;
        const char* name = named.NameText(15, scale);
        text = name != nullptr ? name : "";
        const uint32 status = chord->fitflags;
        // Value 1 is tested as a bit and the others as the whole value: 1 adds only the first
        // line, 2 only the conversion error, and 3 the first line alone.
        if ((status & 1) != 0)
            text += "\nChord has out of scale notes!";
        if (status == 2)
            text += "\nError: Chord could not be converted to relative!";
        else if (status == 4)
            text += "\nError: Not a 7-degree scale!";
        else if (status == 8)
            text += "\nError: Scale not suitable for harmonic functions!";
    } else {
        text = "Chord unassigned";
    }
    text += "\nScale: ";
    if (scale != nullptr) {
        Scale readable = *scale;
        text += readable.ReadableName();
    } else {
        text += "unassigned";
    }
    char tempo[48];
    std::snprintf(tempo, sizeof tempo, "\n%.2f BPM", double(section.GetTempo()));
    text += tempo;
    return text;
}

// Works out what lies under the point in two steps: first the chord sections of the master track,
// right of the header, then the buttons and keys inside the header. An empty string means no
// tooltip.
std::string SongEditor::ToolTipTextAt(CxPoint point) const {
    if (song == nullptr)
        return {};
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    // Rounds to whole pixels with an exact half going down: 10.5 gives 10, 10.6 gives 11.
    const float sx = std::floor(scroll.x + 0.499f);
    const float sy = std::floor(scroll.y + 0.499f);
    const float cx = std::trunc(point.x + sx - frame.left);
    const float cy = point.y + sy - frame.top;
    const float viewY = std::trunc(point.y - frame.top);
    // The ruler and master rows stay put while the others scroll, so the unscrolled height is
    // tried first and kept only if it hits one of those two. With the frame's top at 100 and a
    // vertical scroll of 300, y = 150 tries 50, then 350.
    const SongEditorRow* row = RowAtPoint(cx, viewY);
    if (row == nullptr || (row->kind != kRulerRow && row->kind != kMasterTrackRow))
        row = RowAtPoint(cx, std::trunc(cy));
    // The header does not move with the horizontal scroll, so its edge is tested with the raw
    // point, while the blocks below are compared with the scrolled cx.
    if (row != nullptr && row->kind == kMasterTrackRow && row->sectionBlocks &&
        point.x >= frame.left + float(headerWidth)) {
        for (const SectionBlock& block : *row->sectionBlocks) {
            // Both edges are excluded: a block at 200 with width 80 takes 201 to 279, and a point
            // between blocks gets no text.
            if (float(block.x) < cx && cx < float(block.x + block.width))
                return block.section != nullptr ? SectionSummary(*block.section) : std::string();
        }
        return {};
    }
    if (point.x >= frame.left + float(headerWidth))
        return {};
    // The fixed rows by the unscrolled height, the others by the scrolled one.
    const SongEditorRow* header = RowAtY(viewY, viewY + sy);
    if (header == nullptr)
        return {};
    const char* text = nullptr;
    switch (header->kind) {
    case kRulerRow:
        // Header items are tested with the raw point, here and in the cases below, not with cx or
        // cy.
        if (HeaderItemAt(timelineHeader, point.x, point.y) == FourCC("stru"))
            text = "Click to display parts and lines at the top of the timeline.";
        break;
    case kMasterTrackRow:
        text = MasterHeaderText(HeaderItemAt(masterHeader, point.x, point.y));
        break;
    case kTrackRow:
    case kGroupTrackRow:
        // The keys beside the header come before any button under them.
        if (point.x > frame.left + float(headerWidth) - kKeyStripWidth) {
            text = kKeyboardStrip;
        } else if (header->kind == kGroupTrackRow) {
            // GroupHeaderText needs the item itself for its track, so ItemAt is used instead of
            // HeaderItemAt.
            if (const SongEditorHeaderItem* item = ItemAt(groupHeader, point.x, point.y))
                text = GroupHeaderText(*item, song);
        } else if (header->track != nullptr && header->header) {
            text = TrackHeaderText(HeaderItemAt(*header->header, point.x, point.y), *header->track);
        }
        break;
    default:
        break;
    }
    return text != nullptr ? text : std::string();
}

void SongEditor::HelpRequested(CxPoint point) {
    // Cleared first, so that no text of an earlier spot stays when this one has none.
    SetHelpText(nullptr);
    const std::string text = ToolTipTextAt(point);
    if (!text.empty())
        SetHelpText(text.c_str());
}

// Compares texts, not positions: moving within a button changes nothing, and neighbouring sections
// with the same chord, scale and tempo count as one spot. Only a different text, the empty one
// included, leads to ForgetHelpView.
void SongEditor::FollowHelpSpot(CxPoint point) {
    std::string text = ToolTipTextAt(point);
    if (text == mHelpSpot)
        return;
    mHelpSpot = std::move(text);
    if (UIWindow* window = Window())
        window->ForgetHelpView(this);
}
