#pragma once

#include "RepairSystemBaseController.h"

#include "Controls/QKSegmentedView.h"

#include <QSize>
#include <QStringList>

class GuideDocumentView;
class KUILinkTextField;
class QKColorButton;
class QLabel;
class QScrollArea;

// How to put a device into DFU or recovery mode, in three steps with a
// picture each, for three model groups (segments) and with a link that
// switches between the two guides. A screen of the repair module, or the
// content of the guide sheet (then with an OK button).
class RecoveryGuideScrolCtrl : public RepairSystemBaseController, public QKSegmentedDelegate
{
    Q_OBJECT
public:
    explicit RecoveryGuideScrolCtrl(QObject *parent = nullptr);

    bool guideDFU() const { return m_guideDFU; }
    void setGuideDFU(bool dfu);
    quint64 currentViewType() const { return m_currentViewType; }
    void setCurrentViewType(quint64 type);
    QString deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(const QString &info) { m_deviceInfo = info; }

    void initViewText();
    void setmoreMethodLabelString();
    // Rich text of text with the first occurrence of each listed word bold
    // (a word that does not occur is skipped); the rest escaped.
    static QString boldAttributedStringWithString(const QString &text, const QStringList &boldStringArray);
    // The size a text needs at size's width (one line's width when lower
    // than 30); (0, 0) for an empty text.
    static QSize getHeightBySize(const QSize &size, const QString &string, const QFont &font);

    void segmentedViewSelectedSegment(QKSegmentedView *view, qint64 segment) override;
    void homeButtonAction() override;
    void backButtonAction() override;
    void viewDidAppear() override;

    QLabel *guideMainLabel = nullptr;
    QLabel *guideMainLabel_2 = nullptr;
    QLabel *fristStepLabel = nullptr;
    QLabel *secondStepLabel = nullptr;
    QLabel *thirdStepLabel = nullptr;
    QLabel *firstStepImageView = nullptr;
    QLabel *secondStepImageView = nullptr;
    QLabel *thirdStepImageView = nullptr;
    KUILinkTextField *moreMethodLabel = nullptr;
    QKSegmentedView *segmentView = nullptr;
    QScrollArea *scrollView = nullptr;
    GuideDocumentView *scrollContentView = nullptr;
    QKColorButton *okBtn = nullptr;
    // The picture names shown now, in step order.
    QStringList pictureNames() const { return m_pictureNames; }

    static constexpr int StepWidth = 270;
    static constexpr int StepPictureSize = 170;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_guideDFU = false;
    quint64 m_currentViewType = 2;
    QString m_deviceInfo;
    QStringList m_pictureNames;
};
