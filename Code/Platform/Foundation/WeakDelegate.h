#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>

// A delegate held weakly: the object's QPointer together with its interface
// pointer, so a destroyed delegate reads as absent.
//
// Threads: reading is only safe on the thread the delegate lives on (normally
// the GUI thread); a worker thread must not call get() while the delegate may
// be destroyed elsewhere. Workers post to the GUI thread (Dispatch::toMain with
// the holder as receiver) and read the delegate there.
//
//   WeakDelegate<IOSDataParserDelegate> m_delegate;
//   m_delegate.set(controller);           // controller: QObject + the interface
//   if (auto *d = m_delegate.get()) d->dataParserDidParseFinished(this, 0);
template <typename Interface> class WeakDelegate
{
public:
    WeakDelegate() = default;

    template <typename T> void set(T *object)
    {
        static_assert(std::is_base_of_v<QObject, T>, "a delegate must be a QObject");
        static_assert(std::is_base_of_v<Interface, T>, "the object must implement the interface");
        m_object = object;
        m_interface = object;
    }
    void set(QObject *object, Interface *interface)
    {
        m_object = object;
        m_interface = object ? interface : nullptr;
    }
    void clear()
    {
        m_object.clear();
        m_interface = nullptr;
    }

    Interface *get() const { return m_object.isNull() ? nullptr : m_interface; }
    QObject *object() const { return m_object.data(); }
    explicit operator bool() const { return get() != nullptr; }
    Interface *operator->() const { return get(); }

private:
    QPointer<QObject> m_object;
    Interface *m_interface = nullptr;
};
