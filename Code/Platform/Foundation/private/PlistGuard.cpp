#include "PlistGuard.h"

#include <QList>

#include <vector>

namespace {

quint64 readBE(const uchar *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool fail(QString *error, const char *text)
{
    if (error)
        *error = QString::fromLatin1(text);
    return false;
}

bool binaryWithin(const QByteArray &data, int maxDepth, QString *error)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < 8 + 32)
        return fail(error, "binary property list too short");
    const uchar *trailer = bytes + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = readBE(trailer + 8, 8);
    const quint64 top = readBE(trailer + 16, 8);
    const quint64 tableOffset = readBE(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
        return fail(error, "binary property list: bad trailer");
    if (count == 0 || top >= count || tableOffset < 8 || tableOffset >= size - 32
        || count > (size - 32 - tableOffset) / quint64(offsetSize))
        return fail(error, "binary property list: bad offset table");

    auto objectOffset = [&](quint64 index) { return readBE(bytes + tableOffset + index * quint64(offsetSize), offsetSize); };

    // Where an object's references start and how many there are (0 for leaves).
    struct Refs
    {
        quint64 pos = 0;
        quint64 n = 0;
        bool ok = true;
    };
    auto refsOf = [&](quint64 index) -> Refs {
        Refs r;
        const quint64 off = objectOffset(index);
        if (off < 8 || off >= tableOffset) {
            r.ok = false;
            return r;
        }
        const uchar marker = bytes[off];
        const int type = marker >> 4;
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            return r;
        quint64 n = marker & 0x0F;
        quint64 pos = off + 1;
        if (n == 0x0F) {
            if (pos >= tableOffset || (bytes[pos] >> 4) != 0x1 || (bytes[pos] & 0x0F) > 3) {
                r.ok = false;
                return r;
            }
            const int intSize = 1 << (bytes[pos] & 0x0F);
            if (pos + 1 + quint64(intSize) > tableOffset) {
                r.ok = false;
                return r;
            }
            n = readBE(bytes + pos + 1, intSize);
            pos += 1 + quint64(intSize);
        }
        const quint64 available = (tableOffset - pos) / quint64(refSize);
        if (n > available || (type == 0xD && n > available / 2)) {
            r.ok = false;
            return r;
        }
        r.pos = pos;
        r.n = type == 0xD ? n * 2 : n;
        return r;
    };

    // libplist asserts (aborting the process) when a dictionary key holds a
    // NUL character: refuse such keys here.
    auto keyHasNul = [&](quint64 index) {
        const quint64 off = objectOffset(index);
        if (off < 8 || off >= tableOffset)
            return true;
        const uchar marker = bytes[off];
        const int type = marker >> 4;
        if (type != 0x5 && type != 0x6)
            return false;
        quint64 n = marker & 0x0F;
        quint64 pos = off + 1;
        if (n == 0x0F) {
            if (pos >= tableOffset || (bytes[pos] >> 4) != 0x1 || (bytes[pos] & 0x0F) > 3)
                return true;
            const int intSize = 1 << (bytes[pos] & 0x0F);
            if (pos + 1 + quint64(intSize) > tableOffset)
                return true;
            n = readBE(bytes + pos + 1, intSize);
            pos += 1 + quint64(intSize);
        }
        const quint64 unit = type == 0x6 ? 2 : 1;
        if (n > (tableOffset - pos) / unit)
            return true;
        for (quint64 i = 0; i < n; ++i) {
            if (unit == 1 ? bytes[pos + i] == 0 : (bytes[pos + 2 * i] == 0 && bytes[pos + 2 * i + 1] == 0))
                return true;
        }
        return false;
    };

    enum : uchar { Unseen, Active, Done };
    std::vector<uchar> state(count, Unseen);
    std::vector<int> height(count, 0);
    struct Frame
    {
        quint64 index;
        Refs refs;
        quint64 next;
        int height;
    };
    std::vector<Frame> stack;
    auto push = [&](quint64 index) {
        const Refs r = refsOf(index);
        if (!r.ok)
            return false;
        if ((bytes[objectOffset(index)] >> 4) == 0xD) {
            for (quint64 i = 0; i < r.n / 2; ++i) {
                const quint64 key = readBE(bytes + r.pos + i * quint64(refSize), refSize);
                if (key >= count || keyHasNul(key))
                    return false;
            }
        }
        state[index] = Active;
        stack.push_back({index, r, 0, 1});
        return true;
    };
    if (!push(top))
        return fail(error, "binary property list: bad object");
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next == f.refs.n) {
            state[f.index] = Done;
            height[f.index] = f.height;
            const int h = f.height;
            stack.pop_back();
            if (!stack.empty())
                stack.back().height = qMax(stack.back().height, h + 1);
            continue;
        }
        const quint64 child = readBE(bytes + f.refs.pos + f.next * quint64(refSize), refSize);
        ++f.next;
        if (child >= count)
            return fail(error, "binary property list: reference out of range");
        if (state[child] == Active)
            return fail(error, "binary property list: reference cycle");
        if (state[child] == Done) {
            f.height = qMax(f.height, height[child] + 1);
            if (int(stack.size()) + height[child] > maxDepth)
                return fail(error, "property list nested too deeply");
            continue;
        }
        if (int(stack.size()) >= maxDepth)
            return fail(error, "property list nested too deeply");
        if (!push(child))
            return fail(error, "binary property list: bad object");
    }
    return true;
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
