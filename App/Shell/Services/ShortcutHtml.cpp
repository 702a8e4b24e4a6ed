/*
 * Builds the shortcut table as one HTML string and saves it in a one-column or a two-column form.
 * HtmlDocument joins the style and header pieces in a fixed order, then walks the whole shortcut
 * list once for each exported group and hands the entries to a Rows object, which appends to the
 * same string. The two export methods differ only in the flag they pass, and both report an
 * incomplete write as a failure.
 */
#include "App/Shell/Services/ShortcutRegistry.h"

#include "CORVEX/UtilityKit/FileHelpers.h"

#include <cstdio>
#include <string>

namespace {

// The order here is the order of the sections in the document; entries of a group not listed are
// left out.
constexpr uint32 kExportedGroups[] = {FourCC("trak"), FourCC("time"), FourCC("mast"), FourCC("work"),
                                      FourCC("edit")};

// Leaves the style element open for the two row classes that HtmlDocument adds; kHeader closes it.
constexpr const char* kStyleStart =
    "<style type=\"text/css\">.tg  {border-collapse:collapse;border-spacing:0;border-color:#ccc;}.tg "
    "td{font-family:Arial, sans-serif;font-size:14px;padding:10px "
    "5px;border-style:solid;border-width:0px;overflow:hidden;word-break:normal;border-color:#ccc;color:#333;"
    "background-color:#fff;border-top-width:1px;border-bottom-width:1px;}.tg th{font-family:Arial, "
    "sans-serif;font-size:14px;font-weight:normal;padding:10px "
    "5px;border-style:solid;border-width:0px;overflow:hidden;word-break:normal;border-color:#ccc;color:#333;"
    "background-color:#f0f0f0;border-top-width:1px;border-bottom-width:1px;}.tg "
    ".tg-e3zv{font-weight:bold}.tg "
    ".tg-9hbo{font-weight:bold;vertical-align:top}";
constexpr const char* kShaded = ".tg .tg-b7b8{background-color:#f9f9f9;vertical-align:top}";
constexpr const char* kPlain = ".tg .tg-yw4l{vertical-align:top}";
// Ends with the header row still open, so that kHeaderRight can add its cells before HtmlDocument
// closes the row.
constexpr const char* kHeader =
    "</style><table class=\"tg\">  <tr>    <th class=\"tg-e3zv\">Action<br></th>    "
    "<th class=\"tg-9hbo\">Shortcut</th>";
constexpr const char* kHeaderRight = "    <th class=\"tg-yw4l\"></th>    <th class=\"tg-9hbo\">Action</th>   "
                                     " <th class=\"tg-9hbo\">Shortcut</th>";

// Rows alternate between the shaded and the plain cell class by one counter over the whole table.
class Rows {
public:
    Rows(std::string& out, bool twoColumns) : mOut(out), mTwo(twoColumns) {}

    void Heading(const char* name) {
        Open("<tr> \t");
        Cell(std::string("<b>") + name + "</b>");
        Cell("");
        // The two-column form needs five cells to match its header: the left pair, a spacer and
        // the right pair.
        if (mTwo) {
            Empty();
            Empty();
            Empty();
        }
        Close();
    }
    void Entry(const std::string& name, const std::string& keys, const std::string* rightName,
               const std::string* rightKeys) {
        Open("<tr>     ");
        Cell(name);
        Cell(keys);
        if (mTwo) {
            Empty();
            Cell(rightName != nullptr ? *rightName : std::string());
            Cell(rightKeys != nullptr ? *rightKeys : std::string());
        }
        Close();
    }
    void Blank() { Entry("", "", nullptr, nullptr); }

private:
    void Open(const char* start) {
        // Chooses the class for the whole row, so it must run before a cell is added. Counts 0, 1
        // and 2 give shaded, plain, shaded. Headings and blank rows count too, so after a group
        // with an odd number of rows the next heading has the other shade.
        mClass = mCount++ % 2 == 0 ? "tg-b7b8" : "tg-yw4l";
        mOut += start;
    }
    void Cell(const std::string& text) {
        mOut += std::string("<td class=\"") + mClass + "\">" + text + "<br></td>     ";
    }
    void Empty() { mOut += std::string("<td class=\"") + mClass + "\"></td>     "; }
    void Close() { mOut += "</tr>"; }

    std::string& mOut;
    bool mTwo;
    int32 mCount = 0;
    const char* mClass = "";
};

} // namespace

std::string ShortcutRegistry::EscapeHTML(const char* text) {
    std::string out;
    // A null text gives an empty result. Replacing the angle brackets keeps the text for an
    // unassigned shortcut visible instead of being read as a tag.
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        if (*c == '<')
            out += "&lt;";
        else if (*c == '>')
            out += "&gt;";
        else
            out += *c;
    }
    return out;
}

std::string ShortcutRegistry::HtmlDocument(bool twoColumns) const {
    std::string out = kStyleStart;
    out += twoColumns ? std::string(kPlain) + kShaded : std::string(kShaded) + kPlain;
    out += kHeader;
    if (twoColumns)
        out += kHeaderRight;
    out += "  </tr>";
    Rows rows(out, twoColumns);
    const int32 count = CountShortcuts();
    for (const uint32 group : kExportedGroups) {
        rows.Heading(GetFocusGroupName(group));
        for (int32 i = 0; i < count; ++i) {
            const ShortcutEntry* entry = ShortcutAt(i);
            if (entry->focusGroup != group)
                continue;
            const std::string keys = EscapeHTML(GetShortcutText(*entry).Text());
            // Only the entry directly after this one in the list can be its partner. With entries
            // of the group at 4, 5 and 7, one row holds 4 and 5, and 7 stands alone unless 8
            // belongs to the group too.
            const ShortcutEntry* next = twoColumns && i + 1 < count ? ShortcutAt(i + 1) : nullptr;
            if (next != nullptr && next->focusGroup == group) {
                const std::string nextName = next->name.Text();
                const std::string nextKeys = EscapeHTML(GetShortcutText(*next).Text());
                rows.Entry(entry->name.Text(), keys, &nextName, &nextKeys);
                // The partner is already written, so the loop must pass it by.
                ++i;
            } else {
                rows.Entry(entry->name.Text(), keys, nullptr, nullptr);
            }
        }
        rows.Blank();
    }
    return out;
}

int32 ShortcutRegistry::ExportHTML(const char* path) const {
    const std::string document = HtmlDocument(false);
    return WriteFileAtomically(path, document.data(), document.size()) == int64(document.size()) ? 0 : -1;
}

int32 ShortcutRegistry::ExportHTMLTwoColumns(const char* path) const {
    const std::string document = HtmlDocument(true);
    return WriteFileAtomically(path, document.data(), document.size()) == int64(document.size()) ? 0 : -1;
}
