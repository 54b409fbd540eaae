// Loading and composing crafted heavy scenes: long enumeration lists named
// by many layers, and a small packed entry that unpacks to hundreds of
// megabytes of one-letter items. Prints how long loading and composing take,
// or the refusal; bench/run-load-bench.sh runs each scene in a process of its
// own and adds its peak memory.
//
//   lumarin-load-bench write FOLDER   writes the scenes and their formula files
//   lumarin-load-bench load SCENE     loads and composes one scene
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "compiler/kernel_composer.h"
#include "scene/load_scene.h"
#include "tests/scene/compressed_block.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The k-th of many distinct four-letter items.
std::string item(size_t k) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, k /= 62) text[i] = digits[k % 62];
    return text;
}

// A fractal formula whose parameter "mode" has `items` items on one enum
// line; with `static_if`, init and loop each decide a static condition on it.
std::string enum_formula(size_t items, bool static_if) {
    std::string text = "Enum {\ninit:\n z = 0\n";
    if (static_if) text += " if @mode == \"" + item(items - 1) + "\"\n z = 1\n else\n z = 2\n endif\n";
    text += "loop:\n z = z*z + #pixel\n";
    if (static_if) text += " if @mode == \"" + item(0) + "\"\n z = z + 1\n endif\n";
    text += "bailout:\n |z| < 4\ndefault:\n param mode\n  enum =";
    text.reserve(text.size() + items * 7 + 64);
    for (size_t k = 0; k < items; ++k) text += " \"" + item(k) + "\"";
    return text + "\n endparam\n}\n";
}

// A scene of `layers` layers naming `entry` of `file`, each with the value
// given by `value(k)` for the parameter "mode".
template <typename Value>
std::string scene(const std::string& file, const std::string& entry, int layers, Value value) {
    std::string text = "S {\nfractal:\n width=64 height=48\n";
    for (int k = 0; k < layers; ++k) {
        text += "layer:\nformula:\n filename=\"" + file + "\" entry=" + entry + " p_mode=" + value(k) + "\n";
    }
    return text + "}\n";
}

void write_cases(const std::string& folder) {
    const auto last_of = [](size_t items) { return [items](int) { return item(items - 1); }; };
    write_file(folder + "/Enum1M.ufm", enum_formula(1000000, false));
    write_file(folder + "/Enum1MIf.ufm", enum_formula(1000000, true));
    write_file(folder + "/Enum100k.ufm", enum_formula(100000, false));
    write_file(folder + "/Enum8M.ufm", enum_formula(8000000, false));
    write_file(folder + "/Enum8MIf.ufm", enum_formula(8000000, true));
    write_file(folder + "/enum-1M-10-layers.upr", scene("Enum1M.ufm", "Enum", 10, last_of(1000000)));
    write_file(folder + "/enum-1M-10-layers-static-if.upr", scene("Enum1MIf.ufm", "Enum", 10, last_of(1000000)));
    write_file(folder + "/enum-1M-80-layers.upr", scene("Enum1M.ufm", "Enum", 80, last_of(1000000)));
    write_file(folder + "/enum-100k-80-layers.upr", scene("Enum100k.ufm", "Enum", 80, last_of(100000)));
    write_file(folder + "/enum-8M-1-layer.upr", scene("Enum8M.ufm", "Enum", 1, last_of(8000000)));
    write_file(folder + "/enum-8M-1-layer-static-if.upr", scene("Enum8MIf.ufm", "Enum", 1, last_of(8000000)));

    // 200 MiB of one-letter items on one enum line, and the same in lists of
    // a thousand items each.
    const std::string head = "init:\n z = 0\nloop:\n z = z*z + #pixel\nbailout:\n |z| < 4\ndefault:\n";
    const size_t items = size_t(50) << 20;
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += " \"a\"";
    const std::string line = compressed_body(zlib_compress_generated(
        head + " param mode\n  enum =", items, [](size_t) { return " \"a\""; }, "\n endparam\n"));
    const std::string lists = compressed_body(zlib_compress_generated(head, items / 1000, [&](size_t k) {
        return " param m" + std::to_string(k) + "\n  enum =" + thousand + "\n endparam\n";
    }));
    write_file(folder + "/PackedLine.ufm", "Items {" + line + "}\n");
    write_file(folder + "/PackedLists.ufm", "Items {" + lists + "}\n");
    const auto values = [](int k) { return std::to_string(k); };
    write_file(folder + "/packed-line-1-layer.upr", scene("PackedLine.ufm", "Items", 1, values));
    write_file(folder + "/packed-line-2-layers.upr", scene("PackedLine.ufm", "Items", 2, values));
    write_file(folder + "/packed-lists-1-layer.upr", scene("PackedLists.ufm", "Items", 1, values));
    write_file(folder + "/packed-lists-2-layers.upr", scene("PackedLists.ufm", "Items", 2, values));
}

int load(const std::string& path) {
    try {
        auto start = std::chrono::steady_clock::now();
        const Scene scene = load_scene(path);
        std::printf("loaded %zu layers in %.2f s", scene.layers.size(), seconds_since(start));
        start = std::chrono::steady_clock::now();
        const std::string source = compose_kernel_source(scene);
        std::printf(", composed %zu bytes in %.2f s\n", source.size(), seconds_since(start));
    } catch (const std::exception& e) {
        std::printf("refused: %s\n", e.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "write") {
        write_cases(argv[2]);
        return 0;
    }
    if (command == "load") return load(argv[2]);
    std::fprintf(stderr, "usage: %s write FOLDER | load SCENE\n", argv[0]);
    return 2;
}
