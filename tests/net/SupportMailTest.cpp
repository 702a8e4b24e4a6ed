/*
 * Checks the exact mailto links built for bug reports and feature requests, percent-encoding
 * included, and that an unusable address gives an empty string instead of a link.
 */
#include "net/SupportMail.h"

#include <gtest/gtest.h>

#include <string>

TEST(SupportMailTexts, ReportsNameTheSystemAndRefuseOddAddresses) {
    const std::string system = SupportMail::OperatingSystemText();
    EXPECT_EQ(system.substr(0, 6), "Linux ");
    const std::string bug = SupportMail::BugReport("help@vellatone.example", "3.64");
    EXPECT_EQ(bug, "mailto:help@vellatone.example?subject=Vellatone%203.64%20Bug%20Report&body=" +
                       SupportMail::Encode(system));
    EXPECT_EQ(SupportMail::FeatureRequest("help@vellatone.example", "3.64"),
              "mailto:help@vellatone.example?subject=Vellatone%203.64%20Feature%20Request&body=Features%"
              "20requested%3A");
    // The refused forms are an empty text, no at sign, two of them, a question mark that would
    // start the query early, a space, and nothing before the at sign.
    for (const char* address : {"", "nobody", "a@b@c", "a@b?cc=x", "a b@c", "@c"})
        EXPECT_EQ(SupportMail::BugReport(address, "3.64"), "") << address;
}
