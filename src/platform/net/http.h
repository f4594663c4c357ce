// HTTP GET for the game's downloads (remote configuration, pictures). Transfers run on worker
// threads; their results are handed to the callers on the main thread at the start of a frame,
// so a slow or stalled server never holds a frame up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/world.h"

namespace engine {

struct HttpLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 20000;  // the whole transfer, a stalled one included
    std::size_t maxBytes = 8u << 20;
    long maxRedirects = 5;
};

struct HttpResult {
    std::string url;
    long status = 0;    // HTTP status; 0 when no answer came
    std::string error;  // empty on success (a 2xx answer read whole within the limits)
    std::vector<std::uint8_t> body;
    bool ok() const { return error.empty(); }
    std::string text() const { return std::string(body.begin(), body.end()); }
};

// Only http:// and https:// addresses are fetched (the scheme compared without case).
bool IsWebAddress(const std::string& url);
// The address as logs may show it: scheme and host only, so a key in a path or query never
// reaches a log file.
std::string RedactedAddress(const std::string& url);

class HttpClient : public System {
  public:
    explicit HttpClient(int workers = 4);
    ~HttpClient() override;  // ends transfers in flight at once; their callbacks never run

    int order() const override { return -90; }
    void BeginFrame(World&) override { DeliverFinished(); }

    // The callback runs on the main thread (in BeginFrame, or DeliverFinished). An address that
    // is not http(s) fails at once (delivered the same way, never inside this call).
    void Get(const std::string& url, std::function<void(const HttpResult&)> done,
             HttpLimits limits = {});
    void DeliverFinished();
    // Transfers asked for and not yet handed back.
    std::size_t pending() const { return pending_; }

  private:
    struct Job {
        std::string url;
        HttpLimits limits;
        std::function<void(const HttpResult&)> done;
    };
    struct Done {
        HttpResult result;
        std::function<void(const HttpResult&)> done;
    };
    void Work();
    HttpResult Fetch(const std::string& url, const HttpLimits& limits);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Done> finished_;
    std::atomic<bool> stopping_{false};
    std::size_t pending_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace engine
