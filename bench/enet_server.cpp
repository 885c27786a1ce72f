// One multiplayer echo server under a crowd of stock ENet 1.3 clients, side by side: the engine's
// script server ("vexel/", tests/projects/net_enet_swarm/project run by vexel_server: a
// NetworkedMultiplayerENet server with its defaults, polled once a frame, echoing every packet to
// its sender) and the same server written against stock ENet ("std/",
// common/stock_enet_echo_server.cpp, with the same frame loop). Both get the same client program
// (tests/peers/stock_enet_swarm.cpp) on the same machine, one server after the other: 250, 500
// and 1000 clients connect at once and send 10 reliable 64-byte messages a second each.
//
// Each case prints, beside its time (seconds until every client had its first echo): clients
// dropped, messages lost, the server's idle frame times and how many physics frames it fell
// behind, its memory (resident) after the connects and its peak after them, and the machine's
// load average when the case started. One more case runs the engine's server with its relay off
// at 1000 clients. A table of all cases follows the ratios.
//
// The sending lasts VEXEL_BENCH_ENET_SERVER_SECONDS seconds (default 10; the measure is
// 60, which makes the whole run about 11 minutes: VEXEL_BENCH_ENET_SERVER_SECONDS=60 make bench; the
// default run takes about 3).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

struct Outcome {
    std::string name;
    int clients = 0;
    double load = 0;
    double connect_seconds = -1;
    int connected = 0;
    int dropped = -1;
    long long lost = -1;
    long long due = 0;
    double frame_mean = 0, frame_p99 = 0, frame_max = 0;
    long long physics_behind = -1;
    double rss_connected_mb = 0, rss_peak_mb = 0;
    std::string error;
};

std::vector<Outcome> &outcomes();

int seconds_of_sending() {
    const char *text = getenv("VEXEL_BENCH_ENET_SERVER_SECONDS");
    const int seconds = text ? atoi(text) : 10;
    return seconds > 0 ? seconds : 10;
}

double load_average() {
    double load = 0;
    FILE *file = fopen("/proc/loadavg", "r");
    if (file) {
        if (fscanf(file, "%lf", &load) != 1) {
            load = 0;
        }
        fclose(file);
    }
    return load;
}

// Resident memory of a process in MB; 0 once it is gone.
double resident_mb(pid_t p_pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/status", int(p_pid));
    FILE *file = fopen(path, "r");
    if (!file) {
        return 0;
    }
    char line[256];
    double mb = 0;
    while (fgets(line, sizeof(line), file)) {
        long kb = 0;
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
            mb = double(kb) / 1024.0;
            break;
        }
    }
    fclose(file);
    return mb;
}

// Starts p_args[0] with its output to p_output (a file) or, with p_pipe, to a pipe returned there.
pid_t spawn(const std::vector<std::string> &p_args, const std::string &p_output, int *r_pipe) {
    int fds[2] = {-1, -1};
    if (r_pipe && pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (r_pipe) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
        } else {
            const int out = open(p_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            close(out);
        }
        const int err = open("/dev/null", O_WRONLY);
        dup2(err, 2);
        close(err);
        std::vector<char *> argv;
        for (const std::string &arg : p_args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (r_pipe) {
        close(fds[1]);
        *r_pipe = fds[0];
    }
    return pid;
}

// Waits up to p_seconds for the child; kills it (by its id) when it is still there.
void reap(pid_t p_pid, int p_seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(p_seconds);
    while (Clock::now() < deadline) {
        if (waitpid(p_pid, nullptr, WNOHANG) == p_pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(p_pid, SIGKILL);
    waitpid(p_pid, nullptr, 0);
}

std::string read_file(const std::string &p_path) {
    std::string text;
    FILE *file = fopen(p_path.c_str(), "r");
    if (file) {
        char buffer[4096];
        size_t read;
        while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0) {
            text.append(buffer, read);
        }
        fclose(file);
    }
    return text;
}

Outcome run_case(bool p_engine, int p_clients, bool p_relay) {
    Outcome outcome;
    outcome.name = std::string(p_engine ? "vexel" : "std") + "/clients_" + std::to_string(p_clients) +
                   (p_relay ? "" : "_relay_off");
    outcome.clients = p_clients;
    outcome.load = load_average();
    const int seconds = seconds_of_sending();
    outcome.due = (long long)p_clients * 10 * seconds;

    char folder_template[] = "/tmp/vexel_bench_enet_server_XXXXXX";
    if (!mkdtemp(folder_template)) {
        outcome.error = "no scratch folder";
        return outcome;
    }
    const std::string folder = folder_template;
    const std::string port_file = folder + "/port";
    std::vector<std::string> server_args;
    if (p_engine) {
        server_args = {VEXEL_SERVER_PATH, "--path", VEXEL_ENET_ECHO_PROJECT};
    } else {
        server_args = {VEXEL_STOCK_ENET_SERVER};
    }
    for (const std::string &arg : {"clients=" + std::to_string(p_clients), "port_file=" + port_file,
                                   std::string("port_base=62100"), "limit=" + std::to_string(seconds + 90),
                                   std::string("stats")}) {
        server_args.push_back(arg);
    }
    if (!p_relay) {
        server_args.push_back("relay=off");
    }
    // The engine's user folder goes to the scratch folder too.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    const pid_t server = spawn(server_args, folder + "/server.out", nullptr);
    std::string port;
    for (int i = 0; i < 300 && port.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        port = read_file(port_file);
        while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) {
            port.pop_back();
        }
    }
    if (port.empty()) {
        outcome.error = "the server wrote no port";
        reap(server, 1);
        return outcome;
    }

    std::atomic<bool> sampling{true};
    std::atomic<bool> connected{false};
    std::atomic<double> rss_connected{0}, rss_peak{0};
    std::thread sampler([&] {
        while (sampling.load()) {
            const double mb = resident_mb(server);
            if (connected.load()) {
                if (rss_connected.load() == 0) {
                    rss_connected.store(mb);
                }
                if (mb > rss_peak.load()) {
                    rss_peak.store(mb);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    int out = -1;
    const pid_t swarm = spawn({VEXEL_STOCK_ENET_SWARM, port, std::to_string(p_clients), "10", std::to_string(seconds),
                               "2"},
                              "", &out);
    FILE *lines = fdopen(out, "r");
    char line[512];
    while (lines && fgets(line, sizeof(line), lines)) {
        int all = 0;
        double in = 0;
        int clients = 0, linked = 0, dropped = 0;
        unsigned long long sent = 0, echoed = 0, lost = 0;
        if (sscanf(line, "connected %d of %d in %lf s", &outcome.connected, &all, &in) == 3) {
            outcome.connect_seconds = in;
            connected.store(true);
        } else if (sscanf(line, "clients %d, connected %d, dropped %d, sent %llu, echoed %llu, lost %llu", &clients,
                          &linked, &dropped, &sent, &echoed, &lost) == 6) {
            outcome.dropped = dropped;
            outcome.lost = (long long)lost;
        }
    }
    if (lines) {
        fclose(lines);
    }
    reap(swarm, 5);
    reap(server, 20);
    sampling.store(false);
    sampler.join();
    outcome.rss_connected_mb = rss_connected.load();
    outcome.rss_peak_mb = rss_peak.load();

    const std::string server_out = read_file(folder + "/server.out");
    const size_t at = server_out.find("stats: ");
    if (at == std::string::npos ||
        sscanf(server_out.c_str() + at, "stats: frames %*d, frame ms mean %lf p99 %lf max %lf, physics frames behind %lld",
               &outcome.frame_mean, &outcome.frame_p99, &outcome.frame_max, &outcome.physics_behind) != 4) {
        outcome.error = "the server printed no stats";
    }
    if (outcome.dropped < 0) {
        outcome.error = "the clients printed no result";
    }
    unlink(port_file.c_str());
    unlink((folder + "/server.out").c_str());
    std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0) {
        outcome.error = "the scratch folder stayed";
    }
    return outcome;
}

void BM_EchoServer(benchmark::State &state, bool p_engine, bool p_relay) {
    const int clients = int(state.range(0));
    Outcome outcome;
    for (auto _ : state) {
        outcome = run_case(p_engine, clients, p_relay);
        state.SetIterationTime(outcome.connect_seconds > 0 ? outcome.connect_seconds : 0);
    }
    if (!outcome.error.empty()) {
        state.SkipWithError(outcome.error.c_str());
    }
    state.counters["dropped"] = outcome.dropped;
    state.counters["lost"] = double(outcome.lost);
    state.counters["frame_p99_ms"] = outcome.frame_p99;
    state.counters["frame_max_ms"] = outcome.frame_max;
    state.counters["physics_behind"] = double(outcome.physics_behind);
    state.counters["rss_mb"] = outcome.rss_connected_mb;
    state.counters["load"] = outcome.load;
    outcomes().push_back(outcome);
}

// After the benchmarks and their ratios: every case in one table.
struct Table {
    std::vector<Outcome> list;
    ~Table() {
        if (list.empty()) {
            return;
        }
        printf("\nEcho server under stock ENet clients, 10 reliable 64-byte messages a second each for %d s\n",
               seconds_of_sending());
        printf("%-28s %6s %9s %9s %8s %10s %10s %9s %9s %8s %8s %8s %6s\n", "case", "load", "connect_s", "connected",
               "dropped", "lost", "of", "frame_ms", "p99_ms", "max_ms", "behind", "rss_mb", "peak");
        for (const Outcome &o : list) {
            printf("%-28s %6.1f %9.2f %9d %8d %10lld %10lld %9.2f %9.2f %8.1f %8lld %8.1f %6.1f%s%s\n", o.name.c_str(),
                   o.load, o.connect_seconds, o.connected, o.dropped, o.lost, o.due, o.frame_mean, o.frame_p99,
                   o.frame_max, o.physics_behind, o.rss_connected_mb, o.rss_peak_mb, o.error.empty() ? "" : "  ",
                   o.error.c_str());
        }
    }
} table;

std::vector<Outcome> &outcomes() {
    return table.list;
}


// One scale at a time, the engine's server and then stock ENet's.
const bool registered = [] {
    for (int clients : {250, 500, 1000}) {
        for (bool engine : {true, false}) {
            const std::string name = std::string(engine ? "vexel" : "std") + "/clients_" + std::to_string(clients);
            benchmark::RegisterBenchmark(name.c_str(), BM_EchoServer, engine, true)
                    ->Arg(clients)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
        }
    }
    // The engine's server without its relay (no notices of other clients), beside the above: what
    // the relay's notices cost at the largest crowd.
    benchmark::RegisterBenchmark("vexel/clients_1000_relay_off", BM_EchoServer, true, false)
            ->Arg(1000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

} // namespace
