/*
 * Tests find_call_cycle, which returns the first chain of user-function calls that leads back to a
 * function, as names joined by " -> ", or an empty string when there is none. The cases fix what
 * counts as a call: a function's name followed by '(' after optional blanks, in any letter case,
 * outside a ';' comment, and not part of a longer name.
 */
#include "scene/function_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a UserFunction with only the fields these cases vary, plus a fixed return type.
UserFunction function(const std::string& name, const std::string& body) {
    UserFunction f;
    f.name = name;
    f.return_type = "complex";
    f.body = body;
    return f;
}

TEST(FindCallCycle, NamesTheFirstCycle) {
    // The "below the start" case shows that the cycle is reported from the function where it
    // closes, low, not from top where the search could begin.
    const struct {
        const char* what;
        std::vector<UserFunction> functions;
        std::string cycle;
    } cases[] = {
        {"none", {}, ""},
        {"calls without a cycle",
         {function("f", "return g(z) + h (z)\n"), function("g", "return h(z)\n"), function("h", "return sin(z)\n")},
         ""},
        {"a name without a call", {function("f", "f = 1\nreturn f\n")}, ""},
        {"a call in a comment", {function("f", "return z ; f(z)\n")}, ""},
        {"a longer name", {function("f", "return ff(z) + f_2(z)\n")}, ""},
        {"direct", {function("f", "return f(z)\n")}, "f -> f"},
        {"direct, other case and blanks", {function("Fn", "z = 1\nreturn 2 * fN  \t(z)\n")}, "Fn -> Fn"},
        {"mutual", {function("a", "return b(z)\n"), function("b", "return c(z)\n"), function("c", "return a(z)\n")},
         "a -> b -> c -> a"},
        {"a cycle below the start",
         {function("top", "return low(z)\n"), function("low", "return mid(z)\n"), function("mid", "return low(1)\n")},
         "low -> mid -> low"},
        {"two functions of one name", {function("g", "return 1\n"), function("g", "return g(2)\n")}, "g -> g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_call_cycle(c.functions), c.cycle);
    }
}

// The search keeps its own path, so a long chain of calls needs no deep stack.
TEST(FindCallCycle, LongChainsNeedNoDeepStack) {
    std::vector<UserFunction> functions;
    // 200000 linked functions make a chain far longer than a recursive search could follow on a
    // normal stack.
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        functions.push_back(function("f" + std::to_string(i), "return f" + std::to_string(i + 1) + "(z)\n"));
    }
    EXPECT_EQ(find_call_cycle(functions), "");
    // Pointing the last function back at f0 closes a cycle over all 200000 names. Only its start
    // and its last 13 characters, "f199999 -> f0", are checked.
    functions.back().body = "return f0(z)\n";
    const std::string cycle = find_call_cycle(functions);
    EXPECT_EQ(cycle.rfind("f0 -> f1 -> ", 0), 0u);
    EXPECT_EQ(cycle.substr(cycle.size() - 13), "f199999 -> f0");
}

}  // namespace
