/*
 * Runs the formula download on a thread of its own and publishes its progress through the shared
 * status, message and mutex. start_formula_download joins any earlier thread, clears the stop flag
 * and launches download_formulas. That function makes the folder, writes Standard.ufm, fetches
 * each collection file through http_get and writes it, reporting each step. stop_formula_download
 * raises the flag that the file loop and http_get both read, then waits for the thread.
 */
#include "gui/formula_downloader.h"

#include <system_error>
#include <thread>
#include <vector>

#include "gui/render_worker.h"
#include "scene/atomic_write.h"
#include "scene/string_utils.h"

std::mutex download_mutex;
std::string download_message;
std::atomic<int> download_status{DownloadIdle};

const char* const standard_ufm_text =
    "comment {\n"
    "  Minimal subset of UF's Standard.ufm written from the UF language reference.\n"
    "  Extend only with entries our corpus actually references.\n"
    "}\n"
    "\n"
    "Pixel {\n"
    "init:\n"
    "  z = #pixel\n"
    "loop:\n"
    "  z = #pixel\n"
    "bailout:\n"
    "  true\n"
    "default:\n"
    "  title = \"Pixel\"\n"
    "  maxiter = 1\n"
    "}\n";

namespace {

// The collection files, fetched in this order.
const std::vector<std::string> formula_files = {"kvr.ucl", "kvr3.ucl", "wexo.ufm",
                                                "yt.uxf",  "bnx.uxf",  "wuf.uxf"};

// The thread of the last download started, kept so that exit can wait for it.
std::thread download_thread;
// Each download thread gets this flag by address; it has static storage, so the pointer stays
// valid while the thread runs.
std::atomic<bool> download_stop{false};

// An HTML page instead of a formula file: the first byte above 32 is '<'.
bool looks_like_html(const std::string& body) {
    // Leading spaces, tabs and line ends are skipped: "\n  <html>" gives true, "comment {" gives
    // false.
    for (char c : body) {
        if (static_cast<unsigned char>(c) > 32) return c == '<';
    }
    // An empty or all-blank body is not taken for HTML.
    return false;
}

}  // namespace

void set_download_status(DownloadStatus status, const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(download_mutex);
        // The destination folder is quoted as the file system names it.
        download_message = printable_text(message);
    }
    download_status.exchange(status);
    wake_main_loop();
}

void download_formulas(const std::filesystem::path& destination, const HttpServer& server,
                       const std::atomic<bool>* stop) {
    const std::string shown = destination.string();
    set_download_status(DownloadBusy, "Preparing " + shown + " ...");

    std::error_code ec;
    std::filesystem::create_directories(destination, ec);
    if (ec) {
        set_download_status(DownloadFailed, "mkdir failed: " + ec.message());
        return;
    }
    write_file_atomically(destination / "Standard.ufm", standard_ufm_text);

    std::string errors;
    int fetched = 0;
    for (const std::string& name : formula_files) {
        // Checked before each file, so a stop leaves the remaining files unfetched. fetched then
        // stays below six, and the outcome below is a failure.
        if (stop != nullptr && stop->load()) break;
        set_download_status(DownloadBusy, "Downloading " + name + "...");
        const std::string path = "/cgi/formuladb?view;file=" + name + ";type=.txt";
        std::string body;
        std::string error;
        if (!http_get(server, path, body, error, stop)) {
            errors += name + ": " + error + "\n";
        } else if (looks_like_html(body)) {
            errors += name + ": server returned HTML (not in DB?)\n";
        } else if (!write_file_atomically(destination / name, body)) {
            errors += name + ": write failed\n";
        } else {
            ++fetched;
        }
    }

    // Both conditions are needed because a stop ends the loop without adding error text. For
    // example, after two files errors is empty but fetched is 2, which reports "Got 2/6 files".
    if (errors.empty() && fetched == static_cast<int>(formula_files.size())) {
        set_download_status(DownloadDone,
                            "Downloaded " + std::to_string(fetched) + " formula files to\n" +
                                shown +
                                "\n\nYou can now open .upr scenes that reference external "
                                "formulas (kvr, wexo, yt, bnx, wuf, Standard).");
    } else {
        set_download_status(DownloadFailed, "Got " + std::to_string(fetched) + "/" +
                                                std::to_string(formula_files.size()) +
                                                " files. Errors:\n" + errors +
                                                "\nDestination: " + shown);
    }
}

void start_formula_download(const std::filesystem::path& destination, const HttpServer& server) {
    // A finished earlier download may still be returning from its last report.
    if (download_thread.joinable()) download_thread.join();
    // Cleared so that a stop requested for an earlier download does not end this one at its first
    // check.
    download_stop.store(false);
    download_thread = std::thread(download_formulas, destination, server, &download_stop);
}

void stop_formula_download() {
    // Raised before the join so that the file loop and http_get's progress callback end the work,
    // instead of the join waiting out all six files.
    download_stop.store(true);
    if (download_thread.joinable()) download_thread.join();
}
