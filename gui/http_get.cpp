#include "gui/http_get.h"

#include <curl/curl.h>

#include <chrono>
#include <new>

namespace {

// libcurl's global set-up is thread-safe in this version but must happen
// once before the first handle; a function-local static does that.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// What the callbacks of one transfer share.
struct Transfer {
    std::string* body;
    const std::atomic<bool>* stop;  // may be null
    std::chrono::steady_clock::time_point deadline;
    long deadline_s;
    std::string cut_reason;  // why a callback ended the transfer, "" when none did
};

std::string size_limit_error() {
    return "over the " + std::to_string(http_body_limit >> 20) + " MiB size limit";
}

// A body without an announced length (chunked, or up to the close) is cut
// as soon as it would pass the limit.
size_t append_body(char* data, size_t size, size_t count, void* user) {
    Transfer* transfer = static_cast<Transfer*>(user);
    if (size * count > http_body_limit - transfer->body->size()) {
        transfer->cut_reason = size_limit_error();
        return 0;  // libcurl ends the transfer with a write error
    }
    try {
        transfer->body->append(data, size * count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return size * count;
}

// Called about once a second even while nothing arrives, so a stop request or
// the deadline ends a stalled or trickling transfer quickly.
int check_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Transfer* transfer = static_cast<Transfer*>(user);
    if (transfer->stop != nullptr && transfer->stop->load()) return 1;
    if (std::chrono::steady_clock::now() >= transfer->deadline) {
        transfer->cut_reason = "not finished within " + std::to_string(transfer->deadline_s) + " s";
        return 1;
    }
    return 0;
}

// Sets every option of the request; false when libcurl refuses one.
bool set_request_options(CURL* curl, const HttpServer& server, Transfer& transfer) {
    return curl_easy_setopt(curl, CURLOPT_USERAGENT, "Lumarin/1.0") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, server.connect_timeout_s) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, server.stall_timeout_s) == CURLE_OK &&
           // An announced length above the limit fails before the body is read.
           curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(http_body_limit)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_progress) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

// The error text of a transfer that ended with `result` and the status line
// `status` (0 when none arrived), or that a callback cut short; called only
// when the GET did not succeed.
std::string transfer_error(CURLcode result, long status, const Transfer& transfer) {
    if (!transfer.cut_reason.empty()) return transfer.cut_reason;
    if (result == CURLE_FILESIZE_EXCEEDED) return size_limit_error();
    if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL)
        return "WinHttpConnect failed";
    if (result != CURLE_OK && status == 0) return "WinHttpSendRequest/Receive failed";
    if (status != 200) return "HTTP " + std::to_string(status);
    return "ReadData failed";
}

}  // namespace

bool http_get(const HttpServer& server, const std::string& path, std::string& body,
              std::string& error, const std::atomic<bool>* stop) {
    body.clear();
    error.clear();
    CURL* curl = curl_ready() ? curl_easy_init() : nullptr;
    if (curl == nullptr) {
        error = "WinHttpOpen failed";
        return false;
    }
    const std::string url = "http://" + server.host + ":" + std::to_string(server.port) + path;
    if (curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) != CURLE_OK) {
        error = "WinHttpConnect failed";
    } else {
        Transfer transfer{&body, stop,
                          std::chrono::steady_clock::now() + std::chrono::seconds(server.deadline_s),
                          server.deadline_s, ""};
        if (!set_request_options(curl, server, transfer)) {
            error = "WinHttpOpenRequest failed";
        } else {
            const CURLcode result = curl_easy_perform(curl);
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (result != CURLE_OK || status != 200) error = transfer_error(result, status, transfer);
        }
    }
    curl_easy_cleanup(curl);
    if (!error.empty()) body.clear();
    return error.empty();
}
