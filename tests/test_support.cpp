#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/files.h"

namespace lumarix::testing {

std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (!tools::ReadWholeFile(path, bytes)) throw std::runtime_error("cannot read " + path);
    return bytes;
}

std::string Repeat(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

namespace {

std::string TempPath(const char* tag) {
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            ("lumarix-test-" + std::to_string(getpid()) + "-" + tag + std::to_string(counter++)))
        .string();
}

// Opens `path` as descriptor `target` of a child about to exec.
bool OpenAs(int target, const char* path, int flags) {
    const int fd = open(path, flags, 0600);
    return fd >= 0 && dup2(fd, target) == target && close(fd) == 0;
}

// The peak resident memory of a live process, from its VmHWM line: the peak
// of its own memory since exec.
std::size_t ReadPeakResident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// Waits for the host to end and returns its wait status. A traced host stops
// as it exits, while its memory is still its own, and `peak` is read then: the
// kernel's ru_maxrss would also count what the test process held when it
// forked. Where the host cannot be traced (under qemu-user) that figure stands.
int AwaitHost(pid_t pid, std::size_t& peak) {
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) == pid && WIFSTOPPED(status)) {
        int signal = WSTOPSIG(status);
        if (signal == SIGTRAP && status >> 16 == PTRACE_EVENT_EXIT) {
            peak = ReadPeakResident(pid);
            signal = 0;
        } else if (signal == SIGTRAP) {  // the stop at exec
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            signal = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    if (peak == 0) peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    return status;
}

}  // namespace

ProcessResult RunHost(const std::vector<std::string>& args, const std::string& input,
                      bool measurePeak) {
    const std::string in = TempPath("in"), out = TempPath("out"), err = TempPath("err");
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> words = {LUMARIX_HOST_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Started directly, not through a shell, so that its resource use is its own.
    const pid_t pid = fork();
    if (pid == 0) {
        // Between fork and exec only calls that allocate nothing.
        if (!OpenAs(0, in.c_str(), O_RDONLY) ||
            !OpenAs(1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC) ||
            !OpenAs(2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC))
            _exit(127);
        if (measurePeak) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(LUMARIX_HOST_PATH, argv.data());
        _exit(127);
    }
    ProcessResult result;
    if (pid > 0) {
        const int status = AwaitHost(pid, result.peakResidentBytes);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    for (const std::string& p : {in, out, err}) std::filesystem::remove(p);
    return result;
}

std::vector<std::string> PascalSourceFiles(std::size_t limit) {
    std::vector<std::string> files;
    const std::filesystem::path root = "/usr/share/fpcsrc";
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".pas" || ext == ".pp" || ext == ".inc"))
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    if (files.size() > limit) {
        // An even spread over the tree rather than the first directory only.
        std::vector<std::string> spread;
        for (std::size_t k = 0; k < limit; ++k) spread.push_back(files[k * files.size() / limit]);
        files = std::move(spread);
    }
    return files;
}

std::string StripTagsAndUnescape(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t k = 0; k < html.size();) {
        if (html[k] == '<') {
            const std::size_t end = html.find('>', k);
            k = end == std::string::npos ? html.size() : end + 1;
        } else if (html.compare(k, 5, "&amp;") == 0) {
            out += '&', k += 5;
        } else if (html.compare(k, 4, "&lt;") == 0) {
            out += '<', k += 4;
        } else if (html.compare(k, 4, "&gt;") == 0) {
            out += '>', k += 4;
        } else if (html.compare(k, 5, "&#91;") == 0) {
            out += '[', k += 5;
        } else {
            out += html[k++];
        }
    }
    return out;
}

void PluginTest::SetUp() {
    std::string error;
    module_ = tools::LoadedModule::Load(LUMARIX_MODULE_PATH, error);
    ASSERT_TRUE(module_) << error;
    host_ = std::make_unique<tools::StandInHost>(module_->Entry());
}

void PluginTest::TearDown() {
    if (host_) host_->Call(20002);
}

void PluginTest::HoldControl() {
    ASSERT_EQ(host_->Call(20001, reinterpret_cast<HostWord>(host_->Control())), 1);
}

}  // namespace lumarix::testing
