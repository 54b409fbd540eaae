#pragma once
// Modal file dialogs for opening scenes and saving pictures, shown by running
// zenity as a child process (no shell) and waiting for it.

#include <string>
#include <vector>

#include "gui/render_state.h"

// Asks for a file to open (save false) or to save (save true), offering a
// "Matching (<pattern>)" filter first and "All files" second. Blocks until
// the dialog closes; returns the chosen path or "" when the user cancels or
// the dialog fails. Opening returns only an existing file; saving asks before
// replacing a file and appends the pattern's extension to a name without one.
// When no dialog can be started, "" and a message through post_render_error.
std::string file_dialog(bool save, const char* pattern, RenderState& state);

// The same with another dialog program that takes zenity's arguments.
std::string file_dialog_with(const std::string& program, bool save, const char* pattern,
                             RenderState& state);

// zenity's arguments for the dialog, without the program name.
std::vector<std::string> file_dialog_arguments(bool save, const char* pattern);

// The extension that saving adds: the pattern without its leading '*' and
// '.' characters ("png" for "*.png").
std::string default_extension(const char* pattern);
