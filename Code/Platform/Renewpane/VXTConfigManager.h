#pragma once

#include <QColor>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

// Look and settings of the update check, set by the application before every
// check. The feed address is the second-brand server when one was set with
// setSeverURL, else the user-defaults key "UpdateCheckURL"; both empty means
// there is no server to ask.
class VXTConfigManager
{
public:
    static VXTConfigManager *shared();

    void setThemeColor(const QColor &c) { m_themeColor = c; }
    void setWindowBgColor(const QColor &c) { m_windowBgColor = c; }
    void setTitleColor(const QColor &c) { m_titleColor = c; }
    void setTextColor(const QColor &c) { m_textColor = c; }
    void setBorderColor(const QColor &c) { m_borderColor = c; }
    void setProgressColor(const QColor &c) { m_progressColor = c; }
    void setProgressBackgroundColor(const QColor &c) { m_progressBackgroundColor = c; }
    void setWindowTitleBarColor(const QColor &c) { m_windowTitleBarColor = c; }
    void setWindowTitleBarShadowColor(const QColor &c) { m_windowTitleBarShadowColor = c; }
    void setWindowTitleBarHeight(int h) { m_windowTitleBarHeight = h; }
    void setButtonCornerRadius(int r) { m_buttonCornerRadius = r; }
    void setIsPellowarden(bool on) { m_isPellowarden = on; }
    void setSeverURL(const QString &url) { m_severURL = url; }
    // Four colours each: normal, hover, pressed, disabled.
    void setLeftButtonColors(const QList<QColor> &c) { m_leftButtonColors = c; }
    void setLeftButtonBorderColors(const QList<QColor> &c) { m_leftButtonBorderColors = c; }
    void setLeftButtonTitleColors(const QList<QColor> &c) { m_leftButtonTitleColors = c; }
    void setRightButtonColors(const QList<QColor> &c) { m_rightButtonColors = c; }
    void setRightButtonTitleColors(const QList<QColor> &c) { m_rightButtonTitleColors = c; }

    QColor themeColor() const { return m_themeColor; }
    QColor windowBgColor() const { return m_windowBgColor; }
    QColor titleColor() const { return m_titleColor; }
    QColor textColor() const { return m_textColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor progressColor() const { return m_progressColor; }
    QColor progressBackgroundColor() const { return m_progressBackgroundColor; }
    QColor windowTitleBarColor() const { return m_windowTitleBarColor; }
    QColor windowTitleBarShadowColor() const { return m_windowTitleBarShadowColor; }
    int windowTitleBarHeight() const { return m_windowTitleBarHeight; }
    int buttonCornerRadius() const { return m_buttonCornerRadius; }
    bool isPellowarden() const { return m_isPellowarden; }
    QString severURL() const { return m_severURL; }
    QList<QColor> leftButtonColors() const { return m_leftButtonColors; }
    QList<QColor> leftButtonBorderColors() const { return m_leftButtonBorderColors; }
    QList<QColor> leftButtonTitleColors() const { return m_leftButtonTitleColors; }
    QList<QColor> rightButtonColors() const { return m_rightButtonColors; }
    QList<QColor> rightButtonTitleColors() const { return m_rightButtonTitleColors; }

    // The address the check asks: the second-brand server, else "UpdateCheckURL".
    QString feedURL() const;

    // Version comparison (<0, 0, >0); the application hands over its own.
    // Without one, dotted numbers compare part by part.
    using VersionComparator = std::function<int(const QString &, const QString &)>;
    void setVersionComparator(VersionComparator compare) { m_compare = std::move(compare); }
    int compareVersion(const QString &a, const QString &b) const;

    // The running version; default the bundle's short version.
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    QString currentVersion() const;
    // The product name shown in the texts; default the bundle name.
    void setProductName(const QString &name) { m_productName = name; }
    QString productName() const;

    // Where downloads go; empty: the user's download folder.
    void setDownloadFolder(const QString &folder) { m_downloadFolder = folder; }
    QString downloadFolder() const;

    // Silence allowed between two bytes of a request, in milliseconds.
    void setRequestTimeout(int ms) { m_requestTimeout = ms; }
    int requestTimeout() const { return m_requestTimeout; }

private:
    QColor m_themeColor = QColor(22, 149, 247);
    QColor m_windowBgColor = Qt::white;
    QColor m_titleColor = Qt::black;
    QColor m_textColor = Qt::gray;
    QColor m_borderColor = Qt::lightGray;
    QColor m_progressColor = QColor(22, 149, 247);
    QColor m_progressBackgroundColor = QColor(230, 230, 230);
    QColor m_windowTitleBarColor = Qt::white;
    QColor m_windowTitleBarShadowColor = QColor(218, 218, 218);
    int m_windowTitleBarHeight = 24;
    int m_buttonCornerRadius = 2;
    bool m_isPellowarden = false;
    QString m_severURL;
    QList<QColor> m_leftButtonColors;
    QList<QColor> m_leftButtonBorderColors;
    QList<QColor> m_leftButtonTitleColors;
    QList<QColor> m_rightButtonColors;
    QList<QColor> m_rightButtonTitleColors;
    VersionComparator m_compare;
    QString m_currentVersion;
    QString m_productName;
    QString m_downloadFolder;
    int m_requestTimeout = 20000;
};
