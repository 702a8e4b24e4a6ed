#include "Duolith/Widgets/UIMenuItem.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"

#include <string>

namespace {

std::atomic<int32> gNextCommandId{1};

std::string ShortcutText(char key, uint32 modifiers) {
    std::string text;
    if (modifiers & UIMenuItem::kControl)
        text += "Ctrl-";
    if (modifiers & UIMenuItem::kAlt)
        text += "Alt-";
    if (modifiers & UIMenuItem::kShift)
        text += "Shift-";
    if (modifiers & UIMenuItem::kOption)
        text += "Option-";
    if (key == ' ')
        text += "Space";
    else if (key == '\r')
        text += "Enter";
    else
        text += key;
    return text;
}

// Each "&&" of a display text is shown as one '&'.
std::string Shown(const char* text) {
    std::string shown;
    for (const char* p = text; p != nullptr && *p != 0; ++p) {
        shown += *p;
        if (*p == '&' && p[1] == '&')
            ++p;
    }
    return shown;
}

} // namespace

int32 UIMenuItem::TakeCommandId() {
    return gNextCommandId.fetch_add(1);
}

UIMenuItem::UIMenuItem(const char* label, const CxMessage* message, char key, uint32 modifiers)
    : mLabel(label != nullptr ? label : ""), mId(TakeCommandId()), mKey(key), mModifiers(modifiers),
      mValue(std::make_unique<DataItem>()) {
    if (message != nullptr)
        mMessage = std::make_unique<CxMessage>(*message);
    BuildDisplayText(true);
}

UIMenuItem::UIMenuItem(const char* label, uint32 what, char key, uint32 modifiers)
    : mLabel(label != nullptr ? label : ""), mId(TakeCommandId()), mKey(key), mModifiers(modifiers),
      mValue(std::make_unique<DataItem>()) {
    if (what != 0)
        mMessage = std::make_unique<CxMessage>(what);
    BuildDisplayText(true);
}

UIMenuItem::UIMenuItem(const char* label, Callback callback)
    : mLabel(label != nullptr ? label : ""), mId(TakeCommandId()), mCallback(std::move(callback)),
      mValue(std::make_unique<DataItem>()) {
    BuildDisplayText(true);
}

UIMenuItem::UIMenuItem(const CxString& label, Callback callback)
    : UIMenuItem(label.Text(), std::move(callback)) {}

UIMenuItem::UIMenuItem(const char* label, const DataItem& value)
    : mLabel(label != nullptr ? label : ""), mId(TakeCommandId()), mValue(std::make_unique<DataItem>(value)) {
    BuildDisplayText(true);
}

UIMenuItem::UIMenuItem(const CxString& label, const DataItem& value) : UIMenuItem(label.Text(), value) {}

UIMenuItem::UIMenuItem(const char* label, UIMenu* submenu)
    : mLabel(label != nullptr ? label : ""), mDisplayText(label != nullptr ? label : ""),
      mId(TakeCommandId()), mSubmenu(submenu), mValue(std::make_unique<DataItem>()) {}

UIMenuItem::UIMenuItem(SeparatorTag)
    : mLabel("---"), mDisplayText("---"), mId(TakeCommandId()), mSeparator(true),
      mValue(std::make_unique<DataItem>()) {}

UIMenuItem::~UIMenuItem() {
    mMessage.reset();
    delete mSubmenu;
}

void UIMenuItem::BuildDisplayText(bool doubleAmpersands) {
    std::string text = mLabel.Text() != nullptr ? mLabel.Text() : "";
    if (mKey != 0) {
        text += '\t';
        text += ShortcutText(mKey, mModifiers);
    }
    if (doubleAmpersands) {
        std::string doubled;
        for (char c : text) {
            doubled += c;
            if (c == '&')
                doubled += '&';
        }
        text = doubled;
    }
    mDisplayText.SetTo(text.c_str());
}

CxString UIMenuItem::ShownText() const {
    return CxString(Shown(mDisplayText.Text()).c_str());
}

CxString UIMenuItem::ShownLabel() const {
    const std::string shown = Shown(mDisplayText.Text());
    return CxString(shown.substr(0, shown.find('\t')).c_str());
}

CxString UIMenuItem::ShownShortcut() const {
    const std::string shown = Shown(mDisplayText.Text());
    const size_t tab = shown.find('\t');
    return CxString(tab == std::string::npos ? "" : shown.substr(tab + 1).c_str());
}

UIMenuItem* UIMenuItem::SetLabel(const char* text) {
    mLabel.SetTo(text != nullptr ? text : "");
    BuildDisplayText(false);
    return this;
}

UIMenuItem* UIMenuItem::SetEnabled(bool enabled) {
    mEnabled.store(enabled);
    return this;
}

UIMenuItem* UIMenuItem::SetMarked(bool marked) {
    // A linked item that opens a submenu marks what lies below it, never itself.
    if (mSubmenu != nullptr && mMenu != nullptr) {
        for (int32 i = 0; i < mSubmenu->CountItems(); ++i)
            mSubmenu->ItemAt(i)->SetMarked(marked);
        return this;
    }
    mMarked.store(marked);
    return this;
}

bool UIMenuItem::IsMarked() const {
    return mMarked.load();
}

UIMenuItem* UIMenuItem::SetValue(const DataItem& value) {
    mValue = std::make_unique<DataItem>(value);
    return this;
}

CxRect UIMenuItem::Frame() const {
    if (mMenu == nullptr)
        return CxRect(0, 0, 0, 0);
    const int32 index = mMenu->IndexOf(this);
    if (index < 0)
        return CxRect(0, 0, 0, 0);
    const float top = mMenu->RowTop(index) - mMenu->RowTop(0);
    const float width = mMenu->WindowWidth() - 2 * UIMenu::kBorder;
    return CxRect(0, top, width, top + mMenu->RowHeight(index));
}
