#pragma once
// One plain-HTTP GET against the formula database server, a thin layer over
// libcurl that keeps the result contract and the error texts of the desktop
// program's downloader.

#include <atomic>
#include <cstddef>
#include <string>

// The largest body accepted, far above the real collection files (a few
// hundred KiB): a hostile or broken answer must not fill memory and disk.
constexpr size_t http_body_limit = size_t(32) << 20;

// Where a request goes and how long it may hang. The defaults are the public
// formula database; tests point host and port at a server of their own.
struct HttpServer {
    std::string host = "formulas.ultrafractal.com";
    int port = 80;
    long connect_timeout_s = 60;  // to resolve and connect
    long stall_timeout_s = 30;    // with no byte received
    long deadline_s = 180;        // for the whole transfer, however it trickles
};

// GETs `path` (which starts with '/') from `server` with the user agent
// "Lumarin/1.0", through the proxy that the http_proxy environment variable
// names, if any. Returns true with the unchanged response body when the
// server answered with status 200; otherwise false with a one-line reason in
// `error`:
//   "WinHttpOpen failed"                 no transfer handle could be made
//   "WinHttpConnect failed"              the host and port form no usable URL
//   "WinHttpOpenRequest failed"          the request could not be set up
//   "WinHttpSendRequest/Receive failed"  resolve, connect, send or receive
//                                        failed or timed out before a status
//   "HTTP <status>"                      a status other than 200
//   "ReadData failed"                    the body broke off after status 200
//   "over the 32 MiB size limit"         the announced length or the bytes
//                                        received pass http_body_limit; an
//                                        announced length is refused before
//                                        any of the body is read
//   "not finished within <N> s"          the transfer ran past deadline_s
// Both strings are emptied first. When `stop` is given and becomes true, a
// running transfer is abandoned within about a second and counts as failed.
bool http_get(const HttpServer& server, const std::string& path, std::string& body,
              std::string& error, const std::atomic<bool>* stop = nullptr);
