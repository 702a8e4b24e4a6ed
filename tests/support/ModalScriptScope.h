#pragma once
// Installs an empty modal script for one test and checks it at the end: every modal the test caused had
// an answer queued, and every answer queued was taken. The records tell what was shown, in order.

#include "Platform/ModalScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ModalScriptScope {
    ModalScriptScope() { ModalScript::Reset(); }
    ~ModalScriptScope() {
        if (checkAtEnd) {
            EXPECT_FALSE(ModalScript::Failed()) << ModalScript::FailureText();
            EXPECT_EQ(0u, ModalScript::PendingAnswers()) << "answers queued that no modal took";
        }
        ModalScript::Reset();
    }
    ModalScriptScope(const ModalScriptScope&) = delete;
    ModalScriptScope& operator=(const ModalScriptScope&) = delete;

    // Answers, in the order the modals come.
    ModalScriptScope& Button(int32_t answer) {
        ModalScript::PushButton(answer);
        return *this;
    }
    ModalScriptScope& Path(const std::string& path) {
        ModalScript::PushPath(path);
        return *this;
    }
    ModalScriptScope& Cancel() {
        ModalScript::PushCancel();
        return *this;
    }
    // The next modal opens its real window for the test to drive.
    ModalScriptScope& Window() {
        ModalScript::PushWindow();
        return *this;
    }
    // For a test that means to leave a modal unscripted: the end checks nothing.
    void ExpectFailure() { checkAtEnd = false; }

    static std::vector<ModalRecord> Records() { return ModalScript::Records(); }
    static bool Failed() { return ModalScript::Failed(); }

    bool checkAtEnd = true;
};
