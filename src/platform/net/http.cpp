/*
 * Fetches web addresses on worker threads and hands the results back on the thread that asks for
 * them. Get queues a job, a worker takes it in Work and runs Fetch, and the result waits in
 * finished_ until DeliverFinished calls its callback. One mutex guards both queues, while
 * transfers and callbacks run outside it. Callbacks therefore run only when DeliverFinished is
 * called.
 */
#include "platform/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What the curl callbacks share with Fetch for one transfer; it points into Fetch's result and the
// client's stop flag, so both must outlive the transfer.
struct Transfer {
    std::vector<std::uint8_t>* body;
    std::size_t maxBytes;
    bool tooBig = false;
    const std::atomic<bool>* stopping;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before the bytes are stored, so the body never grows past maxBytes. Returning less
    // than n makes curl give up, and tooBig tells Fetch why.
    if (t->body->size() + n > t->maxBytes) {
        t->tooBig = true;
        return 0;  // ends the transfer
    }
    t->body->insert(t->body->end(), data, data + n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer, so the destructor need not wait out the full timeout
    // of a running download.
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

bool IsWebAddress(const std::string& url) {
    // Eight characters hold the longer scheme, and the size tests demand at least one character
    // after it.
    const std::string l = Lower(url.substr(0, 8));
    const bool http = l.rfind("http://", 0) == 0 && url.size() > 7;
    const bool https = l.rfind("https://", 0) == 0 && url.size() > 8;
    if (!http && !https) return false;
    // No spaces or control characters: such an address is a mistake or an attack.
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

std::string RedactedAddress(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "(not a web address)";
    std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string host = url.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // User and password before an '@' stay out of the log too.
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    // Path, query and fragment shrink to "/...", which still shows that something followed the
    // host.
    return url.substr(0, scheme) + "://" + host + (hostEnd == std::string::npos ? "" : "/...");
}

HttpClient::HttpClient(int workers) {
    // Being a function static, curl's global setup runs once, before the first worker starts,
    // however many clients are made.
    static CurlGlobal global;
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { Work(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker between testing its wait condition and going to
        // sleep cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void HttpClient::Get(const std::string& url, std::function<void(const HttpResult&)> done,
                     HttpLimits limits) {
    // Counts a request from here until DeliverFinished takes it, whether queued, running or
    // finished.
    ++pending_;
    std::lock_guard lock(mutex_);
    if (!IsWebAddress(url)) {
        HttpResult r;
        r.url = url;
        r.error = "only http and https addresses are fetched";
        // A refused address takes the same way back as a fetched one, so the callback never runs
        // inside Get.
        finished_.push_back({std::move(r), std::move(done)});
        return;
    }
    jobs_.push_back({url, limits, std::move(done)});
    wake_.notify_one();
}

void HttpClient::DeliverFinished() {
    std::vector<Done> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapping the list out lets callbacks run without the lock, so one may call Get again;
        // what finishes meanwhile waits for the next call.
        ready.swap(finished_);
    }
    for (Done& d : ready) {
        --pending_;
        if (d.done) d.done(d.result);
    }
}

void HttpClient::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over waiting jobs: those still queued are dropped and their callbacks
            // are not called.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is free during the transfer, so Get, DeliverFinished and the other workers are
        // not held up.
        HttpResult r = Fetch(job.url, job.limits);
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        finished_.push_back({std::move(r), std::move(job.done)});
    }
}

HttpResult HttpClient::Fetch(const std::string& url, const HttpLimits& limits) {
    HttpResult r;
    r.url = url;
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "cannot start a transfer";
        return r;
    }
    Transfer t{&r.body, limits.maxBytes, false, &stopping_};
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Redirects stay on http(s) and are counted, so a loop ends.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    // Refuses early when the server announces too large a size; OnData catches bodies whose size
    // was not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    // Keeps curl from using signals for timeouts, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // curl calls OnProgress only when progress reporting is switched on, which takes a 0 here.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "PassengerRail/1");
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(curl);
    // Tested first, because the abort by OnData would otherwise show up as a plain write error.
    if (t.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        r.error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    } else if (code != CURLE_OK) {
        r.error = message[0] ? message : curl_easy_strerror(code);
    } else if (r.status < 200 || r.status >= 300) {
        r.error = "HTTP " + std::to_string(r.status);
    }
    // A failed fetch hands over no partial download or error page, only the error and status.
    if (!r.ok()) r.body.clear();
    return r;
}

}  // namespace engine
