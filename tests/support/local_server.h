// A real HTTP server on 127.0.0.1 for the tests of downloads: it serves files from memory and
// has the faults a real server shows (a stall, a huge file, a cut-off body, a redirect loop),
// and counts every request by path.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LocalServer {
  public:
    LocalServer() {
        server_.Get(R"(/files/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            std::lock_guard lock(mutex_);
            auto it = files_.find(req.matches[1]);
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        // Sends nothing for 30 s (or until the server stops).
        server_.Get(R"(/stall/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.set_chunked_content_provider(
                "text/xml", [this](std::size_t, httplib::DataSink& sink) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!stopping_ && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    sink.done();
                    return true;
                });
        });
        // 50 MB of text.
        server_.Get(R"(/big/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            const std::size_t total = 50u << 20;
            res.set_content_provider(
                total, "text/xml",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (stopping_) return false;
                    std::string chunk(std::min<std::size_t>(length, 65536), 'x');
                    (void)offset;
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        // Promises 4000 bytes, sends 100 and hangs up.
        server_.Get(R"(/cut/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.set_content_provider(4000, "text/xml",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         const std::string head(100, '<');
                                         sink.write(head.data(), head.size());
                                         return true;
                                     });
        });
        // Every request is sent back to itself.
        server_.Get(R"(/loop/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.set_redirect(req.path);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    void Put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    // "http://127.0.0.1:port/" + what
    std::string Url(const std::string& what = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + what;
    }
    int Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        return counts_[path];
    }

  private:
    void Count(const std::string& path) {
        std::lock_guard lock(mutex_);
        ++counts_[path];
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> counts_;
};

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
inline int RefusingPort() {
    // Bound for a moment and closed without listening: the port is free and refuses.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}
