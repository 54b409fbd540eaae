#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the downloader's tests: it runs on
// a thread of its own, answers one connection at a time from a table of
// canned responses (whole, chunked, cut short, stalled or dripping) and
// records every request it saw.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct CannedResponse {
    int status = 200;
    std::string body;
    bool truncate = false;  // announce more bytes than are sent, then close
    bool stall = false;     // send nothing until the server stops
    size_t announce = 0;    // when not 0, the Content-Length sent in place of the body's size
    bool chunked = false;   // chunked transfer encoding, no Content-Length
    int drip_ms = 0;        // when not 0, send the body one byte at a time, this many ms apart
};

class HttpTestServer {
public:
    // `responses` maps a request target (path and query) to its answer;
    // other targets get 404 with a short HTML page.
    explicit HttpTestServer(std::map<std::string, CannedResponse> responses)
        : responses_(std::move(responses)) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listen_fd_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listen_fd_, 8) != 0 ||
            getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(listen_fd_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~HttpTestServer() {
        stop_.store(true);
        thread_.join();
        close(listen_fd_);
    }

    int port() const { return port_; }

    // Every request seen so far: request line and headers, as received.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // A loopback port on which nothing listens (bound, then released).
    static int unused_port() {
        HttpTestServer probe({});
        return probe.port();
    }

private:
    void serve() {
        while (!stop_.load()) {
            pollfd waiting{listen_fd_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept(listen_fd_, nullptr, nullptr);
            if (client < 0) continue;
            answer(client);
            close(client);
        }
    }

    void answer(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 2000) <= 0) return;
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<size_t>(got));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
        }
        const auto found = responses_.find(request_target(request));
        CannedResponse response;
        if (found != responses_.end()) {
            response = found->second;
        } else {
            response.status = 404;
            response.body = "<html><body>Not Found</body></html>";
        }
        if (response.stall) {
            while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Canned\r\n" +
                           "Content-Type: text/plain\r\nConnection: close\r\n";
        if (response.chunked) {
            if (send_all(client, head + "Transfer-Encoding: chunked\r\n\r\n")) send_chunks(client, response.body);
            return;
        }
        size_t announced = response.body.size() + (response.truncate ? 100 : 0);
        if (response.announce != 0) announced = response.announce;
        head += "Content-Length: " + std::to_string(announced) + "\r\n\r\n";
        if (response.drip_ms == 0) {
            send_all(client, head + response.body);
            return;
        }
        // A slow server: stops when the client hangs up or the server stops.
        if (!send_all(client, head)) return;
        for (size_t i = 0; i < response.body.size() && !stop_.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(response.drip_ms));
            if (!send_all(client, response.body.substr(i, 1))) return;
        }
    }

    // The body in chunks of 64 KiB, then the last, empty chunk.
    static bool send_chunks(int client, const std::string& body) {
        const size_t piece = 65536;
        for (size_t at = 0; at < body.size(); at += piece) {
            const std::string data = body.substr(at, piece);
            std::ostringstream size;
            size << std::hex << data.size();
            if (!send_all(client, size.str() + "\r\n" + data + "\r\n")) return false;
        }
        return send_all(client, "0\r\n\r\n");
    }

    // The path and query of the request line, also when a proxy client sent
    // the absolute form "GET http://host:port/path HTTP/1.1".
    static std::string request_target(const std::string& request) {
        const size_t start = request.find(' ') + 1;
        std::string target = request.substr(start, request.find(' ', start) - start);
        if (target.rfind("http://", 0) == 0) {
            const size_t slash = target.find('/', 7);
            target = slash == std::string::npos ? "/" : target.substr(slash);
        }
        return target;
    }

    // False when the client has gone away.
    static bool send_all(int client, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    std::map<std::string, CannedResponse> responses_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
