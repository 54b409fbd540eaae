#pragma once
// File dialogs for opening scenes and saving pictures, shown by running
// zenity as a child process (no shell). The main loop keeps running while a
// dialog is open and looks each frame whether it has closed.

#include <sys/types.h>

#include <string>
#include <vector>

#include "gui/render_state.h"

// The dialog program that the desktop program runs, searched in PATH.
constexpr const char* dialog_program = "zenity";

// A file dialog that may still be open: the running dialog program and what
// it has written so far.
struct FileDialog {
    bool save = false;        // a save dialog (else an open dialog)
    std::string program;      // the dialog program, which takes zenity's arguments
    std::string pattern;      // the file pattern of the first filter
    pid_t pid = -1;           // the running dialog program; -1 when no dialog is open
    int output = -1;          // read end of its standard output; -1 once closed
    std::string text;         // what it wrote so far
    std::string replacing;    // while asking whether this file may be replaced
};

// Asks for a file to open (save false) or to save (save true) with `program`,
// offering a "Matching (<pattern>)" filter first and "All files" second, and
// returns at once. False, with a message through post_render_error, when the
// program cannot be started.
bool start_file_dialog(FileDialog& dialog, const std::string& program, bool save,
                       const char* pattern, RenderState& state);

bool file_dialog_open(const FileDialog& dialog);

// Looks at an open dialog without waiting: false while it stays open; true
// once it has closed, with `path` set to the chosen path, or "" when the user
// cancelled or the dialog failed. Opening gives only an existing file; saving
// asks before replacing a file and appends the pattern's extension to a name
// without one.
bool poll_file_dialog(FileDialog& dialog, std::string& path);

// Closes a dialog that is still open, without taking its answer.
void close_file_dialog(FileDialog& dialog);

// zenity's arguments for the dialog, without the program name.
std::vector<std::string> file_dialog_arguments(bool save, const char* pattern);

// The extension that saving adds: the pattern without its leading '*' and
// '.' characters ("png" for "*.png").
std::string default_extension(const char* pattern);
