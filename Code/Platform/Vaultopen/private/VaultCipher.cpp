/*
 * Streams a file through AES-256-CBC, or unchanged, into a descriptor that the caller opened and
 * still has to close. Encrypting, decrypting and copying share one pattern: openInput, readFull
 * into a per-thread buffer, transform, writeFull, then the chunk callback. Decryption holds back
 * the latest 16 bytes until the input ends, because only then can padding be told from data. A
 * failure or a cancel leaves the part already written in the output, so only Ok means that the
 * output is complete.
 */
#include "VaultCipher.h"

#include "Foundation/SafeFile.h"

#include <openssl/evp.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace VaultCipher {

namespace {

// A multiple of the 16-byte cipher block that also fits the int length the EVP calls take.
constexpr size_t kChunk = 1 << 20;

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// Closes the input on every return path of the functions below.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int openInput(const QString &path)
{
    // Only a regular file, opened without blocking on a pipe.
    const int fd = SafeFile::openRegular(path, nullptr, nullptr);
    // Only a read-ahead hint, so its result is ignored.
    if (fd >= 0)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Repeats short and interrupted reads, so a count below length means the end of the file and 0
// means nothing was left. An error gives -1 even when some bytes had already arrived.
ssize_t readFull(int fd, unsigned char *buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, buffer + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

bool writeFull(int fd, const unsigned char *buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, buffer + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Per-thread buffers, made once and never cleared on reuse: a fresh zeroed
// megabyte per file would cost more than decrypting a small file.
struct Buffers
{
    std::unique_ptr<unsigned char[]> input {new unsigned char[kChunk]};
    // The cipher can put out up to a block more than it was given in one call, hence the room
    // beyond kChunk.
    std::unique_ptr<unsigned char[]> output {new unsigned char[kChunk + 32]};
};

Buffers &threadBuffers()
{
    thread_local Buffers buffers;
    return buffers;
}

} // namespace

// Example: 40 bytes of plain text are stored as 48. The loop writes 32 and holds 16, the last byte
// says 8, so 8 more are written and the total is 40.
Status decryptFile(const QString &source, int outFd, const unsigned char *key, const ChunkFunction &onChunk,
    qint64 *written, qint64 wholeUnit)
{
    // Set first, so that a failure leaves 0 here and not an old value.
    if (written)
        *written = 0;
    Fd in {openInput(source)};
    if (in.fd < 0)
        return Status::ReadFailed;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    static const unsigned char zeroIv[16] = {};
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, zeroIv) != 1)
        return Status::ReadFailed;
    // The padding is judged here, once the whole plain text is known: the
    // last block is held back until then.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    Buffers &buffers = threadBuffers();
    unsigned char *input = buffers.input.get();
    unsigned char *output = buffers.output.get();
    unsigned char last[16];
    bool holding = false;
    qint64 totalIn = 0;
    qint64 out = 0;
    for (;;) {
        const ssize_t n = readFull(in.fd, input, kChunk);
        if (n < 0)
            return Status::ReadFailed;
        if (n == 0)
            break;
        totalIn += n;
        int outLength = 0;
        if (EVP_DecryptUpdate(ctx.get(), output, &outLength, input, int(n)) != 1)
            return Status::BadLength;
        // The cipher puts out whole blocks only. A final chunk of 5 bytes gives none, and the
        // block held from the chunk before stays held.
        if (outLength >= 16) {
            // More plain text followed, so the held block was not the last one. It has to go out
            // before this chunk to keep the order.
            if (holding && !writeFull(outFd, last, sizeof last))
                return Status::WriteFailed;
            if (holding)
                out += qint64(sizeof last);
            if (!writeFull(outFd, output, size_t(outLength - 16)))
                return Status::WriteFailed;
            out += outLength - 16;
            std::memcpy(last, output + outLength - 16, sizeof last);
            holding = true;
        }
        if (onChunk && !onChunk(n))
            return Status::Cancelled;
    }
    // An empty source counts as an empty file, though encryptFile would have made one block of
    // padding from it.
    if (totalIn == 0)
        return Status::Ok;
    if (totalIn % 16 != 0)
        return Status::BadLength;
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), output, &tail) != 1 || !holding)
        return Status::BadLength;
    size_t keep = sizeof last;
    // With a wholeUnit of 4096, an input of 8192 bytes is kept whole, while one of 8208 has its
    // padding checked and, with a full padding block, ends at 8192.
    if (wholeUnit <= 0 || totalIn % wholeUnit != 0) {
        const unsigned pad = last[15];
        if (pad == 0 || pad > 16)
            return Status::BadPadding;
        // Every padding byte must hold the padding's length: for 3, the bytes at 13, 14 and 15.
        for (unsigned i = 16 - pad; i < 16; ++i) {
            if (last[i] != pad)
                return Status::BadPadding;
        }
        // A full block of padding makes this 0, and nothing more is written.
        keep = 16 - pad;
    }
    if (keep > 0 && !writeFull(outFd, last, keep))
        return Status::WriteFailed;
    out += qint64(keep);
    if (written)
        *written = out;
    return Status::Ok;
}

// Padding stays on, OpenSSL's default, so the output is 1 to 16 bytes longer than the source: 40
// bytes become 48, 48 become 64, and an empty file becomes 16.
Status encryptFile(const QString &source, int outFd, const unsigned char *key, const ChunkFunction &onChunk)
{
    Fd in {openInput(source)};
    if (in.fd < 0)
        return Status::ReadFailed;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    static const unsigned char zeroIv[16] = {};
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, zeroIv) != 1)
        return Status::ReadFailed;
    Buffers &buffers = threadBuffers();
    unsigned char *input = buffers.input.get();
    unsigned char *output = buffers.output.get();
    for (;;) {
        const ssize_t n = readFull(in.fd, input, kChunk);
        if (n < 0)
            return Status::ReadFailed;
        if (n == 0)
            break;
        int outLength = 0;
        if (EVP_EncryptUpdate(ctx.get(), output, &outLength, input, int(n)) != 1)
            return Status::ReadFailed;
        if (!writeFull(outFd, output, size_t(outLength)))
            return Status::WriteFailed;
        if (onChunk && !onChunk(n))
            return Status::Cancelled;
    }
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), output, &tail) != 1)
        return Status::ReadFailed;
    if (!writeFull(outFd, output, size_t(tail)))
        return Status::WriteFailed;
    return Status::Ok;
}

Status copyFile(const QString &source, int outFd, const ChunkFunction &onChunk)
{
    Fd in {openInput(source)};
    if (in.fd < 0)
        return Status::ReadFailed;
    unsigned char *buffer = threadBuffers().input.get();
    for (;;) {
        const ssize_t n = readFull(in.fd, buffer, kChunk);
        if (n < 0)
            return Status::ReadFailed;
        if (n == 0)
            break;
        if (!writeFull(outFd, buffer, size_t(n)))
            return Status::WriteFailed;
        if (onChunk && !onChunk(n))
            return Status::Cancelled;
    }
    return Status::Ok;
}

int createOutput(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int createNewOutput(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the check for an existing name and the creation a single step.
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool closeOutput(int fd)
{
    // Some file systems report a failed write only at close, so the result counts towards success.
    return ::close(fd) == 0;
}

QString describe(Status status)
{
    switch (status) {
    case Status::Ok:
        return QStringLiteral("done");
    case Status::ReadFailed:
        return QStringLiteral("it could not be read");
    case Status::WriteFailed:
        return QStringLiteral("it could not be written (is the disk full?)");
    case Status::BadLength:
        return QStringLiteral("its encrypted length is not a whole number of blocks");
    case Status::BadPadding:
        return QStringLiteral("its padding is wrong after decryption");
    case Status::Cancelled:
        return QStringLiteral("stopped");
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn about
    // an unhandled status.
    return {};
}

} // namespace VaultCipher
