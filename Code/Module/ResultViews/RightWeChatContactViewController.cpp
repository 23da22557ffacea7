/*
 * Shows one contact as a picture, a name and a column of title and value rows placed by hand
 * instead of by a QLayout. loadView creates the widgets and hands the root layoutRows as its
 * layout function; viewDidLoad sets the fixed titles. setupWithItem hides the rows, fills those
 * that have a value and records them in m_shownRows, which layoutRows then reads to stack them. A
 * row therefore has to be both shown and in that list to appear in its place.
 */
#include "RightWeChatContactViewController.h"

#include "private/DetailPaneParts.h"
#include "private/DetailTextField.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"

#include "Sifterkit/IOSWeChatContactItem.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QLabel>

using namespace DetailPaneParts;

namespace {
constexpr int kHeadSide = 60;
constexpr int kMargin = 20;
// Titles end 100 points from the pane's leading edge; values start 10 after.
constexpr int kTitleTrailing = 100;
constexpr int kValueGap = 10;
constexpr int kRowGap = 20;
} // namespace

RightWeChatContactViewController::RightWeChatContactViewController(QObject *parent)
    : ViewController(parent)
{ }

QWidget *RightWeChatContactViewController::loadView()
{
    auto *root = new PaneRootView;
    root->setObjectName(QStringLiteral("RightWeChatContactView"));
    m_headImageView = new CircleImageView(root);
    m_headImageView->setObjectName(QStringLiteral("headImageView"));
    m_headImageView->resize(kHeadSide, kHeadSide);
    m_displayNameLab = new DetailTextField(root);
    m_displayNameLab->setObjectName(QStringLiteral("displayNameLab"));
    m_line = new SeparatorLine(root);
    m_line->setObjectName(QStringLiteral("line"));
    auto title = [root](const char *name) {
        return LabelFactory::make(root, name,
            LabelStyle()
                .alignment(Qt::AlignRight | Qt::AlignVCenter)
                .font(GlobalFunction::getFontWithSize(12, 0))
                .styleSheetColor(kTitleColor));
    };
    auto value = [root](const char *name) {
        auto *field = new DetailTextField(root);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    m_idTypeLab = title("idTypeLab");
    m_idLabel = value("idLabel");
    m_aliasTypeLab = title("aliasTypeLab");
    m_aliasNamelable = value("aliasNamelable");
    m_tickleTypeLab = title("tickleTypeLab");
    m_nicknameLable = value("nicknameLable");
    root->setLayoutFunction([this] { layoutRows(); });
    return root;
}

void RightWeChatContactViewController::viewDidLoad()
{
    m_idTypeLab->setText(loc("WeChat ID:"));
    m_aliasTypeLab->setText(loc("Alias:"));
    m_tickleTypeLab->setText(loc("Tickle:"));
}

void RightWeChatContactViewController::layoutRows()
{
    QWidget *root = view();
    // The members are QPointers, so m_line reads as null before loadView has made it and after it
    // is destroyed; a layout call at such a time does nothing.
    if (!root || !m_line)
        return;
    const int w = root->width();
    m_headImageView->setGeometry(kMargin, kMargin, kHeadSide, kHeadSide);
    // Text starts at 20 + 60 + 12 = 92, and the 22-high name sits at y = 20 + 19 = 39, centred on
    // the picture. Widths are clamped to 0 for a pane narrower than the margins.
    const int textLeft = kMargin + kHeadSide + 12;
    m_displayNameLab->setGeometry(
        textLeft, kMargin + (kHeadSide - 22) / 2, qMax(0, w - textLeft - kMargin), 22);
    m_line->setGeometry(kMargin, kMargin + kHeadSide + 12, qMax(0, w - 2 * kMargin), 1);
    // Each shown row 20 points below the one before (the first below the line).
    QWidget *lastView = m_line;
    // QRect::bottom() is top + height - 1, hence the + 1. The line lies at y 92 with height 1, so
    // the first row starts at 93 + 20 = 113 and the next at 153.
    for (const auto &[titleLab, valueLab] : std::as_const(m_shownRows)) {
        const int rowHeight = 20;
        const int titleWidth = qMax(titleLab->sizeHint().width(), 10);
        titleLab->setGeometry(
            kTitleTrailing - titleWidth, lastView->geometry().bottom() + 1 + kRowGap, titleWidth, rowHeight);
        const int valueLeft = kTitleTrailing + kValueGap;
        // The centre of a title at 113 rounds down to 122, and 122 - 10 + 1 gives 113 again, so
        // value and title share a top edge.
        valueLab->setGeometry(valueLeft, titleLab->geometry().center().y() - rowHeight / 2 + 1,
            qMax(0, w - kMargin - valueLeft), rowHeight);
        lastView = titleLab;
    }
}

void RightWeChatContactViewController::setupWithItem(const IOSBaseItemPtr &item)
{
    // Asks for the view first, because the labels used below are created in loadView.
    view();
    const auto contact = item_cast<IOSWeChatContactItem>(item);
    // List and widgets are reset together, so no row of an earlier contact stays visible or takes
    // up space.
    m_shownRows.clear();
    for (QWidget *w : {static_cast<QWidget *>(m_idTypeLab), static_cast<QWidget *>(m_idLabel),
             static_cast<QWidget *>(m_aliasTypeLab), static_cast<QWidget *>(m_aliasNamelable),
             static_cast<QWidget *>(m_tickleTypeLab), static_cast<QWidget *>(m_nicknameLable)})
        w->hide();
    // An item of another type, or none, gets the placeholder picture and no rows.
    if (!contact) {
        m_headImageView->setPlaceholder(QStringLiteral("message_user"));
        layoutRows();
        return;
    }
    const QImage head = contact->headImg();
    if (head.isNull())
        m_headImageView->setPlaceholder(QStringLiteral("message_user"));
    else
        m_headImageView->setImage(head);
    // One colour serves the name and all values, so a deleted contact is marked throughout.
    const QColor color
        = contact->isDeleted() != 0 ? ColorManager::tableViewTextDeleteColor() : QColor(kHeadNameColor);
    setHeadText(m_displayNameLab, KPMCommonFunction::returnNotNullString(contact->displayName()), 14, color);

    // Table order is the order on screen.
    const std::pair<const char *, std::pair<QLabel *, DetailTextField *>> rows[] = {
        {"wx_id", {m_idTypeLab, m_idLabel}},
        {"aliasName", {m_aliasTypeLab, m_aliasNamelable}},
        {"name", {m_tickleTypeLab, m_nicknameLable}},
    };
    for (const auto &[key, pair] : rows) {
        const QString value = KPMCommonFunction::displayStringWithData(item, QString::fromLatin1(key));
        // A skipped row stays hidden and out of m_shownRows: without an alias, the third row moves
        // from 193 up to 153.
        if (value.isEmpty())
            continue;
        pair.first->show();
        pair.second->show();
        setHeadText(pair.second, value, 12, color);
        m_shownRows.append(pair);
    }
    layoutRows();
}
