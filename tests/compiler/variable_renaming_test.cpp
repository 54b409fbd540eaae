// Renaming a formula's own variables in its source text.
#include <gtest/gtest.h>

#include <string>

#include "compiler/variable_renaming.h"

TEST(VariableRenaming, RenamesOnlyTheFormulasVariables) {
    const NameMap<std::string> renames = {{"iter", "L0f_iter"}, {"e", "L0f_e"}, {"c", "#pixel"}};
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"iter = iter + 1", "L0f_iter = L0f_iter + 1"},
        {"z = c * 2\nc = -c", "z = #pixel * 2\n#pixel = -#pixel"},
        // Built-in names, parameters and longer names are other names.
        {"x = #iter + @iter + iterate + #e", "x = #iter + @iter + iterate + #e"},
        // Numbers keep their exponent letters, calls their function names.
        {"x = 1e5 + 2.5e-3 + 3i + e", "x = 1e5 + 2.5e-3 + 3i + L0f_e"},
        {"x = e(2) + iter (1) + c", "x = e(2) + iter (1) + #pixel"},
        // Quoted texts and comments stay as written, up to the end of their line.
        {"if @mode == \"iter\" ; iter\niter = 0", "if @mode == \"iter\" ; iter\nL0f_iter = 0"},
        {"s = \"open\niter = 1", "s = \"open\nL0f_iter = 1"},
        // Every spelling of a name is the one variable.
        {"ITER = Iter + iter + C", "L0f_iter = L0f_iter + L0f_iter + #pixel"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(rename_variables(c.text, renames), c.expected) << c.text;
}
