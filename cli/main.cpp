// lumarin-cli: renders a UF scene (.upr) to a PNG file on an OpenCL device.

#include <exception>
#include <iostream>

#include "cli/run_cli.h"
#include "scene/string_utils.h"

int main(int argc, char** argv) {
    try {
        return run_cli(argc, argv);
    } catch (const std::exception& error) {
        // Messages quote names, values and paths from the files as written.
        std::cerr << "Error: " << printable_text(error.what()) << "\n";
        return 1;
    }
}
