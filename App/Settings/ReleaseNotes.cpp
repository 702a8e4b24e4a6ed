/*
 * Holds the built-in release notes as one string and cuts such a text into display rows in two
 * steps. Lines turns the text into headings and notes with an optional detail, and Rows flattens
 * that result, giving each detail its own row after its note. Nothing is kept between calls, so
 * both work on whatever text they are passed.
 */
#include "App/Settings/ReleaseNotes.h"

#include <algorithm>

namespace {

// Carriage returns between lines; a tab starts a note's continuation row.
constexpr const char kNotes[] =
    "=v3.64 (24 January 2019)  \r"
    "Vellatone runs on Linux: windows on X, sound through ALSA or JACK\r"
    "MIDI input and output through the ALSA sequencer\tPorts are named after Vellatone\r"
    "The update check runs in the background\tThe window keeps working while the server answers\r"
    "Download Update opens the download page in your web browser\tThe installer is never run\r"
    "Bug reports name the Linux kernel release\r"
    "=v3.63\r"
    "Chord voicings can be edited for every chord size\r"
    "Phrases dropped from MIDI files keep their chords\r"
    "Faster drawing of long compositions\r"
    "=v3.62\r"
    "New themes and button shapes on the User Interface page\r"
    "Keyboard shortcuts can be saved and loaded\tThe shortcut table can be exported as a web page\r"
    "=v3.61\r"
    "MIDI import detects chords and scales\r"
    "Track templates load in the background\r"
    "=v3.60\r"
    "First release of Vellatone V3\r";

} // namespace

const char* ReleaseNotes::Text() {
    return kNotes;
}

std::vector<ReleaseNotes::Line> ReleaseNotes::Lines(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    for (int32 count = 0; count < kMaxLines && start < text.size(); ++count) {
        // Without a further carriage return find gives npos, and min turns that into the text's
        // end, so an unterminated last line is still read.
        const size_t end = std::min(text.find('\r', start), text.size());
        const std::string_view current = text.substr(start, end - start);
        // This can land one past the end: "a\rb" gives start 2, then 4, and the loop test stops
        // before substr could throw.
        start = end + 1;
        if (current.empty())
            break;
        Line line;
        if (current.front() == '=') {
            line.heading = true;
            line.text = current.substr(1);
        } else {
            const size_t tab = current.find('\t');
            line.text = current.substr(0, tab);
            // Only the first tab splits; later ones stay in the detail. A tab at the line's end
            // still sets hasDetail, with an empty detail.
            if (tab != std::string_view::npos) {
                line.hasDetail = true;
                line.detail = current.substr(tab + 1);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<ReleaseNotes::Row> ReleaseNotes::Rows(std::string_view text) {
    std::vector<Row> rows;
    for (Line& line : Lines(text)) {
        // The strings can be moved because the vector from Lines lives just for this loop.
        rows.push_back({line.heading ? RowKind::kHeading : RowKind::kNote, std::move(line.text)});
        if (line.hasDetail)
            rows.push_back({RowKind::kContinuation, std::move(line.detail)});
    }
    return rows;
}
