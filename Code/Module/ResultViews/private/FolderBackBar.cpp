/*
 * Builds the bar over an open folder in one call: a row with the Back button and the title, then
 * the line below it. The caller gets pointers to the bar's widgets, which their Qt parents own.
 */
#include "FolderBackBar.h"

#include "Controls/VXButton.h"

#include "AppKit/ImageStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FolderBackBar addFolderBackBar(QWidget *parent, QVBoxLayout *column, const QString &title)
{
    FolderBackBar bar;
    bar.view = new QWidget(parent);
    bar.view->setObjectName(QStringLiteral("backView"));
    bar.view->setFixedHeight(40);
    auto *row = new QHBoxLayout(bar.view);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    bar.button = new VXButton(bar.view);
    bar.button->setObjectName(QStringLiteral("backButton"));
    bar.button->setFixedSize(24, 24);
    // One picture serves both the second and the third state argument, so it is fetched once.
    const QPixmap hover = ImageStore::pixmap(QStringLiteral("back_hp"));
    bar.button->setButtonStateImageWithNormal(ImageStore::pixmap(QStringLiteral("back_n")), hover, hover,
        ImageStore::pixmap(QStringLiteral("back_d")));
    bar.label = new QLabel(bar.view);
    bar.label->setObjectName(QStringLiteral("backLabel"));
    bar.label->setTextFormat(Qt::PlainText);
    bar.label->setStyleSheet(QStringLiteral("color: #333333; font-size: 14px; font-weight: 600;"));
    bar.label->setText(title);
    row->addWidget(bar.button);
    row->addWidget(bar.label, 1);
    column->addWidget(bar.view);
    // Its parent is parent, not bar.view, and the returned struct has no pointer to it, so hiding
    // bar.view leaves the line in the column.
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #e4e8eb; border: none;"));
    column->addWidget(line);
    return bar;
}
