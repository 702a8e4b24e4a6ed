// A browser's stored preferences: any flattened message read as the phrase and rhythm browsers' stored
// options builds both browsers over a small library, their patterns stay within the expression size, and
// what they store as they go builds browsers that store the same again.
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/RhythmBrowser.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Allocates a small two-note pattern and hands the pointer to the caller, which passes it on to a
// library.
PhraseDefinition* Pattern(const char* name) {
    auto* definition = new PhraseDefinition();
    definition->name = name;
    definition->length = 512;
    definition->AddNote(PhraseNote(0, 200, 60, -1));
    definition->AddNote(PhraseNote(256, 200, 64, -1));
    return definition;
}

// The registry is declared first because the phrase library is given its address: it is built
// before that library and destroyed after it.
struct Libraries {
    Libraries() {
        BuildGeneratorRegistry(registry);
        // Must be set before a browser is built, as RoundTrip expects the library to have a view
        // by then.
        Database2::SetViewFactory(&MakeRecordListView);
        const std::string& folder = FuzzScratchFolder();
        phrases = std::make_unique<PhraseDB>(folder.c_str(), PhraseDB::kFactoryFile, &registry);
        phrases->StorePhrase(1, Pattern("Piano"), "Pop");
        phrases->StorePhrase(1, Pattern("Ballad"), "Pop\\Ballads");
        rhythms = std::make_unique<RhythmDB>(folder.c_str(), "Rhythms.qvRHYT");
        rhythms->AddRhythm(true, Pattern("Eights"), "Samples");
    }
    GeneratorRegistry registry;
    std::unique_ptr<PhraseDB> phrases;
    std::unique_ptr<RhythmDB> rhythms;
};

// Built once, on the first input that can be read, and kept for the whole run, so whatever a
// browser changes in a library is still there for later inputs.
Libraries& Shared() {
    static Libraries libraries;
    return libraries;
}

// The patterns a browser stored.
std::vector<std::string> Stored(const CxMessage& prefs) {
    std::vector<std::string> texts;
    for (const char* key : {"phr_display", "phr_group", "phr_sort", "phr_filter"}) {
        const char* text = nullptr;
        texts.push_back(prefs.FindString(key, &text) == 0 && text != nullptr ? text : "<none>");
    }
    return texts;
}

// Builds the browser over the stored options and deletes it; returns what it stored.
template <typename Browser>
CxMessage RoundTrip(const CxMessage& options, const char* name, Database2* library) {
    Context app("app");
    auto* prefs = new CxMessage();
    prefs->AddMessage(name, options);
    // The options have to be in place before the browser is constructed.
    app.SetPreferences(prefs, false);
    auto* browser = new Browser(&app, name, library);
    RecordView* view = library->view.get();
    FUZZ_CHECK(view != nullptr);
    // The text must end inside its array, terminator included, however long the stored option was.
    FUZZ_CHECK(std::strlen(view->row_pattern) < sizeof view->row_pattern);
    FUZZ_CHECK(std::strlen(view->filter_expression) < sizeof view->filter_expression);
    const int32 mask = browser->KindMask();
    FUZZ_CHECK(mask >= 0);
    // Deleted before the preferences are read, so that anything stored up to and during
    // destruction is in the result. If nothing was stored under the name, the result stays an
    // empty message.
    delete browser;
    CxMessage result;
    if (app.Preferences() != nullptr)
        app.Preferences()->FindMessage(name, &result);
    return result;
}

// The input itself is not compared, since a browser may replace what it cannot use. If the input
// lacks phr_sort and the first browser stores a default, the second must store that same default.
template <typename Browser> void Check(const CxMessage& options, const char* name, Database2* library) {
    const CxMessage first = RoundTrip<Browser>(options, name, library);
    const CxMessage second = RoundTrip<Browser>(first, name, library);
    for (const std::string& text : Stored(second))
        FUZZ_CHECK(text.size() <= 1024);
    // Equality also carries the length limit, checked on the second result only, over to the
    // first.
    FUZZ_CHECK(Stored(first) == Stored(second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16)
        return 0;
    CxMessage options;
    // Bytes that do not form a message end the run here, before the libraries are built.
    if (options.Unflatten(data, static_cast<uint32>(size)) != 0)
        return 0;
    Libraries& libraries = Shared();
    // Both browsers get the same options, each under its own preference name and over its own
    // library.
    Check<PhraseBrowser>(options, "PhraseDB", libraries.phrases.get());
    Check<RhythmBrowser>(options, "RhythmDB", libraries.rhythms.get());
    return 0;
}
