// The list of backups: its columns, its cells and rows, sorting and selection.
// Backups that would read the same (name, date and model) are told apart by
// their folder, shown on a second line of the name; every row's tool tip
// names its folder, its exact size and whether it is encrypted.

#include "RecoverFromiTunesViewController.h"

#include "Backups/BackupImageCellView.h"
#include "Backups/BackupListTable.h"
#include "Backups/BackupTextCellView.h"
#include "AppShared/GlobalFunction.h"

#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

const char *const kEncrypted = "encrypted";
const char *const kBackupName = "backupName";
const char *const kDate = "date";
const char *const kIosVersion = "iosVersion";
const char *const kStrSize = "strSize";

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
    // Only the size column can be resized: the others are sized to fit.
    BackupListTable::setup(m_tableView,
        {
            {kEncrypted, "", 40, 40, 40, "", false},
            {kBackupName, "Name", 230, 230, 330, "backupName", false},
            {kDate, "Backup Date", dateWidth, dateWidth, 330, "date", false},
            {kIosVersion, "Model", modelWidth, modelWidth, 330 + (230 - dateWidth), "version", false},
            {kStrSize, "File Size", 130, 130, 0, "size", true},
        },
        this);
    m_tableView->setDoubleAction([this](VXTableView *) { clickDoubleAction(); });
    m_tableView->registerViewFactory(QString::fromLatin1(kEncrypted), [] { return new BackupImageCellView; });
    for (const char *identifier : {kBackupName, kDate, kIosVersion, kStrSize})
        m_tableView->registerViewFactory(
            QString::fromLatin1(identifier), [] { return new BackupTextCellView; });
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
    BackupListTable::sort(tableView, m_backupFileManager.get());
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
        BackupListTable::showLock(cell, *entity);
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
    return BackupListTable::rowView(tableView, row, this);
}

void RecoverFromiTunesViewController::tableRowViewSelectedDidChange(VXTableRowView *rowView)
{
    if (BackupListTable::noteSelection(m_tableView, rowView, m_backupFileManager.get()))
        m_deleteButton->setEnabled(m_tableView->selectedRow() >= 0 && !m_refreshing);
}

BackupFileEntityPtr RecoverFromiTunesViewController::selectedEntity() const
{
    if (!m_tableView)
        return nullptr;
    return m_backupFileManager->entityAtIndex(m_tableView->selectedRow());
}
