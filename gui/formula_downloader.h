#pragma once
// Fetches the public UF formula collection files into the program's formula
// folder on a thread of its own, reporting through a process-wide status and
// message that the main thread shows in its "UF formulas" popup.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "gui/http_get.h"

enum DownloadStatus {
    DownloadIdle = 0,    // nothing to show
    DownloadBusy = 1,    // a download runs
    DownloadDone = 2,    // every file was fetched and written
    DownloadFailed = 3,  // the folder could not be made, or a file failed
};

// Process-wide download state. The message is always stored (under
// download_mutex) before the status changes, so a reader that sees a status
// and then copies the message under the lock gets that status's message or
// a later one.
extern std::mutex download_mutex;
extern std::string download_message;     // download_mutex
extern std::atomic<int> download_status;  // a DownloadStatus

// The formula file that is written from the program's own text beside the
// downloaded files (255 bytes, LF line ends).
extern const char* const standard_ufm_text;

// Stores `message` (printable_text), then `status`, then wakes the main loop.
void set_download_status(DownloadStatus status, const std::string& message);

// Body of a download thread: makes `destination`, writes "Standard.ufm" and
// the six collection files into it and reports each step and the outcome
// through set_download_status. Each file is written under a temporary name
// and renamed over the old one only once complete, so a failure never leaves
// a truncated file. `server` also bounds each file: a body over
// http_body_limit or a transfer past its deadline fails that file. Stops
// early, without writing more, once `stop` is true.
void download_formulas(const std::filesystem::path& destination,
                       const HttpServer& server = HttpServer{},
                       const std::atomic<bool>* stop = nullptr);

// Main thread: starts download_formulas for `destination` on a new thread.
// Call only while the status is not busy (one download at a time).
void start_formula_download(const std::filesystem::path& destination,
                            const HttpServer& server = HttpServer{});

// Main thread, at exit: asks a running download to stop and waits for its
// thread (at most about a second while a transfer runs), so that no thread
// outlives the objects it uses. Harmless when none runs.
void stop_formula_download();
