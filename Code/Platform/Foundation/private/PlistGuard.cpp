/*
 * Measures how deeply a property list nests without recursing, so the check itself cannot exhaust
 * the call stack. Data starting with "bplist" goes to BinaryWalk, and everything else is scanned
 * as XML text. readTrailer must succeed before within runs, because the walk relies on the sizes,
 * counts and table position it has checked. within then goes depth first over an explicit stack,
 * where push validates an object and pop records its height for reuse when another object refers
 * to it.
 */
#include "PlistGuard.h"

#include <QList>

#include <vector>

namespace {

// Reads a big-endian number: the bytes 01 2C give 1 * 256 + 44 = 300. Callers pass at most 8
// bytes, which just fill the result.
quint64 readBE(const uchar *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Returns false in every case, so a check can report and leave in one statement; error may be
// null.
bool fail(QString *error, const char *text)
{
    if (error)
        *error = QString::fromLatin1(text);
    return false;
}

// A binary property list's trailer, checked once, and the walk over its
// object graph from the top object: references in range, no cycles, no
// dictionary key holding NUL, no path deeper than the limit.
class BinaryWalk
{
public:
    BinaryWalk(const QByteArray &data)
        : m_bytes(reinterpret_cast<const uchar *>(data.constData()))
        , m_size(quint64(data.size()))
    { }

    bool readTrailer(QString *error);
    bool within(int maxDepth, QString *error);

private:
    // Where an object's references start and how many there are (0 for leaves).
    struct Refs
    {
        quint64 pos = 0;
        quint64 n = 0;
        bool ok = true;
    };
    // One object on the current path: next is the reference to walk next, and height is the number
    // of levels from this object down, as far as known.
    struct Frame
    {
        quint64 index;
        Refs refs;
        quint64 next;
        int height;
    };
    // Active objects are on the current path and Done ones are fully walked; meeting the first
    // again is a cycle, the second just a shared object.
    enum : uchar { Unseen, Active, Done };

    // The index must be below m_count, or the read leaves the offset table.
    quint64 objectOffset(quint64 index) const
    {
        return readBE(m_bytes + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
    }
    quint64 refAt(quint64 pos, quint64 i) const
    {
        return readBE(m_bytes + pos + i * quint64(m_refSize), m_refSize);
    }
    bool lengthOf(quint64 off, quint64 *n, quint64 *pos) const;
    Refs refsOf(quint64 index) const;
    bool keyHasNul(quint64 index) const;
    bool push(quint64 index);
    void pop();

    const uchar *m_bytes;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_top = 0;
    quint64 m_tableOffset = 0;
    std::vector<uchar> m_state;
    std::vector<int> m_height;
    std::vector<Frame> m_stack;
};

bool BinaryWalk::readTrailer(QString *error)
{
    // The smallest size that holds the 8-byte header and the 32-byte trailer; it also keeps the
    // later subtractions of 32 from wrapping.
    if (m_size < 8 + 32)
        return fail(error, "binary property list too short");
    const uchar *trailer = m_bytes + m_size - 32;
    m_offsetSize = trailer[6];
    m_refSize = trailer[7];
    m_count = readBE(trailer + 8, 8);
    m_top = readBE(trailer + 16, 8);
    m_tableOffset = readBE(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return fail(error, "binary property list: bad trailer");
    // Dividing the room avoids the overflow that m_count * m_offsetSize could cause. With 100
    // bytes, a table at 60 and 1-byte offsets, 100 - 32 - 60 leaves room for 8 objects.
    if (m_count == 0 || m_top >= m_count || m_tableOffset < 8 || m_tableOffset >= m_size - 32
        || m_count > (m_size - 32 - m_tableOffset) / quint64(m_offsetSize))
        return fail(error, "binary property list: bad offset table");
    return true;
}

// The length in an object's marker (or the integer after it when the marker
// says 0xF) and where the object's content starts.
bool BinaryWalk::lengthOf(quint64 off, quint64 *n, quint64 *pos) const
{
    *n = m_bytes[off] & 0x0F;
    *pos = off + 1;
    if (*n != 0x0F)
        return true;
    if (*pos >= m_tableOffset || (m_bytes[*pos] >> 4) != 0x1 || (m_bytes[*pos] & 0x0F) > 3)
        return false;
    // The low bits are a power of two: marker 0x11 means 1 << 1 = 2 bytes of length.
    const int intSize = 1 << (m_bytes[*pos] & 0x0F);
    if (*pos + 1 + quint64(intSize) > m_tableOffset)
        return false;
    *n = readBE(m_bytes + *pos + 1, intSize);
    *pos += 1 + quint64(intSize);
    return true;
}

BinaryWalk::Refs BinaryWalk::refsOf(quint64 index) const
{
    Refs r;
    const quint64 off = objectOffset(index);
    // Objects lie between the 8-byte header and the offset table.
    if (off < 8 || off >= m_tableOffset) {
        r.ok = false;
        return r;
    }
    const int type = m_bytes[off] >> 4;
    if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
        return r;
    quint64 n = 0;
    quint64 pos = 0;
    if (!lengthOf(off, &n, &pos)) {
        r.ok = false;
        return r;
    }
    // lengthOf leaves pos no further than m_tableOffset, so this cannot wrap.
    const quint64 available = (m_tableOffset - pos) / quint64(m_refSize);
    if (n > available || (type == 0xD && n > available / 2)) {
        r.ok = false;
        return r;
    }
    r.pos = pos;
    // A dictionary stores all its key references and then all its values, so 3 pairs make 6
    // references.
    r.n = type == 0xD ? n * 2 : n;
    return r;
}

// libplist asserts (aborting the process) when a dictionary key holds a NUL
// character: such keys are refused here.
bool BinaryWalk::keyHasNul(quint64 index) const
{
    const quint64 off = objectOffset(index);
    if (off < 8 || off >= m_tableOffset)
        return true;
    const int type = m_bytes[off] >> 4;
    if (type != 0x5 && type != 0x6)
        return false;
    quint64 n = 0;
    quint64 pos = 0;
    if (!lengthOf(off, &n, &pos))
        return true;
    // Type 0x6 counts two-byte units, and only a unit with both bytes zero is a NUL: 00 41 is the
    // letter A.
    const quint64 unit = type == 0x6 ? 2 : 1;
    if (n > (m_tableOffset - pos) / unit)
        return true;
    for (quint64 i = 0; i < n; ++i) {
        if (unit == 1 ? m_bytes[pos + i] == 0 : (m_bytes[pos + 2 * i] == 0 && m_bytes[pos + 2 * i + 1] == 0))
            return true;
    }
    return false;
}

// Enters an object: its references are checked, and a dictionary's keys.
bool BinaryWalk::push(quint64 index)
{
    const Refs r = refsOf(index);
    if (!r.ok)
        return false;
    if ((m_bytes[objectOffset(index)] >> 4) == 0xD) {
        for (quint64 i = 0; i < r.n / 2; ++i) {
            const quint64 key = refAt(r.pos, i);
            if (key >= m_count || keyHasNul(key))
                return false;
        }
    }
    m_state[index] = Active;
    m_stack.push_back({index, r, 0, 1});
    return true;
}

// Leaves the object on top, whose references are all walked, and hands its
// height to its parent.
void BinaryWalk::pop()
{
    const Frame &f = m_stack.back();
    m_state[f.index] = Done;
    m_height[f.index] = f.height;
    // f refers to the frame that pop_back destroys, so the height is copied first.
    const int h = f.height;
    m_stack.pop_back();
    if (!m_stack.empty())
        m_stack.back().height = qMax(m_stack.back().height, h + 1);
}

bool BinaryWalk::within(int maxDepth, QString *error)
{
    // readTrailer has bounded m_count by the bytes present, so a false count cannot demand more
    // entries than the file has bytes.
    m_state.assign(m_count, Unseen);
    m_height.assign(m_count, 0);
    m_stack.clear();
    if (!push(m_top))
        return fail(error, "binary property list: bad object");
    while (!m_stack.empty()) {
        Frame &f = m_stack.back();
        // A leaf has no references, so it is popped on the turn after its push.
        if (f.next == f.refs.n) {
            pop();
            continue;
        }
        const quint64 child = refAt(f.refs.pos, f.next);
        ++f.next;
        if (child >= m_count)
            return fail(error, "binary property list: reference out of range");
        if (m_state[child] == Active)
            return fail(error, "binary property list: reference cycle");
        if (m_state[child] == Done) {
            f.height = qMax(f.height, m_height[child] + 1);
            // A shared object is not walked again, but it may now sit deeper than before. With 3
            // objects on the stack and a stored height of 2, the path is 5 levels long.
            if (int(m_stack.size()) + m_height[child] > maxDepth)
                return fail(error, "property list nested too deeply");
            continue;
        }
        // The stack size is the depth of the current object. Leaves count too: a limit of 3 admits
        // an array in an array holding a string, but no further level.
        if (int(m_stack.size()) >= maxDepth)
            return fail(error, "property list nested too deeply");
        // push may reallocate m_stack, so f must not be used after this call.
        if (!push(child))
            return fail(error, "binary property list: bad object");
    }
    return true;
}

bool binaryWithin(const QByteArray &data, int maxDepth, QString *error)
{
    BinaryWalk walk(data);
    return walk.readTrailer(error) && walk.within(maxDepth, error);
}

bool xmlWithin(const QByteArray &data, int maxDepth, QString *error)
{
    int depth = 0;
    qsizetype pos = 0;
    while ((pos = data.indexOf('<', pos)) >= 0) {
        const qsizetype end = data.indexOf('>', pos);
        if (end < 0)
            break;
        const QByteArrayView tag(data.constData() + pos + 1, end - pos - 1);
        const bool selfClosing = tag.endsWith('/');
        // Only open containers add a level: "<dict><array/><array>" reaches depth 2, as the
        // self-closing tag holds nothing.
        if (!selfClosing && (tag.startsWith("array") || tag.startsWith("dict"))) {
            if (++depth > maxDepth)
                return fail(error, "property list nested too deeply");
        } else if (tag.startsWith("/array") || tag.startsWith("/dict")) {
            --depth;
        }
        pos = end + 1;
    }
    return true;
}

} // namespace

bool PlistGuard::nestingWithin(const QByteArray &data, int maxDepth, QString *error)
{
    if (data.startsWith("bplist"))
        return binaryWithin(data, maxDepth, error);
    return xmlWithin(data, maxDepth, error);
}
