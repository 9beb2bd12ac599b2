/*
 * Checks the policy language code for each UI locale index and the policy address built from it.
 * Indexes 0 to 12 map as listed, with 9 and 10 both giving zh-CN and 12 falling back to EN. A
 * given prefix replaces the default one, and indexes outside 0 to 12 throw std::out_of_range.
 */
#include "documents/policy_address.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace lumo {
namespace {

TEST(PolicyAddress, EveryUiLocaleHasItsPolicyCode) {
    const char* const codes[] = {"EN", "DE", "FR",    "ES",    "IT", "PT", "KO",
                                 "JA", "RU", "zh-CN", "zh-CN", "UK", "EN"};
    for (int index = 0; index < 13; ++index) {
        EXPECT_EQ(policyLocaleCode(index), codes[index]) << index;
        EXPECT_EQ(policyUrl(index, u"https://127.0.0.1:8443/p/policy-"),
                  QString("https://127.0.0.1:8443/p/policy-") + codes[index] + ".html")
            << index;
    }
    EXPECT_EQ(policyUrl(11), "https://www.velmora.example/landing/lumo-policy/policy-UK.html");
    EXPECT_THROW(policyLocaleCode(13), std::out_of_range);
    EXPECT_THROW(policyUrl(-1), std::out_of_range);
}

} // namespace
} // namespace lumo
