#pragma once
// One plain-HTTP GET against the formula database server, a thin layer over
// libcurl that keeps the result contract and the error texts of the desktop
// program's downloader.

#include <atomic>
#include <string>

// Where a request goes and how long it may hang. The defaults are the public
// formula database; tests point host and port at a server of their own.
struct HttpServer {
    std::string host = "formulas.ultrafractal.com";
    int port = 80;
    long connect_timeout_s = 60;  // to resolve and connect
    long stall_timeout_s = 30;    // with no byte received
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
// Both strings are emptied first. When `stop` is given and becomes true, a
// running transfer is abandoned within about a second and counts as failed.
bool http_get(const HttpServer& server, const std::string& path, std::string& body,
              std::string& error, const std::atomic<bool>* stop = nullptr);
