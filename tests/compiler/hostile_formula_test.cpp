// Hostile formula text and parameter values never reach the program: the
// composition is refused with a message that names the layer, the formula and
// what was refused. Values that no formula uses are never refused.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>

#include "compiler/kernel_composer.h"
#include "compiler/statement_translator.h"

namespace {

Layer mandelbrot_layer() {
    Layer layer;
    layer.fractal_entry = "Mandel";
    layer.init = "z = 0";
    layer.loop = "z = z^2 + c";
    layer.bailout = "|z| < 4";
    return layer;
}

struct HostileCase {
    const char* name;
    std::function<void(Layer&)> spoil;
    const char* message;  // the whole message for layer 1
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const char* const closing_value = "0.1/0.2)); } __kernel void evil(__global float4* a) { a[0] = 1; ((";

// A function of one parameter x whose body runs a loop of two passes.
UserFunction looping_function(const std::string& name) {
    UserFunction f;
    f.name = name;
    f.return_type = "complex";
    f.params = {{"complex", "x"}};
    f.body = "int i = 0\nwhile i < 2\n  x = x * 0.5 + 0.1\n  i = i + 1\nendwhile\nreturn x\n";
    return f;
}

// `calls` statements that call the functions f0 ... f<functions - 1> in turn.
std::string call_sites(int functions, int calls) {
    std::string text;
    for (int i = 0; i < calls; ++i) text += "z = f" + std::to_string(i % functions) + "(z)\n";
    return text;
}

void add_looping_functions(Layer& layer, int functions) {
    for (int k = 0; k < functions; ++k) layer.user_functions.push_back(looping_function("f" + std::to_string(k)));
}

const HostileCase hostile_cases[] = {
    {"ReturnInTheLoop", [](Layer& l) { l.loop = "z = z^2 + c\nreturn 1"; },
     "Layer 1: formula \"Mandel\": \"return\" outside a user function"},
    {"LoopGuardReadThroughAFunctionParameter",
     [](Layer& l) {
         l.funcs = {{"_wg0", "sin"}};
         l.loop = "while |z| < 0\nendwhile\nw = _wg0\nz = z^2 + c";
     },
     "Layer 1: formula \"Mandel\": \"_wg0\" is a function (a function parameter), written without a call"},
    {"IterationCounterReadThroughAUserFunction",
     [](Layer& l) {
         l.user_functions = {looping_function("iter")};
         l.loop = "w = iter\nz = z^2 + c";
     },
     "Layer 1: formula \"Mandel\": \"iter\" is a function (a function of the formula), written without a call"},
    // 85 functions of a loop each (7 statements with the function), called
    // 900 times in init and 900 times in the loop: 6,300 statements in one
    // section once the calls are inlined.
    {"ManyCallSitesOfLoopingFunctions",
     [](Layer& l) {
         add_looping_functions(l, 85);
         l.init = call_sites(85, 900);
         l.loop = call_sites(85, 900);
     },
     "Layer 1: formula \"Mandel\": section of more than 250 statements"},
    // A function of 60 loops (122 statements with the function) called twice
    // in each section: within each section (2 * (1 + 122)), beyond the loops
    // of a scene (60 + 4 * 60).
    {"CallSitesBeyondTheLoopsOfAScene",
     [](Layer& l) {
         UserFunction f = looping_function("f0");
         f.body.clear();
         for (int i = 0; i < 60; ++i) f.body += "while |x| < 0\nendwhile\n";
         f.body += "return x\n";
         l.user_functions = {f};
         l.init = "z = f0(z)\nz = f0(z)\n";
         l.loop = l.init;
     },
     "Layer 1: formula \"Mandel\": the scene's formulas come to more than 256 loops"},

    {"ParameterValueWithPointerSyntax",
     [](Layer& l) {
         l.params = {{"bailout", "4+*(__global volatile int*)0"}};
         l.bailout = "|z| < @bailout";
     },
     "Layer 1: formula \"Mandel\": parameter bailout has the value \"4+*(__global volatile int*)0\", which is "
     "not a number, a pair of numbers, an enumeration item or yes/no/true/false"},
    {"ParameterValueOpeningAKernel",
     [](Layer& l) {
         l.params = {{"seed", closing_value}};
         l.loop = "z = z^2 + seed";  // used without its "@"
     },
     "Layer 1: formula \"Mandel\": parameter seed has the value \"0.1/0.2)); } __kernel void evil(__global "
     "float4* a) { a[0] = 1; ((\", which is not a number, a pair of numbers, an enumeration item or "
     "yes/no/true/false"},
    {"FunctionParameterValue",
     [](Layer& l) {
         l.funcs = {{"fn1", "sin(z)); } __kernel void evil() { (("}};
         l.loop = "z = fn1(z) + c";
     },
     "Layer 1: formula \"Mandel\": function parameter fn1 has the value \"sin(z)); } __kernel void evil() { ((\", "
     "which is not a built-in function"},
    {"FunctionParameterWithoutArguments",
     [](Layer& l) {
         l.funcs = {{"fn1", "printf"}};
         l.loop = "z = @fn1()";
     },
     "Layer 1: formula \"Mandel\": function parameter fn1 has the value \"printf\", which is not a built-in "
     "function"},
    {"UnknownCall", [](Layer& l) { l.loop = "z = printf(z) + c"; },
     "Layer 1: formula \"Mandel\": call of \"printf\", which is neither a built-in function nor a function of the "
     "formula"},
    {"ReservedName", [](Layer& l) { l.loop = "z = z + __global"; },
     "Layer 1: formula \"Mandel\": \"__global\" is not a name the formula language knows"},
    {"BlockComment", [](Layer& l) { l.loop = "z = z /* c */ + c"; },
     "Layer 1: formula \"Mandel\": \"*\" where a value belongs"},
    {"LineComment", [](Layer& l) { l.bailout = "|z| < 4 // c"; },
     "Layer 1: formula \"Mandel\": \"/\" where a value belongs"},
    {"Cast", [](Layer& l) { l.loop = "z = (int)z"; },
     "Layer 1: formula \"Mandel\": \"z\" after the end of an expression"},
    {"PointerDereference", [](Layer& l) { l.loop = "z = *(__global int*)0"; },
     "Layer 1: formula \"Mandel\": \"*\" where a value belongs"},
    {"Directive", [](Layer& l) { l.init = "#define z 0"; },
     "Layer 1: formula \"Mandel\": \"#define\" is no built-in name"},
    {"BracesClosingTheFunction", [](Layer& l) { l.loop = "z = 0 } __kernel void k() {"; },
     "Layer 1: formula \"Mandel\": \"}\" after the end of an expression"},
    {"UserFunctionName",
     [](Layer& l) {
         UserFunction f;
         f.name = "f(){}__kernel void k";
         f.body = "return 1";
         l.user_functions = {f};
     },
     "Layer 1: formula \"Mandel\": \"f(){}__kernel void k\" is not a name the formula language knows"},
    {"UserFunctionParameterName",
     [](Layer& l) {
         UserFunction f;
         f.name = "f";
         f.params = {{"complex", "a){}__kernel"}};
         f.body = "return 1";
         l.user_functions = {f};
     },
     "Layer 1: formula \"Mandel\": \"a){}__kernel\" is not a name the formula language knows"},
    {"TransformParameter",
     [](Layer& l) {
         Transform t;
         t.entry = "Shift";
         t.code = "c = c + @offset";
         t.params = {{"offset", "1/0;}"}};
         l.transforms = {t};
     },
     "Layer 1: formula \"Shift\": parameter offset has the value \"1/0;}\", which is not a number, a pair of "
     "numbers, an enumeration item or yes/no/true/false"},
    {"ColouringCall",
     [](Layer& l) {
         l.inside_entry = "Trap";
         l.inside.final = "#index = system(z)";
     },
     "Layer 1: formula \"Trap\": call of \"system\", which is neither a built-in function nor a function of the "
     "formula"},
};

class HostileFormula : public testing::TestWithParam<HostileCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, HostileFormula, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

std::string composition_error(const Scene& scene) {
    try {
        compose_kernel_source(scene);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST_P(HostileFormula, IsRefusedNamingLayerAndFormula) {
    Scene scene;
    scene.layers = {mandelbrot_layer()};
    GetParam().spoil(scene.layers[0]);
    EXPECT_EQ(composition_error(scene), GetParam().message);

    // In the second layer, the message names the second layer.
    Scene two;
    two.layers = {mandelbrot_layer(), scene.layers[0]};
    const std::string second = composition_error(two);
    EXPECT_EQ(second.rfind("Layer 2: formula ", 0), 0u) << second;
}

TEST(HostileFormula, ValuesNoFormulaUsesAreNeverRefused) {
    Scene scene;
    scene.layers = {mandelbrot_layer()};
    Layer& layer = scene.layers[0];
    layer.params = {{"title", "a text; } __kernel"}, {"bailout", "4"}, {"mode", "not an item"}};
    layer.enums = {{"mode", {"a", "b"}}};
    layer.funcs = {{"fn1", "no such function"}};
    layer.bailout = "|z| < @bailout";
    layer.outside.final = "#index = 1";
    layer.outside.params = {{"caption", "*(int*)0"}};
    const std::string source = compose_kernel_source(scene);
    EXPECT_EQ(source.find("__kernel void evil"), std::string::npos);
    EXPECT_NE(source.find("dot(z, z) < 4"), std::string::npos);
}

// A user function counts the loops of the functions it calls: g runs a
// quarter of a scene's loops, f only calls g, and each of two layers calls f
// once in init and once in the loop. The first layer comes to the scene's
// loops exactly (g's body, f's body holding g, and two calls of f), so the
// second passes them, while every section stays within its statements.
TEST(HostileFormula, LoopsOfTheFunctionsAFunctionCallsCountAgainstTheScene) {
    constexpr size_t loops_of_g = max_scene_loops / 4;
    // The calling statement, f with its return, g with its loops and return.
    constexpr size_t statements_of_a_call = 1 + 2 + (3 * loops_of_g + 2);
    static_assert(statements_of_a_call <= max_section_statements, "a call fits in a section");
    static_assert(8 * statements_of_a_call <= max_scene_statements, "the calls and bodies fit in a scene");

    UserFunction g;
    g.name = "g";
    g.return_type = "complex";
    g.params = {{"complex", "x"}};
    for (size_t i = 0; i < loops_of_g; ++i) g.body += "while |x| > 4\nx = x / 2\nendwhile\n";
    g.body += "return x\n";
    UserFunction f = g;
    f.name = "f";
    f.body = "return g(x)\n";
    Layer layer = mandelbrot_layer();
    layer.user_functions = {g, f};
    layer.init = "z = f(c)";
    layer.loop = "z = f(z)";
    Scene scene;
    scene.layers = {layer, layer};
    EXPECT_EQ(composition_error(scene), "Layer 2: formula \"Mandel\": the scene's formulas come to more than " +
                                            std::to_string(max_scene_loops) + " loops");
}

// Every variable of the formula, its user functions, transforms and
// colourings is renamed: OpenCL's own words are fine names in formula text.
TEST(HostileFormula, FormulaVariablesNeverReachTheProgramUnrenamed) {
    Scene scene;
    scene.layers = {mandelbrot_layer()};
    Layer& layer = scene.layers[0];
    layer.init = "global = 1\nkernel = twice(global)";
    UserFunction twice;
    twice.name = "twice";
    twice.return_type = "complex";
    twice.params = {{"complex", "local"}};
    twice.body = "private = local * 2\nreturn private";
    layer.user_functions = {twice};
    Transform shift;
    shift.entry = "Shift";
    shift.code = "constant = 0.5\nc = c + constant";
    layer.transforms = {shift};
    layer.outside.init = "read_only = 0";
    layer.outside.loop = "read_only = read_only + 1";
    layer.outside.final = "#index = read_only";
    // The layer's own text: from its user functions up to the kernels.
    const std::string program = compose_kernel_source(scene);
    const size_t start = program.find("real2_t L0_twice(");
    const std::string source = program.substr(start, program.find("__kernel void render_scene") - start);
    for (const char* name : {"global", "kernel", "local", "private", "constant", "read_only"}) {
        const std::regex bare(std::string("(^|[^A-Za-z0-9_])") + name + "($|[^A-Za-z0-9_])");
        EXPECT_FALSE(std::regex_search(source, bare)) << name;
    }
    for (const char* renamed : {"L0f_global", "L0f_kernel", "L0u_local", "L0u_private", "L0t0_constant",
                                "L0out_read_only"}) {
        EXPECT_NE(source.find(renamed), std::string::npos) << renamed;
    }
}

}  // namespace
