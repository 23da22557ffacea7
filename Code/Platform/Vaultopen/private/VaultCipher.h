#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whole-file AES-256-CBC with a zero IV and PKCS#7 padding, as iOS backups
// store each file, streamed in chunks so no file is ever held in memory.
namespace VaultCipher {

enum class Status { Ok, ReadFailed, WriteFailed, BadLength, BadPadding, TooShort, Cancelled };

// Called after each chunk with the bytes it consumed; answering false cancels.
using ChunkFunction = std::function<bool(qint64)>;

// Decrypts the file into the open descriptor and keeps the first `size`
// bytes of the plain text (all of it when size is negative). Fails when the
// padding is wrong or fewer than `size` bytes come out.
Status decryptFile(const QString &source, int outFd, const unsigned char *key, qint64 size, const ChunkFunction &onChunk);
Status encryptFile(const QString &source, int outFd, const unsigned char *key, const ChunkFunction &onChunk);
Status copyFile(const QString &source, int outFd, const ChunkFunction &onChunk);

// A new or truncated regular file, never followed through a symbolic link; -1 on failure.
int createOutput(const QString &path);
// Closes the descriptor; false when the data did not reach the file.
bool closeOutput(int fd);

QString describe(Status status);

} // namespace VaultCipher
