#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whole-file AES-256-CBC with a zero IV and PKCS#7 padding, as iOS backups
// store each file, streamed in chunks so no file is ever held in memory.
namespace VaultCipher {

enum class Status { Ok, ReadFailed, WriteFailed, BadLength, BadPadding, Cancelled };

// Called after each chunk with the bytes it consumed; answering false cancels.
using ChunkFunction = std::function<bool(qint64)>;

// Decrypts the file into the open descriptor without its PKCS#7 padding;
// written receives the plain text's length, the file's true size (a size
// recorded elsewhere may differ). With wholeUnit above 0, a plain text that is
// a whole number of wholeUnit bytes is taken as it is: some tools write files
// without a padding block. Fails when the padding is wrong otherwise. Only a
// regular file is read.
Status decryptFile(const QString &source, int outFd, const unsigned char *key, const ChunkFunction &onChunk,
    qint64 *written = nullptr, qint64 wholeUnit = 0);
Status encryptFile(const QString &source, int outFd, const unsigned char *key, const ChunkFunction &onChunk);
Status copyFile(const QString &source, int outFd, const ChunkFunction &onChunk);

// A new or truncated regular file, never followed through a symbolic link; -1 on failure.
int createOutput(const QString &path);
// A new regular file; -1 when anything of that name is already there.
int createNewOutput(const QString &path);
// Closes the descriptor; false when the data did not reach the file.
bool closeOutput(int fd);

QString describe(Status status);

} // namespace VaultCipher
