#include "gui/http_get.h"

#include <curl/curl.h>

#include <new>

namespace {

// libcurl's global set-up is thread-safe in this version but must happen
// once before the first handle; a function-local static does that.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

size_t append_body(char* data, size_t size, size_t count, void* user) {
    std::string* body = static_cast<std::string*>(user);
    try {
        body->append(data, size * count);
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return size * count;
}

// Called about once a second even while nothing arrives, so a stop request
// ends a stalled transfer quickly.
int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const std::atomic<bool>* stop = static_cast<const std::atomic<bool>*>(user);
    return stop->load() ? 1 : 0;
}

// Sets every option of the request; false when libcurl refuses one.
bool set_request_options(CURL* curl, const HttpServer& server, std::string& body,
                         const std::atomic<bool>* stop) {
    bool ok = curl_easy_setopt(curl, CURLOPT_USERAGENT, "Lumarin/1.0") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, server.connect_timeout_s) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, server.stall_timeout_s) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    if (ok && stop != nullptr) {
        ok = curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stop) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    }
    return ok;
}

// The error text of a transfer that ended with `result` and the status line
// `status` (0 when none arrived); called only when the GET did not succeed.
std::string transfer_error(CURLcode result, long status) {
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
    } else if (!set_request_options(curl, server, body, stop)) {
        error = "WinHttpOpenRequest failed";
    } else {
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 200) error = transfer_error(result, status);
    }
    curl_easy_cleanup(curl);
    if (!error.empty()) body.clear();
    return error.empty();
}
