// The list of backups: its columns, its cells and rows, sorting and selection.
// Backups that would read the same (name, date and model) are told apart by
// their folder, shown on a second line of the name; every row's tool tip
// names its folder, its exact size and whether it is encrypted.

#include "RecoverFromiTunesViewController.h"

#include "Backups/BackupImageCellView.h"
#include "Backups/BackupTextCellView.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

const char *const kEncrypted = "encrypted";
const char *const kBackupName = "backupName";
const char *const kDate = "date";
const char *const kIosVersion = "iosVersion";
const char *const kStrSize = "strSize";

QVariantMap column(
    const char *identifier, const char *title, int width, int minWidth, int maxWidth, const QString &sortKey)
{
    QVariantMap map;
    map.insert(QStringLiteral("Identifier"), QString::fromLatin1(identifier));
    map.insert(QStringLiteral("Title"), QString::fromUtf8(title));
    map.insert(QStringLiteral("Width"), width);
    map.insert(QStringLiteral("MinWidth"), minWidth);
    if (maxWidth > 0)
        map.insert(QStringLiteral("MaxWidth"), maxWidth);
    map.insert(QStringLiteral("SortKey"), sortKey);
    map.insert(QStringLiteral("HeaderToolTip"), loc(title));
    return map;
}

// The height of a row whose name cell has a second line.
const double kTwoLineRowHeight = 46;

// The Name column's text. A backup whose property lists name no device still
// gets a row the user can recognise: its folder's name.
QString shownName(const BackupFileEntity &entity)
{
    const QString name = entity.backupName();
    return name.isEmpty() ? QFileInfo(entity.path()).fileName() : name;
}

QString shownModel(const BackupFileEntity &entity)
{
    return entity.version().isEmpty() ? QString() : entity.iosVersion();
}

// A folder as the user reads it: the home folder as "~".
QString displayPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(StandardPaths::home());
    if (home.size() > 1 && (clean == home || clean.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + clean.mid(home.size());
    return clean;
}

} // namespace

void RecoverFromiTunesViewController::noteLookAlikes()
{
    m_lookAlikeFolders.clear();
    QHash<QString, QList<BackupFileEntityPtr>> groups;
    for (const BackupFileEntityPtr &entity : m_backupFileManager->entities()) {
        if (entity)
            groups[shownName(*entity) + QLatin1Char('\n') + entity->strDate() + QLatin1Char('\n')
                + shownModel(*entity)]
                .append(entity);
    }
    for (const QList<BackupFileEntityPtr> &group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        // Where they are, from where the paths part: leading folders that
        // every look-alike shares become "…" (unless that is only the root or
        // the home folder), and a folder name they share (copies of one
        // device's backup) is left out, so the row names the place.
        QList<QStringList> parts;
        qsizetype shortest = std::numeric_limits<qsizetype>::max();
        for (const BackupFileEntityPtr &entity : group) {
            parts.append(displayPath(entity->path()).split(QLatin1Char('/')));
            shortest = std::min(shortest, parts.constLast().size());
        }
        const QStringList &first = parts.constFirst();
        const auto sharedAt = [&parts, &first](qsizetype index) {
            return std::all_of(parts.cbegin(), parts.cend(),
                [&](const QStringList &p) { return p.at(index) == first.at(index); });
        };
        qsizetype common = 0;
        while (common + 1 < shortest && sharedAt(common))
            ++common;
        const qsizetype start = common > 1 ? common : 0;
        const bool sameName = std::all_of(parts.cbegin(), parts.cend(),
            [&](const QStringList &p) { return p.constLast() == first.constLast() && p.size() - start > 1; });
        for (qsizetype i = 0; i < group.size(); ++i) {
            QStringList shown = parts.at(i).mid(start);
            if (sameName)
                shown.removeLast();
            QString text = shown.join(QLatin1Char('/'));
            if (text.isEmpty())
                text = QStringLiteral("/");
            m_lookAlikeFolders.insert(group.at(i)->path(), start > 0 ? QStringLiteral("…/") + text : text);
        }
    }
}

QString RecoverFromiTunesViewController::lookAlikeFolder(const BackupFileEntityPtr &entity) const
{
    return entity ? m_lookAlikeFolders.value(entity->path()) : QString();
}

QString RecoverFromiTunesViewController::rowToolTip(const BackupFileEntityPtr &entity) const
{
    QStringList lines {shownName(*entity),
        loc("Folder: %@").replace(QStringLiteral("%@"), QDir::toNativeSeparators(entity->path()))};
    if (entity->loadedSize()) {
        const QString bytes
            = loc("%@ bytes").replace(QStringLiteral("%@"), QLocale().toString(entity->size()));
        lines << loc("Size: %@")
                     .replace(QStringLiteral("%@"),
                         entity->strSize() + QStringLiteral(" (") + bytes + QLatin1Char(')'));
    }
    lines << (entity->isEncrypted() ? loc("Encrypted backup") : loc("Not encrypted"));
    return lines.join(QLatin1Char('\n'));
}

void RecoverFromiTunesViewController::buildTable()
{
    // The date column is as wide as a date (or its title) needs; the room
    // it leaves goes to the model, whose texts are the longest
    // ("iPad Air (4th generation) (iOS 17.4)").
    const QFontMetrics cellMetrics(GlobalFunction::getFontWithSize(13, 0));
    const QFontMetrics headerMetrics(GlobalFunction::getFontWithSize(12, 2));
    const int dateWidth = std::min(230,
        std::max(cellMetrics.horizontalAdvance(QStringLiteral("8888/88/88 88:88:88")),
            headerMetrics.horizontalAdvance(loc("Backup Date")) + 20)
            + 40);
    const int modelWidth = 230 + (230 - dateWidth);
    QVariantList columns {
        column(kEncrypted, "", 40, 40, 40, QString()),
        column(kBackupName, "Name", 230, 230, 330, QStringLiteral("backupName")),
        column(kDate, "Backup Date", dateWidth, dateWidth, 330, QStringLiteral("date")),
        column(
            kIosVersion, "Model", modelWidth, modelWidth, 330 + (230 - dateWidth), QStringLiteral("version")),
        column(kStrSize, "File Size", 130, 130, 0, QStringLiteral("size")),
    };
    QVariantMap settings;
    settings.insert(QStringLiteral("Columns"), columns);
    settings.insert(QStringLiteral("RowHeight"), 30);
    const bool reverse = GlobalFunction::isArabicLanguage();
    m_tableView->setupTableView(settings, reverse);
    for (VXTableColumn *tableColumn : m_tableView->tableColumns())
        tableColumn->setResizable(false);
    if (!m_tableView->tableColumns().isEmpty()) {
        VXTableColumn *sizeColumn
            = reverse ? m_tableView->tableColumns().constFirst() : m_tableView->tableColumns().constLast();
        sizeColumn->setResizable(true);
    }
    m_tableView->setColumnAutoresizingStyle(reverse ? VXTableView::ColumnAutoresizingStyle::FirstColumnOnly
                                                    : VXTableView::ColumnAutoresizingStyle::LastColumnOnly);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setHeaderHeight(34);
    m_tableView->setHeaderFont(GlobalFunction::getFontWithSize(12, 2));
    m_tableView->setHeaderTextColor(ColorManager::tableViewTextColor());
    m_tableView->setCornerRadius(4);
    m_tableView->setBorderWidth(1);
    m_tableView->setBorderColor(ColorManager::tableViewBorderColor());
    m_tableView->setRowHeight(30);
    m_tableView->setHeaderGradientColors(
        {ColorManager::headerGradientStartColor(), ColorManager::headerGradientEndColor()});
    m_tableView->setShowSortArrow(true);
    m_tableView->setSortArrowRightAlign(true);
    m_tableView->setHeaderTitleMiddleAlign(false);
    m_tableView->setAllowsEmptySelection(true);
    m_tableView->drawTableViewHeader();
    m_tableView->setDoubleAction([this](VXTableView *) { clickDoubleAction(); });
    m_tableView->registerViewFactory(QString::fromLatin1(kEncrypted), [] { return new BackupImageCellView; });
    for (const char *identifier : {kBackupName, kDate, kIosVersion, kStrSize})
        m_tableView->registerViewFactory(
            QString::fromLatin1(identifier), [] { return new BackupTextCellView; });
    m_tableView->registerViewFactory(QStringLiteral("VXTableRowView"), [] { return new VXTableRowView; });
}

qint64 RecoverFromiTunesViewController::numberOfRowsInTableView(VXTableView *)
{
    // Asked once by every full reload, before the row heights: the moment the
    // list may have changed.
    noteLookAlikes();
    return m_backupFileManager->count();
}

double RecoverFromiTunesViewController::tableViewHeightOfRow(VXTableView *, qint64 row)
{
    return lookAlikeFolder(m_backupFileManager->entityAtIndex(row)).isEmpty() ? -1 : kTwoLineRowHeight;
}

void RecoverFromiTunesViewController::tableViewSortDescriptorsDidChange(
    VXTableView *tableView, const QList<VXSortDescriptor> &)
{
    const BackupFileEntityPtr selected = selectedEntity();
    m_backupFileManager->sortUsingDescriptors(tableView->sortDescriptors());
    tableView->reloadData();
    const qint64 row = m_backupFileManager->indexOfEntity(selected);
    if (row >= 0)
        tableView->selectRowIndexes({row}, false);
}

QWidget *RecoverFromiTunesViewController::tableViewViewForTableColumnRow(
    VXTableView *tableView, VXTableColumn *tableColumn, qint64 row)
{
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    if (!entity)
        return nullptr;
    const QString identifier = tableColumn->identifier();
    QWidget *view = tableView->makeViewWithIdentifier(identifier);
    if (!view)
        return nullptr;
    if (auto *cell = qobject_cast<VXTableCellView *>(view))
        cell->setIdentifier(identifier);

    // Sizes are measured when a row shows; a finished measurement reloads the
    // size cell of the record's row, wherever it is by then.
    QPointer<RecoverFromiTunesViewController> self = this;
    m_backupFileManager->loadBackupSize(entity, [self, entity](bool measured) {
        if (!measured)
            return;
        Dispatch::toMain(nullptr, [self, entity] {
            if (!self || !self->isViewLoaded())
                return;
            const qint64 index = self->m_backupFileManager->indexOfEntity(entity);
            if (index < 0)
                return;
            const int sizeColumn = self->m_tableView->columnWithIdentifier(QString::fromLatin1(kStrSize));
            self->m_tableView->reloadDataForRowIndexes({index}, {sizeColumn});
            // The other cells keep their content; their tool tips gain the size.
            const QString tip = self->rowToolTip(entity);
            for (int column = 0; column < self->m_tableView->numberOfColumns(); ++column) {
                if (QWidget *cell = self->m_tableView->viewAtColumn(column, index))
                    cell->setToolTip(tip);
            }
        });
    });

    view->setToolTip(rowToolTip(entity));
    if (identifier == QLatin1String(kEncrypted)) {
        auto *cell = static_cast<VXTableCellView *>(view);
        const QString image = !entity->isEncrypted() ? QString()
            : entity->isSelected()                   ? QStringLiteral("lock_hp")
                                                     : QStringLiteral("lock_n");
        cell->imageView()->setPixmap(image.isEmpty()
                ? QPixmap()
                : ImageStore::pixmap(image, QSize(16, 16), cell->devicePixelRatioF()));
        cell->setAccessibleName(entity->isEncrypted() ? loc("Encrypted backup") : QString());
        return cell;
    }
    auto *cell = qobject_cast<BackupTextCellView *>(view);
    if (!cell)
        return view;
    QString text;
    QString detail;
    if (identifier == QLatin1String(kBackupName)) {
        text = shownName(*entity);
        detail = lookAlikeFolder(entity);
    } else if (identifier == QLatin1String(kDate)) {
        text = entity->strDate();
    } else if (identifier == QLatin1String(kIosVersion)) {
        text = shownModel(*entity);
    } else if (identifier == QLatin1String(kStrSize)) {
        text = entity->strSize();
    }
    cell->setCellText(text);
    cell->setCellDetailText(detail);
    cell->setCellWithEntity(entity);
    return cell;
}

VXTableRowView *RecoverFromiTunesViewController::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    auto *rowView
        = qobject_cast<VXTableRowView *>(tableView->makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
    if (!rowView)
        return nullptr;
    rowView->setIdentifier(QStringLiteral("VXTableRowView"));
    rowView->setSelectedColor(ColorManager::themeColor());
    rowView->setHighlightColor(ColorManager::tableViewHighlightColor());
    rowView->setDelegate(this);
    rowView->setRow(row);
    rowView->setAlternateRowColor(row % 2 == 0 ? ColorManager::tableViewAlternateEvenColor()
                                               : ColorManager::tableViewAlternateOddColor());
    return rowView;
}

void RecoverFromiTunesViewController::tableRowViewSelectedDidChange(VXTableRowView *rowView)
{
    if (!rowView || rowView->row() < 0)
        return;
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(rowView->row());
    if (!entity || entity->isSelected() == rowView->isSelected())
        return;
    entity->setSelected(rowView->isSelected());
    m_deleteButton->setEnabled(m_tableView->selectedRow() >= 0 && !m_refreshing);
    const qint64 row = rowView->row();
    // Reloaded after the selection change has been handled.
    QTimer::singleShot(0, this, [this, row] {
        if (isViewLoaded())
            m_tableView->reloadDataForRowIndexes({row});
    });
}

BackupFileEntityPtr RecoverFromiTunesViewController::selectedEntity() const
{
    if (!m_tableView)
        return nullptr;
    return m_backupFileManager->entityAtIndex(m_tableView->selectedRow());
}
