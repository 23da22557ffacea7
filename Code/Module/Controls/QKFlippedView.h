#pragma once

#include "KUIView.h"

#include "Foundation/WeakDelegate.h"

#include <limits>

class QKFlippedView;

class QKFlippedViewDelegate
{
public:
    virtual ~QKFlippedViewDelegate() = default;
    virtual void QKFlippedViewIsHit(QKFlippedView *view, bool isHit)
    {
        Q_UNUSED(view);
        Q_UNUSED(isHit);
    }
};

// The drop-down list's container: while shown, every left mouse-down in its
// window is tested against it and reported to the delegate (inside or
// outside). Draws a soft shadow when useShadow is set.
class QKFlippedView : public KUIView
{
    Q_OBJECT
public:
    explicit QKFlippedView(QWidget *parent = nullptr);
    ~QKFlippedView() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    bool useShadow() const { return m_useShadow; }
    void setUseShadow(bool use);
    bool masksToBounds() const { return m_masksToBounds; }
    // Time stamp of the last left mouse-down found outside (none: max).
    quint64 lastOutsidePressTimestamp() const { return m_lastOutsidePress; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    WeakDelegate<QKFlippedViewDelegate> m_delegate;
    bool m_useShadow = false;
    bool m_masksToBounds = false;
    bool m_watching = false;
    quint64 m_lastOutsidePress = std::numeric_limits<quint64>::max();
};
