// Whole-process figures: a fresh murkline-cmd opening a rendered screen and
// analysing it, as a user's first scan runs, measured from outside: wall
// time from start to exit, processor time (user + sys), peak resident
// memory, and the memory the process still holds once the scan is done and
// it sits idle waiting for the next command. Each screen runs on every
// processor and again pinned to the first two. When Debian's tesseract is
// installed, it reads the same screen on one thread beside it.
//
//   murkline-process-bench [--repeat N] [--only WxH] [--keep] [--cmd PATH]...
//
// Each --cmd names a driver to measure instead of this build's (a build of
// an earlier commit, say); runs alternate between them.
//
// --keep leaves the rendered screens in the directory it names, for other
// programs to read.
//
// Runs alternate between the configurations so that the load of a shared
// machine falls on all of them alike; the figures are the medians.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "redaction/image_encoding.hpp"
#include "screenshot_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Screen {
    std::uint32_t width, height;
    fs::path png;
};

struct Figures {
    double wall_s = 0, cpu_s = 0, peak_mib = 0, idle_mib = 0, analyze_s = 0;
};

struct Spawned {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Starts `argv` with its standard input and output on pipes, on the first
// `cores` processors when given.
std::optional<Spawned> spawn(const std::vector<std::string>& argv, std::optional<int> cores, bool quiet_output) {
    int in[2], out[2];
    if (pipe(in) != 0) return std::nullopt;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return std::nullopt;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        if (cores) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c = 0; c < *cores; ++c) CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        dup2(in[0], 0);
        if (quiet_output) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        } else {
            dup2(out[1], 1);
        }
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return Spawned{pid, in[1], out[0]};
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One line of the child's output, without its line break; none at its end.
std::optional<std::string> read_line(int fd) {
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

double resident_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// Waits for the child and fills in its processor time and peak memory.
bool finish(pid_t pid, Figures& f) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    f.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    f.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// open_image and analyze in a fresh driver; the idle memory is read once the
// analysis has answered and the driver waits for its next line.
std::optional<Figures> run_murkline(const fs::path& cmd, const Screen& screen, std::optional<int> cores,
                                    std::string& error) {
    const auto start = Clock::now();
    auto child = spawn({cmd.string()}, cores, false);
    if (!child) {
        error = "cannot start " + cmd.string();
        return std::nullopt;
    }
    Figures f;
    std::optional<std::string> opened, analyzed;
    if (write_all(child->to_child, "{\"cmd\":\"open_image\",\"args\":{\"path\":" + json_string(screen.png.string()) + "}}\n")) {
        opened = read_line(child->from_child);
    }
    std::uint64_t revision = 0;
    if (opened) {
        const auto at = opened->find("\"revision\":");
        if (at != std::string::npos) revision = std::strtoull(opened->c_str() + at + 11, nullptr, 10);
    }
    const auto analyze_start = Clock::now();
    if (opened && opened->rfind("{\"ok\":", 0) == 0 &&
        write_all(child->to_child, "{\"cmd\":\"analyze\",\"args\":{\"revision\":" + std::to_string(revision) +
                                       ",\"profileId\":\"pentest-report\",\"allowlist\":[]}}\n")) {
        analyzed = read_line(child->from_child);
    }
    f.analyze_s = std::chrono::duration<double>(Clock::now() - analyze_start).count();
    // What a tray program keeps between scans, once the scan's own threads
    // have ended and freed what they held.
    const auto idle_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    f.idle_mib = resident_mib(child->pid);
    const auto idle_time = Clock::now() - idle_start;
    close(child->to_child);
    close(child->from_child);
    const bool exited = finish(child->pid, f);
    // The wait for the idle reading is the bench's, not the program's.
    f.wall_s = std::chrono::duration<double>(Clock::now() - start - idle_time).count();
    if (!opened || opened->rfind("{\"ok\":", 0) != 0) {
        error = "open_image: " + opened.value_or("(no answer)");
        return std::nullopt;
    }
    if (!analyzed || analyzed->rfind("{\"ok\":", 0) != 0) {
        error = "analyze: " + analyzed.value_or("(no answer)").substr(0, 200);
        return std::nullopt;
    }
    if (!exited) {
        error = "murkline-cmd did not exit cleanly";
        return std::nullopt;
    }
    return f;
}

std::optional<Figures> run_tesseract(const Screen& screen, std::optional<int> cores) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    const auto start = Clock::now();
    auto child = spawn({"tesseract", screen.png.string(), "-"}, cores, true);
    unsetenv("OMP_THREAD_LIMIT");
    if (!child) return std::nullopt;
    close(child->to_child);
    close(child->from_child);
    Figures f;
    if (!finish(child->pid, f)) return std::nullopt;
    f.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    return f;
}

bool tesseract_installed() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string dirs = path;
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(from, to - from)) / "tesseract";
        if (access(candidate.c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

Figures median(std::vector<Figures> runs) {
    auto pick = [&](double Figures::*field) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Figures m;
    m.wall_s = pick(&Figures::wall_s);
    m.cpu_s = pick(&Figures::cpu_s);
    m.peak_mib = pick(&Figures::peak_mib);
    m.idle_mib = pick(&Figures::idle_mib);
    m.analyze_s = pick(&Figures::analyze_s);
    return m;
}

void print_row(const char* program, const Screen& s, const char* cores, const Figures& f, bool has_idle) {
    char name[32];
    std::snprintf(name, sizeof name, "%ux%u", s.width, s.height);
    char idle[16] = "-", analyze[16] = "-";
    if (has_idle) {
        std::snprintf(idle, sizeof idle, "%.0f", f.idle_mib);
        std::snprintf(analyze, sizeof analyze, "%.2f", f.analyze_s);
    }
    std::printf("%-10s %-10s %-6s %8.2f %8.2f %9.0f %9s %10s\n", program, name, cores, f.wall_s, f.cpu_s, f.peak_mib,
                idle, analyze);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    std::string only;
    bool keep = false;
    std::vector<fs::path> drivers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        if (i + 1 == argc) break;
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0) only = argv[++i];
        else if (std::strcmp(argv[i], "--cmd") == 0) drivers.emplace_back(argv[++i]);
    }
    signal(SIGPIPE, SIG_IGN);
    if (drivers.empty()) drivers.emplace_back(MURKLINE_CMD_PATH);
    if (std::getenv("MURKLINE_OCR_MODELS") == nullptr) {
        setenv("MURKLINE_OCR_MODELS", (fs::path(MURKLINE_PROJECT_DIR) / "assets" / "models").c_str(), 1);
    }

    const fs::path dir = fs::temp_directory_path() / ("murkline-process-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<Screen> screens;
    {
        inkscan::testing::TextRenderer fonts;
        for (auto [w, h] : {std::pair{1920u, 1080u}, {2560u, 1440u}, {1280u, 800u}}) {
            if (!only.empty() && only != std::to_string(w) + "x" + std::to_string(h)) continue;
            const auto shot = inkscan::testing::make_screenshot(w, h, fonts, false, false);
            auto png = murkline::encode_png(shot.image);
            if (!png) {
                std::printf("cannot encode the %ux%u screen\n", w, h);
                return 1;
            }
            Screen s{w, h, dir / (std::to_string(w) + "x" + std::to_string(h) + ".png")};
            std::ofstream(s.png, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.value().data()), static_cast<std::streamsize>(png.value().size()));
            screens.push_back(s);
        }
    }
    const bool tesseract = tesseract_installed();
    std::printf("whole process, median of %d runs: a fresh murkline-cmd doing open_image + analyze%s\n", repeat,
                tesseract ? "; tesseract IMAGE - on one thread (OMP_THREAD_LIMIT=1)" : "");
    if (!tesseract) std::printf("tesseract is not installed (Debian's tesseract-ocr): no comparison\n");
    std::printf("%-10s %-10s %-6s %8s %8s %9s %9s %10s\n", "program", "screen", "cores", "wall s", "cpu s", "peak MiB",
                "idle MiB", "analyze s");
    int failures = 0;
    for (const Screen& s : screens) {
        for (const std::optional<int> cores : {std::optional<int>{}, std::optional<int>{2}}) {
            if (cores && static_cast<unsigned>(*cores) > std::thread::hardware_concurrency()) continue;
            std::vector<std::vector<Figures>> ours(drivers.size());
            std::vector<Figures> theirs;
            for (int r = 0; r < repeat; ++r) {
                for (std::size_t d = 0; d < drivers.size(); ++d) {
                    std::string error;
                    if (auto f = run_murkline(drivers[d], s, cores, error)) {
                        ours[d].push_back(*f);
                    } else {
                        std::printf("%s on %s: %s\n", drivers[d].c_str(), s.png.c_str(), error.c_str());
                        ++failures;
                    }
                }
                if (tesseract) {
                    if (auto f = run_tesseract(s, cores)) theirs.push_back(*f);
                }
            }
            const char* label = cores ? "2" : "all";
            for (std::size_t d = 0; d < drivers.size(); ++d) {
                const std::string name = drivers.size() == 1 ? "murkline" : "driver " + std::to_string(d + 1);
                if (!ours[d].empty()) print_row(name.c_str(), s, label, median(ours[d]), true);
            }
            if (!theirs.empty()) print_row("tesseract", s, label, median(theirs), false);
        }
    }
    if (keep) {
        std::printf("screens kept in %s\n", dir.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return failures == 0 ? 0 : 1;
}
