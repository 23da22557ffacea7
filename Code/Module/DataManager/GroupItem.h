#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

#include <memory>
#include <optional>

// Kind of a group: 0 no kind (photo runs), 1 photos, 2 videos, 3 audios,
// 4 documents, 5 archives, 6 others.
enum GroupItemType : quint64 {
    GroupItemTypeNone = 0,
    GroupItemTypePhoto = 1,
    GroupItemTypeVideo = 2,
    GroupItemTypeAudio = 3,
    GroupItemTypeDocument = 4,
    GroupItemTypeArchive = 5,
    GroupItemTypeOther = 6,
};

// Group titles; each is also the key of its localized title.
inline const QString PhotosFolder = QStringLiteral("AttachmentFolderPhotos");
inline const QString VideosFolder = QStringLiteral("AttachmentFolderVideos");
inline const QString AudiosFolder = QStringLiteral("AttachmentFolderAudios");
inline const QString DocumentsFolder = QStringLiteral("AttachmentFolderDocuments");
inline const QString ArchivesFolder = QStringLiteral("AttachmentFolderArchives");
inline const QString OthersFolder = QStringLiteral("AttachmentFolderOthers");

class GroupItem;
using GroupItemPtr = std::shared_ptr<GroupItem>;
using GroupItemList = QList<GroupItemPtr>;

// One named, typed list of items that a grid or folder view shows as a group,
// with the state the views keep for it. Made and read on the GUI thread or by
// a model while it builds its groups.
class GroupItem
{
public:
    static GroupItemPtr groupItemWithName(const QString &name, const IOSItemList &items);
    // How many items the groups hold together.
    static qint64 itemCount(const QList<std::shared_ptr<GroupItem>> &groups);
    static GroupItemPtr groupItemWithName(const QString &name, quint64 type, const IOSItemList &items);

    bool isCollapsed() const { return m_isCollapsed; }
    void setIsCollapsed(bool collapsed) { m_isCollapsed = collapsed; }
    quint64 type() const { return m_type; }
    void setType(quint64 type) { m_type = type; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const IOSItemList &items() const { return m_items; }
    IOSItemList &items() { return m_items; }
    void setItems(const IOSItemList &items) { m_items = items; }
    // The items that passed the last search, or all items when none is stored.
    IOSItemList filteredItems() const { return m_filteredItems ? *m_filteredItems : m_items; }
    bool hasFilteredItems() const { return m_filteredItems.has_value(); }
    void setFilteredItems(const IOSItemList &items) { m_filteredItems = items; }
    void clearFilteredItems() { m_filteredItems.reset(); }
    std::optional<IOSItemList> selectedItems() const { return m_selectedItems; }
    void setSelectedItems(const std::optional<IOSItemList> &items) { m_selectedItems = items; }
    qint64 lastSelected() const { return m_lastSelected; }
    void setLastSelected(qint64 index) { m_lastSelected = index; }
    // Check state of the group's box: 1 on, 0 off, -1 mixed.
    qint64 state() const { return m_state; }
    void setState(qint64 state) { m_state = state; }

private:
    bool m_isCollapsed = false;
    quint64 m_type = GroupItemTypeNone;
    QString m_name;
    IOSItemList m_items;
    std::optional<IOSItemList> m_filteredItems;
    std::optional<IOSItemList> m_selectedItems;
    qint64 m_lastSelected = 0;
    qint64 m_state = 0;
};
