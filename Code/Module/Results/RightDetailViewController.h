#pragma once

#include "IOSBaseModel.h"
#include "RightDataViewDelegate.h"
#include "ViewController.h"
#include "WeakDelegate.h"

#include <QLabel>
#include <QPointer>

class AppDataTypeEntity;

// The right pane of the results screen. Until the item views are in place it
// shows the chosen data type with its item count, or a no-results line when
// the scan found nothing. GUI thread only.
class RightDetailViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightDetailViewController(QObject *parent = nullptr);

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }

    void showDataWithModel(IOSBaseModel *model, AppDataTypeEntity *entity);
    void updateSelectionState(AppDataTypeEntity *entity);
    void reloadData(bool emptyCaches);
    void reloadData() { reloadData(false); }
    void parseDataDidFinished();
    void backToGridView() {}

    IOSBaseModel *currentDataModel() const { return m_model.data(); }
    AppDataTypeEntity *currentAppDataTypeEntity() const { return m_entity.data(); }
    // What the pane shows (title, count line), for tests and screenshots.
    QString titleText() const;
    QString detailText() const;

protected:
    QWidget *loadView() override;

private:
    void refresh();

    WeakDelegate<RightDataViewDelegate> m_delegate;
    QPointer<IOSBaseModel> m_model;
    QPointer<AppDataTypeEntity> m_entity;
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_detail;
};
