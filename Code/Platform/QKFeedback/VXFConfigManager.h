/*
 * Carries the choices of the host application to the feedback window through one shared object.
 * Setters only store a value and signal nothing. The window's constructor takes the looks once, so
 * a colour changed later reaches only the next window, while the address, logs path, temporary
 * root, timeout and report facts are read when a report is submitted. There is no lock: the window
 * reads on the GUI thread, so the setters belong there too.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QString>

// Look and facts of the feedback window, set by the application before it
// opens. The address the report goes to is the user-defaults key
// "FeedbackURL" (empty: nothing is sent).
class VXFConfigManager
{
public:
    // Made on first use and kept until the process ends; callers must not delete it.
    static VXFConfigManager *shared();

    // Goes out as the productId field of each report, even when empty.
    void setProductID(const QString &v) { m_productID = v; }
    // The folder that submit packs into Log.zip while the logs box is ticked. The path is copied
    // before the worker thread starts, so a change made during a send counts only for the next
    // report.
    void setLogsPath(const QString &v) { m_logsPath = v; }
    void setThemeColor(const QColor &c) { m_themeColor = c; }
    void setTitleColor(const QColor &c) { m_titleColor = c; }
    // Used for the introduction above the input fields.
    void setSubtitleColor(const QColor &c) { m_subtitleColor = c; }
    void setTextColor(const QColor &c) { m_textColor = c; }
    void setErrorColor(const QColor &c) { m_errorColor = c; }
    void setBorderColor(const QColor &c) { m_borderColor = c; }
    // Applied to the label that shows the chosen picture's name.
    void setPlaceHolderColor(const QColor &c) { m_placeHolderColor = c; }
    void setWindowBgColor(const QColor &c) { m_windowBgColor = c; }
    void setWindowTitleBarColor(const QColor &c) { m_windowTitleBarColor = c; }
    void setWindowTitleBarShadowColor(const QColor &c) { m_windowTitleBarShadowColor = c; }
    void setWindowTitleBarHeight(int h) { m_windowTitleBarHeight = h; }
    // Also rounds the three text inputs, not just the buttons.
    void setButtonCornerRadius(int r) { m_buttonCornerRadius = r; }
    void setCircleProgressBgColor(const QColor &c) { m_circleProgressBgColor = c; }
    void setCircleProgressColor(const QColor &c) { m_circleProgressColor = c; }
    void setTitleFontSize(double s) { m_titleFontSize = s; }
    // In points, for the introduction; must be above zero, as QFont refuses other sizes.
    void setSubtitleFontSize(double s) { m_subtitleFontSize = s; }
    // In points and above zero. It becomes the font of the window itself, which the child widgets
    // inherit.
    void setTextFontSize(double s) { m_textFontSize = s; }
    void setOkImageName(const QString &v) { m_okImageName = v; }
    void setExclamationImageName(const QString &v) { m_exclamationImageName = v; }
    void setCheckBoxImageName(const QString &v) { m_checkBoxImageName = v; }
    void setProductSupportUrl(const QString &v) { m_productSupportUrl = v; }
    void setIsSablewynSite(bool on) { m_isSablewynSite = on; }
    // An empty device type or iOS version leaves its field out of the report altogether, unlike
    // the product ID.
    void setDeviceType(const QString &v) { m_deviceType = v; }
    void setIOSVersion(const QString &v) { m_iOSVersion = v; }
    // Four colours each (normal, hover, pressed, disabled); a shorter list repeats its last.
    void setSubmitButtonColors(const QList<QColor> &c) { m_submitButtonColors = c; }
    void setSubmitButtonTitleColors(const QList<QColor> &c) { m_submitButtonTitleColors = c; }
    // The left button is the cancel button of the form.
    void setLeftButtonColors(const QList<QColor> &c) { m_leftButtonColors = c; }
    void setLeftButtonBorderColors(const QList<QColor> &c) { m_leftButtonBorderColors = c; }
    void setLeftButtonTitleColors(const QList<QColor> &c) { m_leftButtonTitleColors = c; }
    void setRightButtonColors(const QList<QColor> &c) { m_rightButtonColors = c; }
    void setRightButtonTitleColors(const QList<QColor> &c) { m_rightButtonTitleColors = c; }
    // These three lists style the button that picks a picture to attach.
    void setAddImgButtonTitleColors(const QList<QColor> &c) { m_addImgButtonTitleColors = c; }
    void setAddImgButtonColors(const QList<QColor> &c) { m_addImgButtonColors = c; }
    void setAddImgButtonBorderColors(const QList<QColor> &c) { m_addImgButtonBorderColors = c; }

    QString productID() const { return m_productID; }
    QString logsPath() const { return m_logsPath; }
    QColor themeColor() const { return m_themeColor; }
    QColor titleColor() const { return m_titleColor; }
    QColor subtitleColor() const { return m_subtitleColor; }
    QColor textColor() const { return m_textColor; }
    QColor errorColor() const { return m_errorColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor placeHolderColor() const { return m_placeHolderColor; }
    QColor windowBgColor() const { return m_windowBgColor; }
    QColor windowTitleBarColor() const { return m_windowTitleBarColor; }
    QColor windowTitleBarShadowColor() const { return m_windowTitleBarShadowColor; }
    int windowTitleBarHeight() const { return m_windowTitleBarHeight; }
    int buttonCornerRadius() const { return m_buttonCornerRadius; }
    QColor circleProgressBgColor() const { return m_circleProgressBgColor; }
    QColor circleProgressColor() const { return m_circleProgressColor; }
    double titleFontSize() const { return m_titleFontSize; }
    double subtitleFontSize() const { return m_subtitleFontSize; }
    double textFontSize() const { return m_textFontSize; }
    QString okImageName() const { return m_okImageName; }
    QString exclamationImageName() const { return m_exclamationImageName; }
    QString checkBoxImageName() const { return m_checkBoxImageName; }
    QString productSupportUrl() const { return m_productSupportUrl; }
    bool isSablewynSite() const { return m_isSablewynSite; }
    QString deviceType() const { return m_deviceType; }
    QString iOSVersion() const { return m_iOSVersion; }
    // The window passes this list both as fill and as border, so the submit button needs no border
    // list of its own.
    QList<QColor> submitButtonColors() const { return m_submitButtonColors; }
    QList<QColor> submitButtonTitleColors() const { return m_submitButtonTitleColors; }
    QList<QColor> leftButtonColors() const { return m_leftButtonColors; }
    QList<QColor> leftButtonBorderColors() const { return m_leftButtonBorderColors; }
    QList<QColor> leftButtonTitleColors() const { return m_leftButtonTitleColors; }
    QList<QColor> rightButtonColors() const { return m_rightButtonColors; }
    QList<QColor> rightButtonTitleColors() const { return m_rightButtonTitleColors; }
    QList<QColor> addImgButtonTitleColors() const { return m_addImgButtonTitleColors; }
    QList<QColor> addImgButtonColors() const { return m_addImgButtonColors; }
    QList<QColor> addImgButtonBorderColors() const { return m_addImgButtonBorderColors; }

    // Where the log archive is made (the application's temporary root);
    // empty: the system's temporary folder.
    void setTempPath(const QString &v) { m_tempPath = v; }
    // submit creates this directory when it is missing, then makes a uniquely named folder for the
    // archive inside it.
    QString tempPath() const;
    // The running version, sent with the report; default the bundle's.
    void setAppVersion(const QString &v) { m_appVersion = v; }
    QString appVersion() const;
    // The address reports go to: "FeedbackURL" of the user defaults.
    QString feedbackURL() const;
    // Longest wait for the server, in milliseconds.
    void setRequestTimeout(int ms) { m_requestTimeout = ms; }
    // Counted from the moment the request is posted, so the time spent zipping the logs is not
    // included; the upload and the wait for the answer both are.
    int requestTimeout() const { return m_requestTimeout; }

private:
    QString m_productID;
    QString m_logsPath;
    // Equal to the default of m_circleProgressColor but not tied to it: a new theme colour leaves
    // the ring as it was.
    QColor m_themeColor = QColor(22, 149, 247);
    QColor m_titleColor = QColor(51, 51, 51);
    QColor m_subtitleColor = QColor(51, 51, 51);
    QColor m_textColor = QColor(51, 51, 51);
    QColor m_errorColor = QColor(255, 132, 27);
    QColor m_borderColor = QColor(204, 204, 204);
    QColor m_placeHolderColor = Qt::gray;
    QColor m_windowBgColor = Qt::white;
    QColor m_windowTitleBarColor = Qt::white;
    QColor m_windowTitleBarShadowColor = QColor(218, 218, 218);
    int m_windowTitleBarHeight = 28;
    int m_buttonCornerRadius = 2;
    // The same two defaults stand in VXFCircleProgress, but the window hands these over when it
    // builds the ring, so a change has to be made here to show in the form.
    QColor m_circleProgressBgColor = QColor(230, 230, 230);
    QColor m_circleProgressColor = QColor(22, 149, 247);
    double m_titleFontSize = 14;
    double m_subtitleFontSize = 12;
    double m_textFontSize = 12;
    QString m_okImageName;
    QString m_exclamationImageName;
    QString m_checkBoxImageName;
    QString m_productSupportUrl;
    bool m_isSablewynSite = false;
    QString m_deviceType;
    QString m_iOSVersion;
    // The button lists start empty, and the window gives them to PanelWindow::buttonStyle as they
    // are.
    QList<QColor> m_submitButtonColors;
    QList<QColor> m_submitButtonTitleColors;
    QList<QColor> m_leftButtonColors;
    QList<QColor> m_leftButtonBorderColors;
    QList<QColor> m_leftButtonTitleColors;
    QList<QColor> m_rightButtonColors;
    QList<QColor> m_rightButtonTitleColors;
    QList<QColor> m_addImgButtonTitleColors;
    QList<QColor> m_addImgButtonColors;
    QList<QColor> m_addImgButtonBorderColors;
    // Empty means not set, here and in m_appVersion; read both through their getters, which supply
    // the fallback.
    QString m_tempPath;
    QString m_appVersion;
    int m_requestTimeout = 60000;
};
