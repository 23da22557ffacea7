#pragma once

#include "AppKit/ViewController.h"

#include <QPointer>

#include <memory>

class ModuleItem;
class ModuleItemBgView;
class QLabel;

// One home tile: image, title and tip on a rounded background, in the normal,
// hover or held look.
class ModuleItemViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit ModuleItemViewCtr(QObject *parent = nullptr);

    std::shared_ptr<ModuleItem> moduleItem() const { return m_moduleItem; }
    void setModuleItem(const std::shared_ptr<ModuleItem> &item) { m_moduleItem = item; }

    // hover: the pointer is over the tile.
    void setSelected(bool hover);
    bool isHovered() const { return m_hovered; }
    // The image name shown now.
    QString shownImageName() const { return m_shownImageName; }

    ModuleItemBgView *bgView() const;
    QLabel *lblTitile() const { return m_lblTitile; }
    QLabel *lblTip() const { return m_lblTip; }
    QLabel *imageView() const { return m_imageView; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ModuleItem> m_moduleItem;
    QPointer<QLabel> m_lblTitile;
    QPointer<QLabel> m_lblTip;
    QPointer<QLabel> m_imageView;
    QString m_shownImageName;
    bool m_hovered = false;
};
