#ifndef VEXEL_TESTS_CHILD_PROCESS_H
#define VEXEL_TESTS_CHILD_PROCESS_H

// An outside program for a test (openssl, python3), with its standard input and output on pipes
// and standard error discarded. Stopped by its own process id when the holder goes, so a test
// never leaves it running and never touches any other process.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildProcess {
    pid_t pid = -1;
    int in_fd = -1;  // its standard input
    int out_fd = -1; // its standard output
    std::string pending;

public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess() { stop(); }

    bool start(const std::vector<std::string> &p_argv) {
        int in_pipe[2], out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            dup2(in_pipe[0], 0);
            dup2(out_pipe[1], 1);
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 2);
            close(in_pipe[1]);
            close(out_pipe[0]);
            std::vector<char *> argv;
            for (const std::string &arg : p_argv) {
                argv.push_back(const_cast<char *>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(in_pipe[0]);
        close(out_pipe[1]);
        in_fd = in_pipe[1];
        out_fd = out_pipe[0];
        return pid > 0;
    }

    void write_input(const std::string &p_text) {
        if (in_fd >= 0) {
            ssize_t written = ::write(in_fd, p_text.data(), p_text.size());
            (void)written;
        }
    }
    void close_input() {
        if (in_fd >= 0) {
            close(in_fd);
            in_fd = -1;
        }
    }

    // Reads its output until p_text appeared or p_ms passed; whether it appeared. Reading stops at
    // the end of the output too. With p_ms 0 it only takes what is there already, without waiting.
    bool wait_for_output(const std::string &p_text, int p_ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
        while (pending.find(p_text) == std::string::npos) {
            if (out_fd < 0) {
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            struct pollfd fd = {out_fd, POLLIN, 0};
            if (::poll(&fd, 1, left.count() > 0 ? int(left.count()) : 0) <= 0) {
                if (left.count() <= 0) {
                    return false;
                }
                continue;
            }
            char buffer[4096];
            ssize_t got = ::read(out_fd, buffer, sizeof(buffer));
            if (got <= 0) {
                return pending.find(p_text) != std::string::npos;
            }
            pending.append(buffer, size_t(got));
        }
        return true;
    }
    const std::string &output() const { return pending; }

    // Reads the rest of its output, up to its end (the program closed it or ended), or until p_ms
    // passed; whether the end came. A program may write a line in several pieces: after it ended,
    // this is what makes output() whole.
    bool read_to_end(int p_ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
        while (out_fd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            struct pollfd fd = {out_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(left.count())) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(out_fd, buffer, sizeof(buffer));
            if (got <= 0) {
                return true;
            }
            pending.append(buffer, size_t(got));
        }
        return false;
    }

    // Whether it ended (or ends within p_ms) by itself; r_status gets its exit status.
    bool wait_exit(int &r_status, int p_ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
        while (pid > 0) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                r_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            usleep(1000);
        }
        return false;
    }

    void stop() {
        close_input();
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (out_fd >= 0) {
            close(out_fd);
            out_fd = -1;
        }
    }
};

#endif // VEXEL_TESTS_CHILD_PROCESS_H
