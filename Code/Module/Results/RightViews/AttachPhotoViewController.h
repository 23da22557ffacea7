/*
 * Stores the delegate, model and folder group it is given, while the calls for selection,
 * reloading and finished parsing have empty bodies and can already be made without effect.
 */
#pragma once

#include "AttachPhotoViewDelegate.h"
#include "GroupItem.h"
#include "ViewController.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

#include "IOSBaseModel.h"

// The picture grid of one attachment folder. Placeholder until the grid is built: shows nothing.
class AttachPhotoViewController : public ViewController
{
    Q_OBJECT
public:
    explicit AttachPhotoViewController(QObject *parent = nullptr);

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    void setGroup(const GroupItemPtr &group) { m_group = group; }
    GroupItemPtr group() const { return m_group; }
private:
    GroupItemPtr m_group;
public:
    void updateSelectionState(qint64) {}
    void reloadData(bool) {}
    void reloadData() { reloadData(false); }
    void parseDataDidFinished() {}

private:
    WeakDelegate<AttachPhotoViewDelegate> m_delegate;
    // Not owned: the pointer turns null by itself when the model is destroyed, so it needs a test
    // before use.
    QPointer<IOSBaseModel> m_model;
};
