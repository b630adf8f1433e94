/*
 * Takes a variable through absent, empty and set states, before and during a guard, and checks
 * what is there inside the guard, inside a nested one and after each has ended.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // Keeps an absent variable apart from an empty one, which the case with "" before relies on.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TEST(ScopedEnv, SetsOrRemovesAndThenRestoresWhatWasThere) {
    struct Case {
        std::optional<std::string> before;
        std::optional<std::string> during;
    };
    const Case cases[] = {{std::nullopt, "set"},
                          {"old", "new"},
                          {"old", std::nullopt},
                          {"", "x"},
                          {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // Each case starts from an absent variable, so nothing from the case before can pass for a
        // restored value.
        unsetenv("SYSTIME_TEST_VARIABLE");
        if (c.before) setenv("SYSTIME_TEST_VARIABLE", c.before->c_str(), 1);
        {
            const ScopedEnv guard("SYSTIME_TEST_VARIABLE", c.during);
            EXPECT_EQ(variable("SYSTIME_TEST_VARIABLE"), c.during);
            {
                const ScopedEnv inner("SYSTIME_TEST_VARIABLE", "inner");
                EXPECT_EQ(variable("SYSTIME_TEST_VARIABLE"), "inner");
            }
            EXPECT_EQ(variable("SYSTIME_TEST_VARIABLE"), c.during) << "the inner guard did not restore";
        }
        EXPECT_EQ(variable("SYSTIME_TEST_VARIABLE"), c.before);
    }
    unsetenv("SYSTIME_TEST_VARIABLE");
}
