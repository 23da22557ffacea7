/*
 * Keeps secret bytes in a vector that is wiped before its memory is given back. Copying is
 * disabled and moving hands over the allocation, so the object never duplicates its contents, and
 * clear() is the wiping step that the destructor and move assignment share.
 */
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstring>
#include <vector>

// A fixed-size byte buffer for secrets: cleared with OPENSSL_cleanse when it
// is cleared or destroyed. Never resized, so no stale copy is left behind.
class SecureBytes
{
public:
    SecureBytes() = default;
    explicit SecureBytes(size_t size)
        : m_bytes(size, 0)
    { }
    // Copies the bytes in; the caller's own memory is left as it was.
    SecureBytes(const void *data, size_t size)
        : m_bytes(static_cast<const unsigned char *>(data), static_cast<const unsigned char *>(data) + size)
    { }
    ~SecureBytes() { clear(); }

    SecureBytes(const SecureBytes &) = delete;
    SecureBytes &operator=(const SecureBytes &) = delete;
    SecureBytes(SecureBytes &&other) noexcept
        : m_bytes(std::move(other.m_bytes))
    {
        other.m_bytes.clear();
    }
    SecureBytes &operator=(SecureBytes &&other) noexcept
    {
        if (this != &other) {
            // Must come before the move, which would free the old buffer unwiped.
            clear();
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }

    void clear()
    {
        // The wipe needs the size, which clear() then sets to 0.
        if (!m_bytes.empty())
            OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
        m_bytes.shrink_to_fit();
    }

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }

private:
    std::vector<unsigned char> m_bytes;
};
