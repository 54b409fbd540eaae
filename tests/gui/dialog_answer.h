#pragma once
// A whole file dialog for tests: started, then looked at until it closes, as
// the desktop program's frames look at it.

#include <poll.h>

#include <string>

#include "gui/file_dialog.h"

// The answer of the dialog `program` (zenity or a stand-in that takes its
// arguments): the path, or "" as poll_file_dialog gives it.
inline std::string dialog_answer(const std::string& program, bool save, const char* pattern, RenderState& state) {
    FileDialog dialog;
    if (!start_file_dialog(dialog, program, save, pattern, state)) return "";
    std::string path;
    while (!poll_file_dialog(dialog, path)) {
        // Until the dialog writes or closes its output, or a while has passed
        // (it may end after closing it).
        pollfd output{dialog.output, POLLIN, 0};
        poll(&output, 1, 100);
    }
    return path;
}
