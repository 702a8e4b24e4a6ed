#include "App/Shell/Commands/GeneratorMenus.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace GeneratorMenus {

int32 GatedControlState(const char* choiceText, int32 choice) {
    std::string chosen;
    if (!ChoiceSegment(choiceText, choice, &chosen))
        return -1;
    return !chosen.empty() && chosen.back() == ':' ? 1 : 0;
}

WriteGuard CurrentCompositionGuard() {
    return [](const std::function<void()>& write) {
        const SongLockGuard locked(ShellServices::Current());
        write();
    };
}

bool Handle(UIWindow* window, CxMessage* message, const WriteGuard& guard) {
    const bool menu = message->what == FourCC("MOM!");
    if (!menu && message->what != FourCC("MO!!"))
        return false;
    void* pointer = nullptr;
    int32 index = -1;
    float value = 0.0f;
    if (message->FindPointer("mod", &pointer) != kCxOk || pointer == nullptr ||
        message->FindInt32("cont", &index) != kCxOk ||
        message->FindFloat(menu ? "val" : "value", &value) != kCxOk)
        return true;
    auto* descriptor = static_cast<GeneratorDescriptor*>(pointer);
    // The views first: the gated control is one of the window's, and they come before the song lock.
    const bool views = window != nullptr && window->LockViews();
    int32 state = -1;
    UIView* gated = nullptr;
    const auto write = [&] {
        if (index < 0 || index >= descriptor->parameterCount)
            return;
        int32 tick = 0, length = 0;
        float old = 0.0f;
        if (descriptor->GetPoint(index, 0, &tick, &old, &length) == 0)
            descriptor->SetPoint(index, tick, value, length);
        else
            descriptor->SetValueAt(index, 0, value);
        const ParameterDefinition& definition = descriptor->definitions[index];
        if (!menu || (definition.flags & kParameterGatesNext) == 0 || index + 1 >= descriptor->parameterCount)
            return;
        state = GatedControlState(definition.label.Text(), int32(value));
        gated = reinterpret_cast<UIView*>(uintptr_t(descriptor->definitions[index + 1].extra));
    };
    if (guard)
        guard(write);
    else
        write();
    // The definition keeps the pointer of the last control built for it: only one the window still
    // shows is touched.
    if (views && state >= 0 && gated != nullptr && window->ContainsView(gated))
        gated->SetEnabled(state == 1);
    if (views)
        window->UnlockViews();
    return true;
}

} // namespace GeneratorMenus
