#include "RightDetailViewController.h"

#include "AppDataTypeEntity.h"
#include "ColorManager.h"
#include "FontManager.h"
#include "IOSBaseModel.h"
#include "Localizable.h"

#include <QLabel>
#include <QVBoxLayout>

RightDetailViewController::RightDetailViewController(QObject *parent)
    : ViewController(parent)
{
}

QWidget *RightDetailViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("RightDetailView"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    root->setPalette(pal);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    m_title = new QLabel(root);
    m_title->setObjectName(QStringLiteral("rightTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(FontManager::fontWithSize(18, 2));
    m_title->setStyleSheet(QStringLiteral("color: #212223"));
    m_detail = new QLabel(root);
    m_detail->setObjectName(QStringLiteral("rightDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setFont(FontManager::fontWithSize(13, 0));
    m_detail->setStyleSheet(QStringLiteral("color: #999999"));
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addStretch(2);
    refresh();
    return root;
}

void RightDetailViewController::showDataWithModel(IOSBaseModel *model, AppDataTypeEntity *entity)
{
    m_model = model;
    m_entity = entity;
    refresh();
}

void RightDetailViewController::updateSelectionState(AppDataTypeEntity *)
{
    refresh();
}

void RightDetailViewController::reloadData(bool)
{
    refresh();
}

void RightDetailViewController::parseDataDidFinished()
{
    refresh();
}

QString RightDetailViewController::titleText() const
{
    return m_title ? m_title->text() : QString();
}

QString RightDetailViewController::detailText() const
{
    return m_detail ? m_detail->text() : QString();
}

void RightDetailViewController::refresh()
{
    if (!m_title)
        return;
    auto *d = m_delegate.get();
    const bool parsing = d && d->isParsingData();
    if (!parsing && d && d->hasNoData()) {
        m_title->setText(NSLocalizedString(QStringLiteral("No data found")));
        m_detail->setText(NSLocalizedString(QStringLiteral("The scan found no data of the chosen types.")));
        return;
    }
    if (!m_entity) {
        m_title->setText(QString());
        m_detail->setText(parsing ? NSLocalizedString(QStringLiteral("Scanning data, please wait...")) : QString());
        return;
    }
    const qint64 count = m_model ? m_model->count() : m_entity->count;
    m_title->setText(m_entity->dataName);
    m_detail->setText(NSLocalizedString(count == 1 ? QStringLiteral("%1 item") : QStringLiteral("%1 items"))
                          .arg(count));
}
