/*
 * Carries out a person's actions by running xdotool and xclip as child processes, one short run
 * for each question or action. Everything except the clipboard's owner goes through runProgram,
 * which collects the output and gives nothing back on failure or after ten seconds. Actions turn a
 * missing result into a test failure, while questions about windows take it as nothing to see. The
 * clipboard differs in that its xclip keeps running as a peer process, since an X selection lasts
 * only as long as a program serves it.
 */
#include "Person.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Journey {
namespace {

// Bounds one program run, reading and exit together, and separately the wait in copy().
constexpr auto commandLimit = std::chrono::seconds(10);

// Runs the program with DISPLAY set; its standard output, none when it failed or outran the limit.
std::optional<std::string> runProgram(const std::vector<std::string>& argv, const std::string& display)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("DISPLAY", display.c_str(), 1);
        // The pointers lead into argv's strings, which stay alive in the child until execv
        // replaces it.
        std::vector<char*> words;
        for (const std::string& word : argv)
            words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        ::execv(words[0], words.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + commandLimit;
    // Never below 0, because poll takes a negative timeout as waiting without end.
    auto remaining = [&] {
        return int(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    char buffer[4096];
    // Output is drained before the exit is awaited: a child that writes more than the pipe holds
    // would otherwise block and never end.
    for (pollfd readable{out[0], POLLIN, 0}; ::poll(&readable, 1, remaining()) > 0;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    bool ended = false;
    // The end of the output can come a little before the exit, so the exit status is polled for
    // within what is left of the same limit.
    while (!ended && remaining() > 0) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After SIGKILL the blocking waitpid returns soon and leaves no zombie behind.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ADD_FAILURE() << argv[0] << " outran " << commandLimit.count() << " s";
        return std::nullopt;
    }
    // A program that could not be executed ends here too, through the child's exit code 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace

std::optional<std::string> Person::xdotool(const std::vector<std::string>& arguments) const
{
    // The full path is needed because execv doesn't search PATH.
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, _display);
}

std::vector<ScreenWindow> Person::shownWindows(pid_t pid) const
{
    std::vector<ScreenWindow> windows;
    // No match is a failure to xdotool: then nothing shows.
    const std::optional<std::string> ids = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::istringstream idList(ids.value_or(std::string()));
    for (std::string id; std::getline(idList, id);) {
        // A window may close between the search and this question; it is then left out instead of
        // failing the whole list.
        const std::optional<std::string> shell = xdotool({"getwindowgeometry", "--shell", id});
        if (!shell)
            continue;
        ScreenWindow window{id};
        std::istringstream lines(*shell);
        for (std::string line; std::getline(lines, line);) {
            // The output has one NAME=number pair a line, so "WIDTH=620" gives the name WIDTH and
            // the value 620. Names not asked for below are passed over.
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string name = line.substr(0, equals);
            const int value = std::atoi(line.c_str() + equals + 1);
            if (name == "X")
                window.x = value;
            else if (name == "Y")
                window.y = value;
            else if (name == "WIDTH")
                window.width = value;
            else if (name == "HEIGHT")
                window.height = value;
        }
        // Qt's own helper windows are tiny and never shown to a person.
        if (window.width > 1 && window.height > 1)
            windows.push_back(window);
    }
    return windows;
}

std::string Person::title(const ScreenWindow& window) const
{
    std::string name = xdotool({"getwindowname", window.id}).value_or(std::string());
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

void Person::key(const std::string& keys) const
{
    // The option lifts modifiers that are held down, so that they don't join the chord sent.
    EXPECT_TRUE(xdotool({"key", "--clearmodifiers", keys})) << "xdotool key " << keys;
}

void Person::type(const std::string& text) const
{
    EXPECT_TRUE(xdotool({"type", "--delay", "5", text})) << "xdotool type " << text;
}

void Person::click(const ScreenWindow& window, int x, int y) const
{
    // No --sync: it waits for a move that never comes when the pointer is there already.
    EXPECT_TRUE(xdotool({"mousemove", std::to_string(window.x + x), std::to_string(window.y + y), "click", "1"}))
        << "xdotool click at " << x << "," << y;
}

void Person::copy(const std::string& text)
{
    const std::string file = _dir.pathOf("clipboard.txt");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // The former owner goes first, so the old text can't be read back as if it were the new one.
    _clipboard.stop();
    // In the foreground it serves the selection until it is stopped or another program takes it.
    _clipboard.start([&] {
        TestSupport::PeerCommand command;
        command.name = "xclip";
        command.package = "xclip";
        command.argv = {"/usr/bin/xclip", "-quiet", "-display", _display, "-selection", "clipboard", "-i", file};
        command.outputFile = _dir.pathOf("xclip.log");
        return command;
    });
    // The selection is ours once the clipboard reads back the text.
    const auto deadline = std::chrono::steady_clock::now() + commandLimit;
    // A failed read gives no value, which is unequal to any text, so the loop also covers the time
    // before the new xclip owns the selection.
    while (runProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, _display) != text) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the clipboard never held " << text;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace Journey
