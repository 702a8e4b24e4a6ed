#pragma once
// The e-mails the support page composes: a bug report naming the operating system, and a feature
// request, as mailto addresses for the web browser's mail handler. The support address is a setting;
// one that is not a plain address gives no mail.

#include <string>

class SupportMail {
public:
    static constexpr const char* kProduct = "Vellatone";
    static constexpr const char* kFeatureBody = "Features requested:";

    // "Linux" and the kernel release, standing where a Windows build names its version.
    static std::string OperatingSystemText();
    static std::string BugReport(const std::string& address, const std::string& version);
    static std::string FeatureRequest(const std::string& address, const std::string& version);
    // Percent-encodes everything but unreserved characters, for a mailto field.
    static std::string Encode(const std::string& text);

private:
    static std::string Compose(const std::string& address, const std::string& subject,
                               const std::string& body);
};
