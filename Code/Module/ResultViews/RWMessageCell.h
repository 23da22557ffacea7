#pragma once

#include "RWMessageFrame.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QKCheckBoxBtn;
class RWMessageBubbleView;

// A frame-based chat row: its parts are made in code and placed at the
// rectangles of its RWMessageFrame.
class RWMessageCell : public QWidget
{
    Q_OBJECT
public:
    explicit RWMessageCell(QWidget *parent = nullptr);

    std::shared_ptr<RWMessageFrame> messageFrame() const { return m_messageFrame; }
    void setMessageFrame(const std::shared_ptr<RWMessageFrame> &frame);
    void setCellTextColorWithIsDelete(bool isDelete);

    QKCheckBoxBtn *checkBtn = nullptr;
    QLabel *dateLabel = nullptr;
    QLabel *namelabel = nullptr;
    QLabel *contentlabel = nullptr;
    QLabel *statuslabel = nullptr;
    QLabel *pictureLabel = nullptr;
    RWMessageBubbleView *bubbleContent = nullptr;
    RWMessageBubbleView *headImageBackView = nullptr;

private:
    std::shared_ptr<RWMessageFrame> m_messageFrame;
    QPointer<QWidget> m_videoMark;
};
