#pragma once

#include "QKLibrary/VXTableCellView.h"

// The lock column of the backup table: shows the lock image of an encrypted
// backup, centred.
class BackupImageCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit BackupImageCellView(QWidget *parent = nullptr);

protected:
    void layoutSubviews() override;
};
