#pragma once
// Another program that owns the clipboard: the helper lumetta_clipboard_owner (tests/support/clipboard_owner),
// started on the test's display. It answers every request itself (unless told to be silent), so this process may
// wait for its answers.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

class CClipboardOwner
{
public:
    // The helper's path: the build names it for the test programs that use it.
    explicit CClipboardOwner(const std::string& program)
    {
        int input[2];
        int output[2];
        if (::pipe(input) != 0)
            return;
        if (::pipe(output) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_toHelper = input[1];
        m_fromHelper = output[0];
        m_ready = m_pid != 0 && readLine() == "ready";
    }
    ~CClipboardOwner()
    {
        if (m_toHelper >= 0)
            ::close(m_toHelper);
        if (m_fromHelper >= 0)
            ::close(m_fromHelper);
        if (m_pid != 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    CClipboardOwner(const CClipboardOwner&) = delete;
    CClipboardOwner& operator=(const CClipboardOwner&) = delete;

    bool isReady() const { return m_ready; }
    // Takes the clipboard with a text (one line); whether the server made it the owner.
    bool offerText(const std::string& text) { return ask("text " + text) == "owned"; }
    // Takes the clipboard with data in formats of its own ("wxRichText", "image/png", ...), no tab nor line break in
    // any of them.
    bool offer(const std::vector<std::pair<std::string, std::string>>& formats)
    {
        std::string line = "offer ";
        for (const auto& [format, data] : formats)
            line += format + "\t" + data + "\t";
        return ask(line) == "owned";
    }
    // Takes the clipboard with the bytes of a file in a format ("image/png").
    bool offerFile(const std::string& format, const std::string& path)
    {
        return ask("offerfile " + format + " " + path) == "owned";
    }
    // Takes the clipboard with that many bytes of text, lines of words, in the format.
    bool offerHuge(const std::string& format, std::size_t bytes)
    {
        return ask("huge " + format + " " + std::to_string(bytes)) == "owned";
    }
    // Takes the clipboard and answers nobody, as a program that hangs.
    bool takeSilently() { return ask("silent") == "owned"; }
    // Takes the clipboard with a text and a picture, tells what it offers and never hands either over, as a program
    // that hangs once asked for its data.
    bool takeAndStall() { return ask("stall") == "owned"; }
    // Drags data in a format from afar and lets go of it at that point of the screen, as another program's drag and
    // drop does: "dropped" once the window there took the drop, "declined", "notarget" or "nostatus" (see the
    // helper). The file's bytes, that many bytes of text, or data it never hands over.
    std::string dragFile(int x, int y, const std::string& format, const std::string& path)
    {
        return ask("dragfile " + std::to_string(x) + " " + std::to_string(y) + " " + format + " " + path);
    }
    std::string dragHuge(int x, int y, const std::string& format, std::size_t bytes)
    {
        return ask("draghuge " + std::to_string(x) + " " + std::to_string(y) + " " + format + " " +
                   std::to_string(bytes));
    }
    std::string dragAndStall(int x, int y, const std::string& format)
    {
        return ask("dragstall " + std::to_string(x) + " " + std::to_string(y) + " " + format);
    }
    // Each later part of a value handed over in parts waits that many milliseconds first, as a program on a busy
    // machine hands its data over.
    bool pace(int milliseconds) { return ask("pace " + std::to_string(milliseconds)) == "paced"; }
    // What the window told of the last drop's end: 1 taken, 0 refused, -1 nothing yet.
    // As dragFile, the data offered to be moved only.
    std::string dragToMove(int x, int y, const std::string& format, const std::string& path)
    {
        return ask("dragmove " + std::to_string(x) + " " + std::to_string(y) + " " + format + " " + path);
    }
    int dropFinished()
    {
        const std::string line = ask("finished");
        return line.rfind("finished ", 0) == 0 ? std::stoi(line.substr(9)) : -1;
    }
    // "<n> <action>": how often a window asked the dragging program to delete what it dragged, as the end of a move
    // does, and the action the last drop's end named ("None" when none).
    std::string dropDeletes()
    {
        const std::string line = ask("deletes");
        return line.rfind("deletes ", 0) == 0 ? line.substr(8) : line;
    }
    // Ends the helper at once, from any thread, as a user kills a program that hangs.
    void kill()
    {
        if (m_pid != 0)
            ::kill(m_pid, SIGKILL);
    }
    // The offers after this take that selection in place of the clipboard: "PRIMARY", as a program whose text the
    // user selected.
    bool select(const std::string& selection) { return ask("select " + selection) == "selected"; }
    // Leaves the clipboard without owner.
    bool release() { return ask("release") == "released"; }
    // The selection requests of other programs it has answered so far; -1 when it does not answer.
    long answeredRequests()
    {
        const std::string line = ask("requests");
        return line.rfind("requests ", 0) == 0 ? std::stol(line.substr(9)) : -1;
    }

    // The bytes of data it has sent so far; -1 when it does not answer.
    long long sentBytes()
    {
        const std::string line = ask("sent");
        return line.rfind("sent ", 0) == 0 ? std::stoll(line.substr(5)) : -1;
    }

private:
    std::string ask(const std::string& command)
    {
        if (!m_ready)
            return {};
        const std::string line = command + "\n";
        if (::write(m_toHelper, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return {};
        return readLine();
    }
    std::string readLine()
    {
        std::string line;
        char c = 0;
        while (::read(m_fromHelper, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t m_pid = 0;
    int m_toHelper = -1;
    int m_fromHelper = -1;
    bool m_ready = false;
};

} // namespace testsupport
