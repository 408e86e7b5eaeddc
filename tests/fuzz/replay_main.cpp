// The main of a fuzz target built with the ordinary compiler: it hands
// every file named on the command line, and every file under every folder
// named there, to the target once, in name order.
//   <target> <file-or-folder>...
// A missing path, or no input at all, is an error. Each input is named
// before it runs, so that a crash points at it. Exit code 0 when every input ran; 1
// when an input let an exception out, ran past a time bound, or a path
// could not be read (a crash or a sanitizer's report ends the program on
// its own, with a code that is not 0).
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// Seconds of processor time one input may take (libFuzzer's -timeout of the
// long runs), counted as the process's own so that a busy machine does not
// stretch it; and seconds on the clock, for an input that waits instead.
constexpr long kCpuSecondsPerInput = 10;
constexpr unsigned kClockSecondsPerInput = 60;

// The input running, for the alarm's message (a fixed buffer: the handler
// may only write it out).
char running[4096];

extern "C" void onAlarm(int) {
    const char head[] = "replay: la entrada pasó el tiempo límite (10 s de procesador o 60 s de reloj): ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, running, std::strlen(running));
    (void)!::write(2, "\n", 1);
    ::_exit(1);
}

// Starts (or, with zeros, stops) both bounds of one input.
void setTimers(long cpuSeconds, unsigned clockSeconds) {
    itimerval cpu{};
    cpu.it_value.tv_sec = cpuSeconds;
    ::setitimer(ITIMER_PROF, &cpu, nullptr);
    ::alarm(clockSeconds);
}

bool readAll(const fs::path& p, std::string& bytes) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> here;
            for (fs::recursive_directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file()) here.push_back(it->path());
            if (ec) {
                std::cerr << "replay: no se puede recorrer la carpeta " << arg << ": " << ec.message() << "\n";
                return 1;
            }
            std::sort(here.begin(), here.end());
            std::cout << arg << ": " << here.size() << " entradas\n";
            inputs.insert(inputs.end(), here.begin(), here.end());
        } else if (fs::exists(arg, ec)) {
            inputs.emplace_back(arg);
        } else {
            std::cerr << "replay: no existe " << arg << "; revise la ruta dada al programa\n";
            return 1;
        }
    }

    if (inputs.empty()) {
        std::cerr << "replay: ninguna entrada; dé los archivos o carpetas de entradas del programa\n";
        return 1;
    }
    ::signal(SIGALRM, onAlarm);
    ::signal(SIGPROF, onAlarm);
    std::string bytes;
    for (const fs::path& p : inputs) {
        if (!readAll(p, bytes)) {
            std::cerr << "replay: no se puede leer " << p.string() << "\n";
            return 1;
        }
        std::snprintf(running, sizeof running, "%s", p.c_str());
        std::cout << "replay: " << p.string() << std::endl;  // flushed: a crash names its input
        setTimers(kCpuSecondsPerInput, kClockSecondsPerInput);
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const std::exception& e) {
            std::cerr << "replay: " << p.string() << " dejó escapar una excepción: " << e.what() << "\n";
            return 1;
        } catch (...) {
            std::cerr << "replay: " << p.string() << " dejó escapar una excepción desconocida\n";
            return 1;
        }
        setTimers(0, 0);
    }
    std::cout << "replay: " << inputs.size() << " entradas sin fallos\n";
    return 0;
}
