// Runs the fuzz check of an entry once on each input file named on the
// command line, or on each file of a directory named there, without
// libFuzzer: every build replays the committed corpus, regressions included,
// this way.
//   valdor_fuzz_replay <entry> <file or directory>...

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"

namespace {

using valdor::test::Entry;

void replay(Entry entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    valdor::fuzz::run_input(entry, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const Entry entries[] = {Entry::skewcheck, Entry::quantile,  Entry::smoothPar, Entry::kernel,
                             Entry::kernestim, Entry::histestim, Entry::distestim};
    const Entry* entry = nullptr;
    for (const Entry& e : entries) {
        if (argc > 1 && std::string(argv[1]) == valdor::test::entry_name(e)) entry = &e;
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: %s <entry> <file or directory>...\n", argv[0]);
        return 2;
    }
    int inputs = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& file : std::filesystem::directory_iterator(path)) {
                if (file.is_regular_file()) {
                    replay(*entry, file.path());
                    ++inputs;
                }
            }
        } else {
            replay(*entry, path);
            ++inputs;
        }
    }
    std::printf("%s: replayed %d inputs\n", argv[1], inputs);
    return inputs > 0 ? 0 : 1;
}
