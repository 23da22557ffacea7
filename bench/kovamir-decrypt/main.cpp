// kovamir-decrypt SRC DST
// Decrypts the encrypted backup folder SRC into DST with the password read
// from standard input (never from the command line), printing progress.
// Ctrl-C stops the run, which then removes what it wrote. Every error report
// is printed; the exit code is 0 only for a run that decrypted everything.

#include "Vaultopen/VaultDecrypt.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The handler does nothing but set this flag, since fprintf is not async-signal-safe; the poll in
// main sees it, prints the message and asks for the stop.
std::atomic<bool> g_interrupted {false};

void onSignal(int)
{
    g_interrupted = true;
}

class ConsoleReport final : public IDecryptCallback
{
public:
    void OnBegin(void *) override
    {
        m_started = std::chrono::steady_clock::now();
        std::fprintf(stderr, "started\n");
    }
    // Prints only when the rounded-down per-mille value changes, so many calls within one step
    // give one line of output. 512 of 2048 bytes is 250 per mille and prints as 25.0%.
    void OnProgress(void *, uint64_t done, uint64_t total) override
    {
        // m_lastPermille is -1 only until the first report, so this time is printed once, and a
        // first report of 0 per mille is still shown.
        if (m_lastPermille < 0) {
            const double s
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
            std::fprintf(stderr, "password accepted, file list read after %.2f s\n", s);
        }
        // A total of zero counts as 0 per mille, which avoids dividing by zero.
        const int permille = total ? int(done * 1000 / total) : 0;
        if (permille == m_lastPermille)
            return;
        m_lastPermille = permille;
        m_total = total;
        std::fprintf(stderr, "\r%5.1f%%  %llu / %llu bytes", permille / 10.0,
            static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    }
    void OnError(void *, const char *message) override
    {
        std::fprintf(stderr, "\nerror: %s\n", message);
        m_errors = true;
    }
    void OnEnd(void *, bool ok) override
    {
        // Both fields change under the mutex, so wait never sees the end without its result.
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_ok = ok;
        m_cv.notify_all();
    }

    // Waits for the end; answers the result. Calls poll while waiting.
    template <typename Poll> bool wait(Poll poll)
    {
        std::unique_lock lock(m_mutex);
        while (!m_ended) {
            // The signal handler does not notify this condition variable, so the wait ends after
            // 100 ms at the latest; otherwise an interrupt would go unnoticed until the run ended.
            m_cv.wait_for(lock, std::chrono::milliseconds(100));
            // The poll runs unlocked because OnEnd needs the same mutex to report the end while
            // the poll is stopping the run.
            lock.unlock();
            poll();
            lock.lock();
        }
        return m_ok;
    }
    uint64_t total() const { return m_total; }
    bool hadErrors() const { return m_errors; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = false;
    bool m_ok = false;
    int m_lastPermille = -1;
    std::chrono::steady_clock::time_point m_started;
    uint64_t m_total = 0;
    // Kept apart from m_ok, because a run may end well and still have reported errors; main then
    // returns 1.
    std::atomic<bool> m_errors {false};
};

std::string readPassword()
{
    // Terminal settings are read and changed only when there is a terminal; a piped password is
    // read as it comes.
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved {};
    if (terminal) {
        std::fprintf(stderr, "Backup password: ");
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    // Up to 256 characters fit without the string moving to a larger buffer, which would leave a
    // copy of the password in freed memory that the cleansing in main does not reach.
    password.reserve(256);
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        password.push_back(char(c));
    // Drops the carriage return of input whose lines end in CR LF, which would otherwise count as
    // part of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return password;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SRC DST   (password on standard input)\n", argv[0]);
        return 2;
    }
    std::string password = readPassword();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    ConsoleReport report;
    const auto started = std::chrono::steady_clock::now();
    // The password's bytes as typed, a NUL byte included.
    void *handle = StartDecryptBytes(argv[1], argv[2], password.data(), password.size(), &report);
    OPENSSL_cleanse(password.data(), password.size());
    bool stopSent = false;
    // The poll runs again and again until the end, so stopSent keeps the stop request to one.
    const bool ok = report.wait([&] {
        if (g_interrupted && !stopSent) {
            stopSent = true;
            std::fprintf(stderr, "\nstopping...\n");
            StopDecrypt(handle);
        }
    });
    // The run's thread is over before the process may end.
    WaitDecrypt(handle);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (ok && report.hadErrors()) {
        std::printf("\ncompleted with errors (%.2f s)\n", seconds);
        return 1;
    }
    if (ok) {
        // The rate is in decimal megabytes: 500,000,000 bytes in 4 s print as 125.0 MB/s.
        std::printf("\ndecrypted %llu bytes in %.2f s (%.1f MB/s)\n",
            static_cast<unsigned long long>(report.total()), seconds, report.total() / seconds / 1e6);
        return 0;
    }
    std::printf("\nnot decrypted (%.2f s)\n", seconds);
    return 1;
}
