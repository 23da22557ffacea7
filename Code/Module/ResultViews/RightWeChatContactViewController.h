#pragma once

#include "private/DetailPaneParts.h"
#include "private/DetailTextField.h"

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"
#include "AppKit/ViewController.h"

#include <QLabel>
#include <QPointer>

class CircleImageView;
class DetailTextField;
class QLabel;
class SeparatorLine;

// The chat-app contact card of the item list's detail pane: the contact's
// round picture and name, a line, and up to three rows (WeChat ID, alias,
// tickle text); a row without a value is left out and the rows below move
// up. Made anew for each selected contact and filled once.
class RightWeChatContactViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightWeChatContactViewController(QObject *parent = nullptr);
    void setupWithItem(const IOSBaseItemPtr &item);

    CircleImageView *headImageView() const { return m_headImageView; }
    DetailTextField *displayNameLab() const { return m_displayNameLab; }
    SeparatorLine *line() const { return m_line; }
    QLabel *idTypeLab() const { return m_idTypeLab; }
    DetailTextField *idLabel() const { return m_idLabel; }
    QLabel *aliasTypeLab() const { return m_aliasTypeLab; }
    DetailTextField *aliasNamelable() const { return m_aliasNamelable; }
    QLabel *tickleTypeLab() const { return m_tickleTypeLab; }
    DetailTextField *nicknameLable() const { return m_nicknameLable; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void layoutRows();

    QPointer<CircleImageView> m_headImageView;
    QPointer<DetailTextField> m_displayNameLab;
    QPointer<SeparatorLine> m_line;
    QPointer<QLabel> m_idTypeLab;
    QPointer<DetailTextField> m_idLabel;
    QPointer<QLabel> m_aliasTypeLab;
    QPointer<DetailTextField> m_aliasNamelable;
    QPointer<QLabel> m_tickleTypeLab;
    QPointer<DetailTextField> m_nicknameLable;
    // The rows shown, in order (title and value), placed under the line.
    QList<std::pair<QLabel *, DetailTextField *>> m_shownRows;
};
