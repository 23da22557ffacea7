/*
 * Carries the data of a tile from whoever fills it to ModuleItemViewCtr, which takes texts,
 * orientation and size in viewDidLoad and reads the image names and held flag again in
 * setSelected. The setters store and signal nothing, so a change shows only once one of those
 * methods runs after it.
 */
#pragma once

#include <QRectF>
#include <QString>
#include <QtGlobal>

// One home tile: its images, texts, the module it opens and its frame in the
// home view.
class ModuleItem
{
public:
    QString iconName() const { return m_iconName; }
    void setIconName(const QString &name) { m_iconName = name; }
    QString selectedIconName() const { return m_selectedIconName; }
    void setSelectedIconName(const QString &name) { m_selectedIconName = name; }
    QString moduleName() const { return m_moduleName; }
    void setModuleName(const QString &name) { m_moduleName = name; }
    qint32 moduleType() const { return m_moduleType; }
    void setModuleType(qint32 type) { m_moduleType = type; }
    QString moduleTip() const { return m_moduleTip; }
    void setModuleTip(const QString &tip) { m_moduleTip = tip; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool on) { m_isSelected = on; }
    bool isHoldSelected() const { return m_isHoldSelected; }
    void setIsHoldSelected(bool on) { m_isHoldSelected = on; }
    bool isVertical() const { return m_isVertical; }
    void setIsVertical(bool on) { m_isVertical = on; }
    double topOffset() const { return m_topOffset; }
    void setTopOffset(double offset) { m_topOffset = offset; }
    QRectF displayRect() const { return m_displayRect; }
    void setDisplayRect(const QRectF &rect) { m_displayRect = rect; }

private:
    QString m_iconName;
    QString m_selectedIconName;
    QString m_moduleName;
    qint32 m_moduleType = 0;
    QString m_moduleTip;
    bool m_isSelected = false;
    // Keeps the selected image and a blue background when the pointer is elsewhere.
    bool m_isHoldSelected = false;
    bool m_isVertical = false;
    // Used for vertical tiles; 0 or less means the default top margin of 20.
    double m_topOffset = 0;
    // ModuleItemViewCtr applies just the size.
    QRectF m_displayRect;
};
