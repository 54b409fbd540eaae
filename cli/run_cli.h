#pragma once
// lumarin-cli: renders one .upr scene to one PNG file, or lists the OpenCL
// devices.

// Runs the command line `argv` (argv[0] is the program name): progress on
// standard output, failures it detects itself on standard error. Returns 0
// after "Saved " and after "-list-devices", 1 after the usage text, a scene
// without layers or a failed write. Every other failure leaves as an exception
// (std::exception) for the caller to report.
int run_cli(int argc, char** argv);
