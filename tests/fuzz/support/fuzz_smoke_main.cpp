// The main of the fuzz program in the ordinary build (no libFuzzer, no sanitizers): it runs the
// picked harness once over every input it is given, files or folders of them, as libFuzzer's
// `-runs=0` does. ctest runs each harness over its seeds this way, so a harness that stops
// building or fails on a seed fails the suite without a sanitizer build. Options that start with
// '-' are libFuzzer's and are ignored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool fuzzSmokeRunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of its own, so a harness reading past the end reads no neighbour's bytes.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    static uint8_t none = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &none : input.data(), input.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] == '-')
            continue;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, error)) {
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            }
        } else {
            inputs.emplace_back(arg);
        }
    }
    if (inputs.empty()) {
        // As libFuzzer does without inputs to read: the empty input.
        static uint8_t none = 0;
        LLVMFuzzerTestOneInput(&none, 0);
        std::printf("ran the empty input\n");
        return 0;
    }
    // Seed order does not depend on the file system's.
    std::sort(inputs.begin(), inputs.end());
    size_t ran = 0;
    for (const auto& path : inputs) {
        if (!fuzzSmokeRunFile(path))
            return 1;
        ++ran;
    }
    std::printf("ran %zu inputs\n", ran);
    return 0;
}
