// "Save Selected Phrases" and its shortcut: the selected phrases into the phrase library under the
// group and rename fields' texts, repeats left out, each under a name its group does not hold yet.
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/IncrementNameNumber.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Names are kept to this many bytes; the counting up has room for its four more.
constexpr size_t kNameSize = 256;
// Past "v500" the numbers go on rather than replacing the record of the plain name.
constexpr uint32 kMaxNumber = 100000;

bool IsGeneratedDefinition(const PhraseDefinition& definition) {
    return (definition.flags & PhraseDefinition::kGenerated) != 0;
}

const Phrase* RootOf(const Phrase* phrase) {
    while (phrase->source != nullptr)
        phrase = phrase->source;
    return phrase;
}

} // namespace

int32 UIPhraseInspector::SaveCommand(uint32 code) {
    // The lane menu's "Save Selected Phrases" and its shortcut save the lane's phrases; with no lane known,
    // none.
    if (mHost == nullptr || !EditorKnown())
        return 1;
    // The base name: the rename field's text, for the shortcut the stored one when no field is built.
    std::string base = mRenameField != nullptr && mRenameField->Text() != nullptr ? mRenameField->Text() : "";
    if (mRenameField == nullptr && code == FourCC("SaPs"))
        base = PreferenceText("rename", "");
    char counted[kNameSize + 4] = {};
    std::snprintf(counted, kNameSize, "%s", base.c_str());
    std::string group = mGroupField != nullptr && mGroupField->Text() != nullptr ? mGroupField->Text() : "";
    if (mGroupField == nullptr)
        group = code == FourCC("SaPs") ? PreferenceText("groupname", "Saved") : "Saved";

    std::vector<const Phrase*> saved;
    std::string last;
    const std::vector<Phrase*> selection = CollectedPhrases();
    if (!selection.empty())
        mHost->ShowProgress("Saving phrases. Please wait.");
    for (Phrase* phrase : selection) {
        const Phrase* root = RootOf(phrase);
        const PhraseDefinition& definition = root->definition;
        const bool generated = IsGeneratedDefinition(definition);
        const std::string ownName = definition.name.Text() != nullptr ? definition.name.Text() : "";
        const bool repeat = std::any_of(saved.begin(), saved.end(), [&](const Phrase* earlier) {
            if (generated)
                return phrase->source != nullptr && (RootOf(earlier) == root);
            const char* name = earlier->definition.name.Text();
            return ownName != "midi" && ownName != "Midi" && name != nullptr && ownName == name;
        });
        if (repeat)
            continue;
        saved.push_back(root);
        auto copy = std::make_unique<PhraseDefinition>();
        copy->Copy(definition);
        copy->explanation = mHost->ExpandTokens("Added {datetime}").c_str();
        if ((definition.flags & PhraseDefinition::kGenerated) != 0 && definition.generator != nullptr &&
            definition.generator->name == "Dummy" && definition.rgenerator != nullptr) {
            copy->generator->transpositionTotal = phrase->transpose;
            copy->generator->flags |= GeneratorDescriptor::kTransposeOnAdd;
        }
        const bool named = counted[0] != 0;
        if (named)
            copy->name = counted;
        std::string name = copy->name.Text() != nullptr ? copy->name.Text() : "";
        const bool numbered = generated && !named;
        if (numbered || mHost->LibraryHasPhrase(group.c_str(), name.c_str())) {
            const char* middle = numbered ? "Preset " : "v";
            char candidate[kNameSize + 32];
            for (uint32 n = 1; n <= kMaxNumber; ++n) {
                std::snprintf(candidate, sizeof(candidate), "%s %s%u", name.c_str(), middle, n);
                if (!mHost->LibraryHasPhrase(group.c_str(), candidate))
                    break;
            }
            name = candidate;
            copy->name = name.c_str();
        }
        mHost->StoreLibraryPhrase(std::move(copy), group.c_str());
        mHost->ShowProgress(name.c_str());
        last = name;
        if (named && std::strlen(counted) + 4 < sizeof(counted))
            IncrementNameNumber(counted);
        counted[kNameSize - 1] = 0;
    }
    if (mRenameField != nullptr)
        mRenameField->SetText(counted);
    SetPreferenceString("rename", counted);
    if (!selection.empty())
        mHost->ShowProgress("");
    if (!last.empty())
        mHost->SelectLibraryPhrase(group.c_str(), last.c_str());
    return 1;
}
