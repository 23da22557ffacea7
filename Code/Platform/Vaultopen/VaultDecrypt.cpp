#include "VaultDecrypt.h"

#include "private/DecryptRun.h"

#include <QString>

#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Registry
{
    std::mutex mutex;
    std::map<quintptr, std::shared_ptr<DecryptRun>> runs;
    quintptr next = 0;
};

// Never destroyed: run threads may still be finishing while the process exits.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

} // namespace

extern "C" void *StartDecrypt(const char *source, const char *destination, const char *password, IDecryptCallback *callback)
{
    if (!callback)
        return nullptr;
    SecureBytes secret(password ? password : "", password ? std::strlen(password) : 0);
    Registry &r = registry();
    std::shared_ptr<DecryptRun> run;
    quintptr id;
    {
        std::lock_guard lock(r.mutex);
        id = ++r.next;
        run = std::make_shared<DecryptRun>(reinterpret_cast<void *>(id), QString::fromUtf8(source ? source : ""),
                                           QString::fromUtf8(destination ? destination : ""), std::move(secret), callback);
        run->setFinishedHook([id] {
            Registry &reg = registry();
            std::lock_guard lock(reg.mutex);
            reg.runs.erase(id);
        });
        r.runs.emplace(id, run);
    }
    try {
        std::thread([run] { run->exec(); }).detach();
    } catch (const std::system_error &) {
        // No thread could be started: the run ends here, on the caller's thread.
        {
            std::lock_guard lock(r.mutex);
            r.runs.erase(id);
        }
        void *context = reinterpret_cast<void *>(id);
        callback->OnBegin(context);
        callback->OnError(context, "The decryption could not be started: no thread available.");
        callback->OnEnd(context, false);
        return nullptr;
    }
    return reinterpret_cast<void *>(id);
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
