#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;
class VXButton;

// The bar over an open folder: the Back button and the folder's name, with a
// line under it. Shared by the views of a folder grid's second level.
struct FolderBackBar
{
    QWidget *view = nullptr; // "backView"
    VXButton *button = nullptr; // "backButton"
    QLabel *label = nullptr; // "backLabel", plain text
};

// Makes the bar (40 high) and its line as children of parent, adds both to
// column, and titles the bar with title as it stands.
FolderBackBar addFolderBackBar(QWidget *parent, QVBoxLayout *column, const QString &title);
