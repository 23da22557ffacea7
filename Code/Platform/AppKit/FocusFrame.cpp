/*
 * Keeps a see-through child widget laid over the host and visible while the target has focus.
 * attach() creates the frame and filters events of both target and host; the filter calls follow()
 * when focus, size or layout changes, and follow() settles place and visibility in one go.
 * paintEvent() then just draws the ring.
 */
#include "FocusFrame.h"

#include "FocusRing.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QEvent>
#include <QPainter>

FocusFrame::FocusFrame(QWidget *target, QWidget *host, double radius)
    : QWidget(host)
    , m_target(target)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
    // Focus events come from the target and resizes from the host, so both are filtered; one
    // filter is enough when they are the same widget.
    if (host != target)
        host->installEventFilter(this);
}

FocusFrame *FocusFrame::attach(QWidget *target, QWidget *host, double radius)
{
    if (!target)
        return nullptr;
    if (!host)
        host = target;
    // One frame per host: a second attach() gets the first frame back, with its earlier target and
    // radius unchanged.
    if (FocusFrame *existing = frameOf(host))
        return existing;
    auto *frame = new FocusFrame(target, host, radius);
    frame->follow();
    return frame;
}

FocusFrame *FocusFrame::frameOf(const QWidget *host)
{
    // Direct children only, so a frame that belongs to a nested host is not taken for this one's.
    return host ? host->findChild<FocusFrame *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void FocusFrame::setRectProvider(std::function<QRect()> provider)
{
    m_rectProvider = std::move(provider);
    follow();
}

void FocusFrame::follow()
{
    QWidget *host = parentWidget();
    if (!host || !m_target)
        return;
    QRect place;
    if (m_rectProvider)
        place = m_rectProvider();
    else if (auto *area = qobject_cast<QAbstractScrollArea *>(host))
        place = area->viewport()->geometry();
    else
        place = host->rect();
    setGeometry(place);
    const bool focused = m_target->hasFocus() && !place.isEmpty();
    if (focused) {
        // Above the children added since the last time it showed.
        raise();
        show();
        update();
    } else {
        hide();
    }
}

bool FocusFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        if (watched == m_target || watched == parentWidget())
            follow();
        break;
    case QEvent::ChildAdded:
        // A hidden frame needs no raising here, since follow() raises it before showing.
        if (watched == parentWidget() && isVisible() && static_cast<QChildEvent *>(event)->child() != this)
            raise();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FocusRing::draw(&painter, rect(), m_radius);
}
