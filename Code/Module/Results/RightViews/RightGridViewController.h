/*
 * Stores the delegate, model and table settings handed to the folder grid, while the reload,
 * selection and parse notifications do nothing. Callers can already make the full set of calls,
 * but only the settings can be read back.
 */
#pragma once

#include "RightGridViewDelegate.h"
#include "GroupItem.h"
#include "ViewController.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

#include "IOSBaseModel.h"

// The folder grid: attachment and app-file folders. Placeholder until the grid is built: shows nothing.
class RightGridViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightGridViewController(QObject *parent = nullptr);

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    void setTableSettings(const QVariantMap &settings) { m_tableSettings = settings; }
    QVariantMap tableSettings() const { return m_tableSettings; }
private:
    QVariantMap m_tableSettings;
public:
    void updateSelectionState(qint64) {}
    void reloadData(bool) {}
    void reloadData() { reloadData(false); }
    void parseDataDidFinished() {}

private:
    WeakDelegate<RightGridViewDelegate> m_delegate;
    // The model is not owned: QPointer turns null by itself when the model is destroyed, so test
    // it before use.
    QPointer<IOSBaseModel> m_model;
};
