/*
 * Builds a header and one toggle button per tag, and turns clicks and typed text into changes of a
 * tag set. The header buttons go to ButtonMessage, and a double click on a tag opens an edit that
 * ends in EditDone. Both check the text with Accept, cut it with Split, write the tags, then call
 * Changed to save and Rebuild to replace the buttons. Whether mRecords is null decides the mode:
 * null means one caller-owned tag set, otherwise mTags is the list's own set of common tags and
 * edits go to the records as well.
 */
#include "App/Browsers/UITagList.h"

#include "App/Browsers/BrowserServices.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordSelection.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIFlowView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32 kDelete = FourCC("Dele");
constexpr uint32 kAdd = FourCC("AddT");
constexpr uint32 kTextRole = 0xF30000;
constexpr uint32 kTagFace = 161;
constexpr uint32 kHeaderFace = 148;

// The cast is unchecked, so the list must hold Record2 pointers only.
Record2* RecordIn(const CxList& records, int32 index) {
    return static_cast<Record2*>(records.ItemAt(index));
}

} // namespace

// The tag set is used in place and not copied, so it must outlive this view. The record may be
// null; Changed then only calls onChanged.
UITagList::UITagList(const char* label, TagSet* tags, bool atSignMode, Record2* record)
    : UIView(kKindColumn, "taglist", -2, 0), mTags(tags), mAtSign(atSignMode), mRecord(record) {
    Build(label, false);
}

UITagList::UITagList(const char* label, const CxList& records, bool atSignMode)
    : UIView(kKindColumn, "taglist", -2, 0), mOwnTags(std::make_unique<TagSet>()), mAtSign(atSignMode),
      mRecords(std::make_unique<CxList>()) {
    // Only the pointers are copied: the caller's list may go after this call, but the records must
    // stay as long as the view.
    for (int32 i = 0; i < records.CountItems(); ++i)
        mRecords->AddItem(records.ItemAt(i));
    CommonTags(*mRecords, mOwnTags.get());
    // Set in the body because mTags is declared before mOwnTags: an initialiser for it would run
    // before the set existed.
    mTags = mOwnTags.get();
    Build(label, true);
}

// The window may have closed before this view goes, so mEditWindow is checked for being live
// before it is used.
UITagList::~UITagList() {
    // A tag's edit still open must not complete into a list that is gone.
    if (mEdit != 0 && BrowserServices::IsLiveWindow(mEditWindow))
        mEditWindow->AbandonTextEdit(mEdit);
}

// Runs once, from a constructor, and only after mTags is set, since it ends by filling the list
// from it.
void UITagList::Build(const char* label, bool multi) {
    SetSpacing(2);
    auto* header = new UIView(kKindRow, "tagheader", -2, 0);
    header->SetSpacing(4);
    header->AddChild(new UITextView(label != nullptr ? label : "Tags:", nullptr, kTextRole, true));
    mDelete = new UIControl("X", [this](UIControl*) { ButtonMessage(kDelete); });
    mDelete->SetName("deletetag");
    mDelete->SetHelpText("Delete tag");
    mAdd = new UIControl("+", [this](UIControl*) { ButtonMessage(kAdd); });
    mAdd->SetName("addtag");
    mAdd->SetHelpText("Add tag");
    mDelete->SetIcon(FourCC("remo"), kTextRole, 16);
    mAdd->SetIcon(FourCC("add!"), kTextRole, 16);
    for (UIControl* button : {mDelete, mAdd}) {
        button->SetFaceStyle(kHeaderFace);
        button->SetSizeLimits(20, 20, 20, 20, -2, 0.5f);
    }
    if (multi)
        header->AddChildren(mAdd, mDelete);
    else
        header->AddChildren(mDelete, mAdd);
    mField = new UITextControlWin32(CxRect(0, 0, 100, 1), "newtag", nullptr, -1, 0xE3, nullptr, nullptr);
    mField->SetSizeLimits(60, 300, 10, 30, -2, 0.5f);
    header->AddChild(mField);
    AddChild(header);
    mContainer = new UIFlowView(180, 0);
    mContainer->SetSpacing(1);
    AddChild(mContainer);
    // Deleting needs a selected tag, so the button stays hidden until SelectButton shows it.
    mDelete->Hide();
    Rebuild();
}

// Works without a window too, and then takes no lock. When the window refuses the lock, nothing is
// touched and the old buttons stay.
void UITagList::Rebuild() {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    while (mContainer->CountChildren() > 0)
        mContainer->DeleteChild(mContainer->ChildAt(mContainer->CountChildren() - 1));
    // The buttons were just deleted with the container's children, so the pointers to them must go
    // before anything reads them.
    mButtons.clear();
    mButtonTags.clear();
    for (int32 i = 0; mTags != nullptr && i < mTags->CountEntries(); ++i) {
        const TagEntry* entry = mTags->EntryAt(i);
        const char* name = entry->name.Text();
        // Tags whose name begins with an underscore are never shown; at-sign mode also leaves out
        // names without the at sign.
        if (name[0] == '_')
            continue;
        if (mAtSign && name[0] != '@')
            continue;
        // In at-sign mode the tag "@mood" with the value "dark" is shown as "mood=dark"; without a
        // value it is just "mood".
        std::string shown = mAtSign ? name + 1 : name;
        if (entry->value.Length() > 0)
            shown.append("=").append(entry->value.Text());
        auto* button = new UIControl(shown.c_str(), 0u, &UITagList::TagButtonInvoked);
        button->SetUserData(this);
        button->SetHelpText("Double-click to edit tag.");
        button->SetFaceStyle(kTagFace);
        // A click selects the tag and it stays selected; a second click of a double click edits it.
        button->SetStyle(UIControl::kRadio);
        mContainer->AddChild(button);
        mButtons.push_back(button);
        // Keeps the full name, at sign included. Skipped tags are in neither vector, so an index
        // here is a button's index and not an entry's index in the tag set.
        mButtonTags.emplace_back(name);
    }
    if (mButtons.empty())
        mContainer->AddChild(new UITextView("<none>", nullptr, kTextRole, true));
    // Inside a record's panel the tags sit in a layer: the container's own request lays out that layer
    // (the root's would leave the new buttons unplaced).
    RequestRelayout();
    mContainer->RequestRelayout(0, CxPoint());
    if (window != nullptr) {
        window->InvalidateAll();
        window->UnlockViews();
    }
}

// Static, so the list is found through the user data Rebuild stored in the button. Third and later
// clicks do nothing.
bool UITagList::TagButtonInvoked(UIControl* button, CxPoint, uint32, int32 clicks, uint32) {
    auto* list = static_cast<UITagList*>(button->UserData());
    if (list == nullptr)
        return true;
    if (clicks == 1)
        list->SelectButton(button);
    else if (clicks == 2)
        list->StartEdit(button);
    return true;
}

// Needs a window, and a button that is still in mButtons; otherwise no edit opens.
void UITagList::StartEdit(UIControl* button) {
    UIWindow* window = Window();
    const auto found = std::find(mButtons.begin(), mButtons.end(), button);
    if (window == nullptr || found == mButtons.end())
        return;
    const int32 index = int32(found - mButtons.begin());
    const CxRect frame = button->Frame();
    const CxPoint topLeft = window->ConvertToScreen(CxPoint(frame.left, frame.top));
    const CxPoint bottomRight = window->ConvertToScreen(CxPoint(frame.right, frame.bottom));
    // Short tags get a wider edit: a button from 300 to 340 on the screen is edited from 300 to
    // 420.
    const int32 right = std::max(bottomRight.x, topLeft.x + kMinEditWidth);
    // The button's label is the tag as it is edited: name (without the at sign) and "=value".
    const std::string text = button->Label();
    mEditWindow = window;
    mEdit = window->StartTextEdit(
        CxRect(topLeft.x, topLeft.y, right, bottomRight.y), text.c_str(),
        [this, index](CxString edited, bool accepted) {
            // Cleared first, so that the destructor does not abandon an edit that has already
            // ended.
            mEdit = 0;
            EditDone(index, edited.Text(), accepted);
        },
        nullptr, true, nullptr, false);
}

void UITagList::SelectButton(UIControl* button) {
    for (UIControl* other : mButtons) {
        if (other != button)
            other->SetValue(0);
    }
    if (mDelete->IsHidden())
        mDelete->Show();
}

// Empty text is refused without a message. Text of 510 bytes passes the length check and 511 is
// refused; TagValidate returns null for text it accepts. Accepted text leaves mRefusal as it was.
bool UITagList::Accept(const char* text) {
    if (text == nullptr || text[0] == 0)
        return false;
    if (std::strlen(text) > size_t(kMaxTagText)) {
        mRefusal = "Invalid tag: too long.";
    } else if (const char* refusal = TagValidate(nullptr, text)) {
        mRefusal = refusal;
    } else {
        return true;
    }
    const auto& alert = BrowserServices::Get().alert;
    if (alert)
        alert(mRefusal.Text());
    return false;
}

// Cuts at the first equals sign only: "mood=a=b" gives the name "mood" ("@mood" in at-sign mode)
// and the value "a=b". Without an equals sign the whole text is the name and the value is empty.
void UITagList::Split(const char* text, CxString* name, CxString* value) const {
    std::string whole = mAtSign ? std::string("@").append(text) : std::string(text);
    const size_t equals = whole.find('=');
    name->SetTo(whole.substr(0, equals).c_str());
    value->SetTo(equals == std::string::npos ? "" : whole.substr(equals + 1).c_str());
}

// A single record is flagged before its library saves. A list of records is saved in one call
// through the library of the first; null, passed for an empty list, skips that. onChanged comes
// last, after the saves.
void UITagList::Changed(Record2* first) {
    if (mRecord != nullptr) {
        mRecord->is_dirty = 1;
        if (mRecord->db != nullptr) {
            mRecord->db->modified = 1;
            mRecord->db->SaveModified();
        }
    }
    if (mRecords != nullptr && first != nullptr && first->db != nullptr)
        first->db->SaveRecords(mRecords.get());
    if (onChanged)
        onChanged();
}

int32 UITagList::ButtonMessage(uint32 code) {
    if (code == kDelete) {
        for (size_t i = 0; i < mButtons.size(); ++i) {
            if (mButtons[i]->Value() == 0)
                continue;
            // The stored name is used because the label may lack the at sign and carry "=value".
            const CxString name = mButtonTags[i];
            if (mRecords != nullptr)
                RemoveTagFromRecords(*mRecords, name.Text());
            mTags->Remove(name.Text());
            break;
        }
        Changed(mRecords != nullptr && mRecords->CountItems() > 0 ? RecordIn(*mRecords, 0) : nullptr);
        Rebuild();
        mDelete->Hide();
        return 1;
    }
    if (code != kAdd)
        return 0;
    const CxString text = mField->TextString();
    if (text.Length() == 0 || !Accept(text.Text()))
        return 0;
    CxString name, value;
    Split(text.Text(), &name, &value);
    mTags->Set(name.Text(), value.Text());
    // The null old name means that no tag is replaced. Every record gets the tag, so it is common
    // to all and the set above could take it directly.
    if (mRecords != nullptr)
        ApplyTagToRecords(*mRecords, nullptr, name.Text(), value.Text());
    Changed(mRecords != nullptr && mRecords->CountItems() > 0 ? RecordIn(*mRecords, 0) : nullptr);
    if (!mDelete->IsHidden())
        mDelete->Hide();
    Rebuild();
    return 1;
}

// A cancelled edit or an emptied text leaves the tag as it was; clearing the text does not delete
// it.
void UITagList::EditDone(int32 button, const char* text, bool accepted) {
    if (!accepted || text == nullptr || text[0] == 0 || button < 0 || size_t(button) >= mButtons.size())
        return;
    if (!Accept(text))
        return;
    const CxString oldName = mButtonTags[size_t(button)];
    CxString name, value;
    Split(text, &name, &value);
    if (mRecords != nullptr) {
        ApplyTagToRecords(*mRecords, oldName.Text(), name.Text(), value.Text());
        // The shown set is worked out again from the records after their tags were replaced,
        // instead of being renamed itself.
        CommonTags(*mRecords, mOwnTags.get());
    } else {
        mTags->Rename(oldName.Text(), name.Text(), value.Text());
    }
    Changed(mRecords != nullptr && mRecords->CountItems() > 0 ? RecordIn(*mRecords, 0) : nullptr);
    Rebuild();
}
