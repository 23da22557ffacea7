#include "VaultDecrypt.h"

#include "private/DecryptRun.h"

#include <openssl/crypto.h>

#include <QString>

#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Registry
{
    Registry()
    {
        // OpenSSL tidies up at exit; started first, its clean-up is
        // registered first and so runs after the joins below.
        OPENSSL_init_crypto(0, nullptr);
    }
    // No run thread outlives the library: at exit every run is stopped and
    // waited for, so none is left inside OpenSSL while it is torn down.
    ~Registry()
    {
        std::vector<std::thread> waiting;
        {
            std::lock_guard lock(mutex);
            for (auto &entry : runs)
                entry.second->stop();
            for (auto &entry : threads)
                waiting.push_back(std::move(entry.second));
            threads.clear();
        }
        for (std::thread &t : waiting) {
            if (t.joinable())
                t.join();
        }
    }
    // Joins the threads of runs that have ended; called with the mutex held.
    void reapEnded(std::vector<std::thread> *out)
    {
        for (auto it = threads.begin(); it != threads.end();) {
            if (runs.count(it->first) == 0) {
                out->push_back(std::move(it->second));
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex;
    std::map<quintptr, std::shared_ptr<DecryptRun>> runs;
    std::map<quintptr, std::thread> threads;
    quintptr next = 0;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

extern "C" void *StartDecrypt(
    const char *source, const char *destination, const char *password, IDecryptCallback *callback)
{
    return StartDecryptBytes(source, destination, password, password ? std::strlen(password) : 0, callback);
}

extern "C" void *StartDecryptBytes(const char *source, const char *destination, const char *password,
    size_t passwordLength, IDecryptCallback *callback)
{
    if (!callback)
        return nullptr;
    SecureBytes secret(password ? password : "", password ? passwordLength : 0);
    Registry &r = registry();
    std::shared_ptr<DecryptRun> run;
    quintptr id;
    quintptr unstarted = 0;
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(r.mutex);
        r.reapEnded(&ended);
        id = ++r.next;
        run = std::make_shared<DecryptRun>(reinterpret_cast<void *>(id),
            QString::fromUtf8(source ? source : ""), QString::fromUtf8(destination ? destination : ""),
            std::move(secret), callback);
        run->setFinishedHook([id] {
            Registry &reg = registry();
            std::lock_guard lock(reg.mutex);
            reg.runs.erase(id);
        });
        r.runs.emplace(id, run);
        try {
            r.threads.emplace(id, std::thread([run] { run->exec(); }));
        } catch (const std::system_error &) {
            r.runs.erase(id);
            unstarted = id;
            id = 0;
        }
    }
    for (std::thread &t : ended)
        t.join();
    if (id == 0) {
        // No thread could be started: the run ends here, on the caller's thread.
        void *context = reinterpret_cast<void *>(unstarted);
        callback->OnBegin(context);
        callback->OnError(context, "The decryption could not be started: no thread available.");
        callback->OnEnd(context, false);
        return nullptr;
    }
    return reinterpret_cast<void *>(id);
}

extern "C" void WaitDecrypt(void *handle)
{
    Registry &r = registry();
    std::thread thread;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.threads.find(reinterpret_cast<quintptr>(handle));
        if (it == r.threads.end())
            return;
        // Waiting from the run's own thread (inside a report) would never end.
        if (it->second.get_id() == std::this_thread::get_id())
            return;
        thread = std::move(it->second);
        r.threads.erase(it);
    }
    if (thread.joinable())
        thread.join();
}

extern "C" void StopDecrypt(void *handle)
{
    Registry &r = registry();
    std::shared_ptr<DecryptRun> run;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.runs.find(reinterpret_cast<quintptr>(handle));
        if (it == r.runs.end())
            return;
        run = it->second;
    }
    run->stop();
}
