#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <thread>

// A private PulseAudio server with one null sink, "show", for hearing what
// the player plays: what reaches the sink is recorded from its monitor. This
// is the sound that leaves the player, whatever libVLC reports of its own
// mute state. PULSE_SERVER points at it while it lives, so a libVLC started
// afterwards plays into it.
class PulseNullSink {
public:
    // Names the server's place and points PULSE_SERVER at it before any
    // server runs there (a sound device switched on later); Start starts it.
    // Empty when done; otherwise what went wrong.
    std::string Reserve()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "axo_pulse_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return "mkdtemp failed";
        }
        m_dir = pattern;
        m_server = "unix:" + (m_dir / "native").string();
        setenv("PULSE_SERVER", m_server.c_str(), 1);
        return {};
    }

    // Empty when it started; otherwise what went wrong. Kept awake (see
    // KeepAwake) unless asked not to: the benches time sound at the monitor
    // against the screen, and kept awake that instrument drifted about
    // 450 ppm for mpv and the player alike; asleep it did not.
    std::string Start(bool keepAwake = true)
    {
        if (m_dir.empty()) {
            if (std::string failed = Reserve(); !failed.empty()) {
                return failed;
            }
        }
        m_daemon = fork();
        if (m_daemon < 0) {
            return "fork failed";
        }
        if (m_daemon == 0) {
            setenv("PULSE_RUNTIME_PATH", m_dir.c_str(), 1);
            setenv("PULSE_STATE_PATH", m_dir.c_str(), 1);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + (m_dir / "native").string();
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "-L", "module-null-sink sink_name=show", "-L", protocol.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (std::filesystem::exists(m_dir / "native")) {
                if (keepAwake) {
                    KeepAwake();
                }
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "pulseaudio did not start";
    }

    ~PulseNullSink()
    {
        unsetenv("PULSE_SERVER");
        StopServer();
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    // The sound server goes away (a sound device switched off mid-show).
    void StopServer()
    {
        if (m_awake > 0) {
            kill(m_awake, SIGTERM);
            waitpid(m_awake, nullptr, 0);
            m_awake = -1;
        }
        if (m_daemon > 0) {
            kill(m_daemon, SIGTERM);
            waitpid(m_daemon, nullptr, 0);
            m_daemon = -1;
        }
    }

    // Records the sink's monitor for the time given while work runs (it is
    // called every few milliseconds), and returns the loudest sample's size
    // (0 silence .. 32768), or -1 when nothing could be recorded. It stops
    // early at a sample louder than enough.
    template <typename Work>
    int LoudestOver(int ms, Work work, int enough = 32768)
    {
        int fd = -1;
        const pid_t recorder = StartRecorder(8000, 20, fd);
        if (recorder < 0) {
            return -1;
        }
        int loudest = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            work();
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 5) <= 0) {
                continue;
            }
            int16_t samples[512];
            const ssize_t got = read(fd, samples, sizeof samples);
            for (ssize_t i = 0; i < got / 2; ++i) {
                loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
            }
            if (loudest > enough) {
                break;
            }
        }
        StopRecorder(recorder, fd);
        return loudest;
    }

    // The sink's monitor for `ms` of sound, counted from the first samples
    // the recorder delivers (it may take a second to start), while work
    // runs; work is told how many samples are in so far. Mono samples at
    // 48 kHz, empty when nothing could be recorded.
    template <typename Work>
    std::vector<int16_t> Record(int ms, Work work)
    {
        std::vector<int16_t> recorded;
        int fd = -1;
        const pid_t recorder = StartRecorder(48000, 10, fd);
        if (recorder < 0) {
            return recorded;
        }
        const size_t wanted = static_cast<size_t>(ms) * 48;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms + 5000);
        while (recorded.size() < wanted && std::chrono::steady_clock::now() < giveUp) {
            work(recorded.size());
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 5) <= 0) {
                continue;
            }
            int16_t samples[2048];
            const ssize_t got = read(fd, samples, sizeof samples);
            if (got > 0) {
                recorded.insert(recorded.end(), samples, samples + got / 2);
            }
        }
        StopRecorder(recorder, fd);
        return recorded;
    }

    // The sink's monitor for `seconds` of the clock, and when its first
    // sample was heard (ms of CLOCK_MONOTONIC): the earliest "read time less
    // what was read so far", the read that came soonest after its samples.
    // For timing what is heard against what is seen.
    struct TimedRecording {
        std::vector<int16_t> samples; // mono, 48 kHz
        double startMs = 0;
    };
    TimedRecording RecordTimed(double seconds, int latencyMs) const
    {
        TimedRecording recording;
        int fd = -1;
        const pid_t recorder = StartRecorder(48000, latencyMs, fd);
        if (recorder < 0) {
            return recording;
        }
        recording.startMs = 1e300;
        const auto msNow = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) {
                continue;
            }
            int16_t block[1024];
            const ssize_t got = read(fd, block, sizeof block);
            const double readMs = msNow();
            if (got <= 0) {
                continue;
            }
            recording.samples.insert(recording.samples.end(), block, block + got / 2);
            recording.startMs =
                std::min(recording.startMs, readMs - static_cast<double>(recording.samples.size()) * 1000 / 48000);
        }
        StopRecorder(recorder, fd);
        return recording;
    }

private:
    // A null sink with no stream that asks for a latency sleeps 2 s at a
    // time, and a stream that comes then waits for its next wake: up to 2 s
    // of a player's first sound lost, which no sound card does. A silent
    // stream that asks for 10 ms keeps it awake, and a suspend and resume
    // starts its clock again on that.
    void KeepAwake()
    {
        m_awake = fork();
        if (m_awake == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execlp("pacat", "pacat", ("--server=" + m_server).c_str(), "--device=show", "--raw", "--latency-msec=10",
                   "/dev/zero", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string server = "--server=" + m_server;
        for (int i = 0; i < 40 && Pactl({server, "list", "short", "sink-inputs"}).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Pactl({server, "suspend-sink", "show", "1"});
        Pactl({server, "suspend-sink", "show", "0"});
    }

    // What pactl printed, run with these arguments.
    static std::string Pactl(const std::vector<std::string>& args)
    {
        std::string command = "pactl";
        for (const std::string& arg : args) {
            command += " '" + arg + "'";
        }
        std::string printed;
        if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
            char chunk[256];
            while (fgets(chunk, sizeof chunk, pipe) != nullptr) {
                printed += chunk;
            }
            pclose(pipe);
        }
        return printed;
    }

    // parec on the sink's monitor, mono samples at `rate` into a pipe read
    // without blocking (fd); -1 when it could not be started.
    pid_t StartRecorder(int rate, int latencyMs, int& fd) const
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return -1;
        }
        const pid_t recorder = fork();
        if (recorder == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            execlp("parec", "parec", ("--server=" + m_server).c_str(), "--device=show.monitor", "--raw",
                   "--format=s16le", ("--rate=" + std::to_string(rate)).c_str(), "--channels=1",
                   ("--latency-msec=" + std::to_string(latencyMs)).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        if (recorder < 0) {
            close(pipeFds[0]);
            return -1;
        }
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        fd = pipeFds[0];
        return recorder;
    }

    static void StopRecorder(pid_t recorder, int fd)
    {
        kill(recorder, SIGTERM);
        waitpid(recorder, nullptr, 0);
        close(fd);
    }

    pid_t m_daemon = -1;
    pid_t m_awake = -1; // see KeepAwake
    std::filesystem::path m_dir;
    std::string m_server;
};
