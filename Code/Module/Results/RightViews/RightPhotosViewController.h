/*
 * Keeps the delegate and model given to the photo grid and accepts reload, selection and parse
 * notifications without acting on them.
 */
#pragma once

#include "RightPhotosViewDelegate.h"
#include "GroupItem.h"
#include "ViewController.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

#include "IOSBaseModel.h"

// The photo grid with group headers. Placeholder until the grid is built: shows nothing.
class RightPhotosViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightPhotosViewController(QObject *parent = nullptr);

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }

    void updateSelectionState(qint64) {}
    void reloadData(bool) {}
    // Forwards to the overload with false, so work added there also serves this call.
    void reloadData() { reloadData(false); }
    void parseDataDidFinished() {}

private:
    WeakDelegate<RightPhotosViewDelegate> m_delegate;
    // Not owned; becomes null when the model is destroyed.
    QPointer<IOSBaseModel> m_model;
};
