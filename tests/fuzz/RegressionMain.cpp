// A fuzz target's main for the test suite: instead of libFuzzer's, it feeds
// the target the empty input and then each file named (a folder: each file
// in it, in name order) once, so that CI builds every target and runs it
// over its seeds and the inputs of crashes once found, in the sanitizer
// build it already makes. It fuzzes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            std::vector<fs::path> inFolder;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[i], ec))
                if (entry.is_regular_file(ec)) inFolder.push_back(entry.path());
            std::sort(inFolder.begin(), inFolder.end());
            inputs.insert(inputs.end(), inFolder.begin(), inFolder.end());
        } else if (fs::exists(argv[i], ec)) {
            inputs.emplace_back(argv[i]);
        }
        // A folder not there is a target without seeds or without a crash
        // found so far: nothing to run.
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(""), 0);
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Named first, so that the input of a crash is the last one printed.
        std::fprintf(stderr, "%s\n", path.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs and the empty one ran\n", inputs.size());
    std::fflush(stdout);
    std::fflush(stderr);
    // A target keeps what it reads with in statics (a store, the shared
    // pool, the log writer) whose threads may still be winding down: the
    // run ends here, as a fuzzing run ends after its last input, rather than
    // in the destructors' race with them.
    std::_Exit(0);
}
