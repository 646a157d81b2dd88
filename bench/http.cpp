// Http::perform against a bare libcurl easy handle, both doing the same small
// GET over loopback in the same run. Prints the ratio of their mean times.

#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <thread>

#include "platform/net/Http.h"

namespace {

std::string gUrl;

size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

void BM_RawCurlEasyPerform(benchmark::State& state) {
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, gUrl.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(h) != CURLE_OK) {
            state.SkipWithError("curl_easy_perform failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(h);
}
BENCHMARK(BM_RawCurlEasyPerform)->UseRealTime();

void BM_HttpPerform(benchmark::State& state) {
    platform::HttpRequest rq;
    rq.url = gUrl;
    for (auto _ : state) {
        platform::HttpResponse r = platform::Http::perform(rq);
        if (!r.ok() || r.status != 200) {
            state.SkipWithError("Http::perform failed");
            break;
        }
        benchmark::DoNotOptimize(r.text.data());
    }
}
BENCHMARK(BM_HttpPerform)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    httplib::Server server;
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(1);
    server.set_tcp_nodelay(true);  // else Nagle holds the body back behind the head
    server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>small page</body></html>", "text/html; charset=utf-8");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot bind a loopback port\n");
        return 1;
    }
    std::thread serving([&] { server.listen_after_bind(); });
    gUrl = "http://127.0.0.1:" + std::to_string(port) + "/small";

    // Repetitions of the two, interleaved, so that a machine busy with other
    // work slows both alike. Flags given on the command line come after
    // these and win.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=6", interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {reps.data(), interleave.data()});
    int nargs = static_cast<int>(args.size());
    benchmark::Initialize(&nargs, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const bool measured = reporter.printRatio("ratio Http::perform / raw libcurl easy perform",
                                              "BM_HttpPerform/real_time", "BM_RawCurlEasyPerform/real_time",
                                              "1.2 or less");
    const int rc = measured && !reporter.failed() ? 0 : 1;
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    serving.join();
    return rc;
}
