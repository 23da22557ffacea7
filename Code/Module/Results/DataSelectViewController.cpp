/*
 * Builds the screen from one static table and folds the states of its tiles into a single category
 * value. loadView() makes the heading labels and four empty boxes, then viewDidLoad() puts one
 * panel per table row into them, so the boxes must exist first. The panels report back through the
 * delegate call updateBackupCategory(), which reads all their tiles again instead of tracking
 * single changes. The setters in the header only store values; the labels change when
 * updateDeviceName() or setupTitleName() runs.
 */
#include "DataSelectViewController.h"

#include "AppShared/GlobalFunction.h"

#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// One check box of a panel. The category may hold several bits, as for "Other Apps", so one tile
// can switch a whole group of data types.
struct Tile
{
    const char *title;
    BackupCategory category;
    bool on;
};

// One row of the table. The panel title is translated in viewDidLoad(), while the tile titles are
// handed on as untranslated keys.
struct Panel
{
    const char *title;
    QList<Tile> tiles;
};

// The four panels and their tiles, in order, with the states they start in.
const QList<Panel> &panelTable()
{
    // Built on the first call and shared afterwards. Row p goes into m_boxes[p] and
    // m_dataViewCtl[p], which have four entries each, so a fifth row needs larger arrays and
    // another box in loadView().
    static const QList<Panel> panels = {
        {"Photos & Videos",
            {{"Photos", BackupCategoryPhoto, true}, {"AttachmentFolderVideos", BackupCategoryVideo, true}}},
        {"Messages & Recents",
            {{"Messages", BackupCategoryMessage, true}, {"Contacts", BackupCategoryContact, true},
                {"Voicemail", BackupCategoryVoiceMail, true},
                {"Call History", BackupCategoryCallHistory, false},
                {"FaceTime", BackupCategoryFaceTime, false}}},
        {"Notes & Others",
            {{"Notes", BackupCategoryNote, true}, {"Reminders", BackupCategoryReminder, true},
                {"Calendar", BackupCategoryCalendar, true}, {"Voice Memos", BackupCategoryVoiceMemo, true},
                {"Safari Bookmarks", BackupCategorySafariBookmark, true},
                {"Safari History", BackupCategorySafariHistory, false}}},
        {"Third-Party Apps",
            {{"WhatsApp", BackupCategoryWhatsApp, true}, {"LINE", BackupCategoryLine, true},
                {"WeChat", BackupCategoryWeChat, true}, {"Viber", BackupCategoryViber, true},
                {"Kik", BackupCategoryKik, true},
                // Photos, videos, audio and documents of other apps together.
                {"Other Apps",
                    BackupCategoryAppPhoto | BackupCategoryAppVideo | BackupCategoryAppAudio
                        | BackupCategoryAppDocument,
                    true}}},
    };
    return panels;
}

QFrame *roundedBox(QWidget *parent, const QString &name)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    // The rule is tied to the object name because a style sheet also reaches child widgets: a
    // plain QFrame selector would paint the nested boxes and the labels too, since QLabel is a
    // QFrame.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border-radius: 3px; }").arg(name));
    return box;
}

} // namespace

DataSelectViewController::DataSelectViewController(QObject *parent)
    : ViewController(parent)
{ }

QWidget *DataSelectViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DataSelectView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(6);
    m_titleLabel = new QLabel(root);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setStyleSheet(QStringLiteral("color: #333333"));
    m_subLabel = new QLabel(root);
    m_subLabel->setObjectName(QStringLiteral("subLabel"));
    m_subLabel->setTextFormat(Qt::PlainText);
    m_subLabel->setStyleSheet(QStringLiteral("color: #666666"));
    m_subLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_subLabel);
    layout->addSpacing(14);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    m_preBox = roundedBox(root, QStringLiteral("preBox"));
    m_preBox2 = roundedBox(root, QStringLiteral("preBox2"));
    for (int i = 0; i < 4; ++i) {
        // Boxes 0 and 1 go to the left column, 2 and 3 to the right. Their object names count from
        // 1, as box() does, so index 2 is "box3".
        QFrame *host = i < 2 ? m_preBox.data() : m_preBox2.data();
        auto *box = new QFrame(host);
        box->setObjectName(QStringLiteral("box%1").arg(i + 1));
        // Room for the panel's rows of tiles: one row in the first panel, three in the others.
        box->setMinimumHeight(i == 0 ? 100 : 170);
        // Left empty here; viewDidLoad() adds the panel's view through box->layout(), which would
        // be null without this.
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        m_boxes[i] = box;
    }
    // Both columns get the stretch factor 1 and so share the width evenly. The casts below rely on
    // the layout made here being a QVBoxLayout, as QLayout itself has no addStretch().
    for (QFrame *host : {m_preBox.data(), m_preBox2.data()}) {
        auto *v = new QVBoxLayout(host);
        v->setContentsMargins(4, 8, 4, 8);
        v->setSpacing(8);
        columns->addWidget(host, 1);
    }
    static_cast<QVBoxLayout *>(m_preBox->layout())->addWidget(m_boxes[0]);
    static_cast<QVBoxLayout *>(m_preBox->layout())->addWidget(m_boxes[1]);
    static_cast<QVBoxLayout *>(m_preBox->layout())->addStretch(1);
    static_cast<QVBoxLayout *>(m_preBox2->layout())->addWidget(m_boxes[2]);
    static_cast<QVBoxLayout *>(m_preBox2->layout())->addWidget(m_boxes[3]);
    static_cast<QVBoxLayout *>(m_preBox2->layout())->addStretch(1);
    layout->addLayout(columns, 1);
    return root;
}

void DataSelectViewController::viewDidLoad()
{
    QWidget *root = view();
    // A plain child widget does not paint its palette's window colour unless auto fill is on.
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#F9F9F9")));
    root->setPalette(palette);

    setupTitleName(deviceText());
    const QList<Panel> &table = panelTable();
    for (qsizetype p = 0; p < table.size(); ++p) {
        auto *panel = new KPMBaseDataSelectViewController(this);
        panel->view()->setObjectName(QStringLiteral("dataViewCtl%1").arg(p + 1));
        // Stored before setShowViewCount() because the first report of the panel leads to
        // updateBackupCategory(), which finds panels only through this array. The delegate has to
        // be set by then for the same reason. While the loop runs the value is provisional: with
        // just the first panel, whose two tiles are on, it is BackupCategoryAll, and the second
        // panel, with "Call History" off, turns it into an OR of bits.
        m_dataViewCtl[p] = panel;
        m_boxes[p]->layout()->addWidget(panel->view());
        panel->setDelegate(this);
        // Three parallel lists: the same index means the same tile in each.
        QList<bool> states;
        QStringList titles;
        QList<BackupCategory> categories;
        for (const Tile &tile : table.at(p).tiles) {
            states << tile.on;
            titles << QString::fromUtf8(tile.title);
            categories << tile.category;
        }
        // The panel looks the titles up itself and reports its first result.
        panel->setShowViewCount(quint64(titles.size()), states, loc(table.at(p).title), titles, categories);
    }
}

// Leaves out null entries, so the list is empty before viewDidLoad() has run; the order is that of
// the table.
QList<KPMBaseDataSelectViewController *> DataSelectViewController::panels() const
{
    QList<KPMBaseDataSelectViewController *> out;
    for (const auto &panel : m_dataViewCtl) {
        if (panel)
            out << panel.data();
    }
    return out;
}

// Counts from 1: box(3) is m_boxes[2]. Other numbers give null, as does a valid one before
// loadView().
QFrame *DataSelectViewController::box(int number) const
{
    return number >= 1 && number <= 4 ? m_boxes[number - 1].data() : nullptr;
}

// Only state 1 counts as chosen; a tile in another state adds no bits and rules out the "all"
// result. With the starting states "Call History", "FaceTime" and "Safari History" are off, so the
// result is the OR of the remaining tiles.
void DataSelectViewController::updateBackupCategory()
{
    BackupCategory category = 0;
    bool all = true;
    for (KPMBaseDataSelectViewController *panel : panels()) {
        for (KPMImageCheckBox *tile : panel->showButtonViewArray()) {
            if (tile->state() == 1)
                category |= tile->backupCategory();
            else
                all = false;
        }
    }
    // Every tile on means every category, not the tiles' bits.
    m_backupCategory = all ? BackupCategoryAll : category;
}

QString DataSelectViewController::deviceText() const
{
    const QString name = m_device ? m_device->deviceName() : QString();
    const QString model = m_device ? m_device->deviceModel() : QString();
    // Both values are filled in by one arg() call, so a device name that itself contains "%2" is
    // not replaced again.
    return QStringLiteral("%1 (%2)").arg(name, model);
}

// A head title name, when set, takes the place of the device text in the lower label, not of the
// heading above it. Call this after changing the device, the head title name or the iCloud flag.
void DataSelectViewController::updateDeviceName()
{
    setupTitleName(m_headTitleName.isEmpty() ? deviceText() : m_headTitleName);
}

void DataSelectViewController::setupTitleName(const QString &deviceText)
{
    // Asks for the view first, as the labels used below are created in loadView().
    view();
    QString heading;
    if (m_isiCloud) {
        heading = NSLocalizedString(QStringLiteral("Choose the type of files you would like to download."));
    } else {
        heading = NSLocalizedString(QStringLiteral("Please select the data type you would like to recover."));
        // Drops the last character of the translated text, the full stop in the English key; the
        // iCloud heading stays whole.
        heading.chop(1);
    }
    m_titleLabel->setText(heading);
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(16, 0));
    m_subLabel->setText(NSLocalizedString(QStringLiteral("Device connected:")) + deviceText);
}

void DataSelectViewController::setupAllButtonEnable(bool enable)
{
    // The two extra panels are added only when set and not yet listed, so a panel that is also one
    // of the four is called once.
    QList<KPMBaseDataSelectViewController *> targets = panels();
    for (const auto &extra : {m_systemAppDataViewCtl, m_thirdPartyAppDataViewCtl}) {
        if (extra && !targets.contains(extra.data()))
            targets << extra.data();
    }
    for (KPMBaseDataSelectViewController *panel : targets)
        panel->setAllButtonEnable(enable);
}

// Does not write m_backupCategory itself; that value comes from updateBackupCategory(), which
// reads the four panels and not the two extra ones.
void DataSelectViewController::setupCheckAll(bool checkAll)
{
    QList<KPMBaseDataSelectViewController *> targets = panels();
    for (const auto &extra : {m_systemAppDataViewCtl, m_thirdPartyAppDataViewCtl}) {
        if (extra && !targets.contains(extra.data()))
            targets << extra.data();
    }
    for (KPMBaseDataSelectViewController *panel : targets)
        panel->setCheckAll(checkAll);
}
