// lumarin-cli: renders a UF scene (.upr) to a PNG file on an OpenCL device.

#include <exception>
#include <iostream>

#include "cli/run_cli.h"

int main(int argc, char** argv) {
    try {
        return run_cli(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
}
