#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class KPMCheckBox;
class QLabel;

// One tile of the iCloud data-type picker: icon, title, check box, an
// optional NEW badge and a spinner while its count is read. A click on the
// tile toggles it; a click on the check box (or Space on it) sets it from the
// box; either runs the action block.
class iCloudSelectView : public QWidget
{
    Q_OBJECT
public:
    explicit iCloudSelectView(QWidget *parent = nullptr);

    qint32 backupCategory() const { return m_backupCategory; }
    void setBackupCategory(qint32 category) { m_backupCategory = category; }
    QString stringValue() const;
    void setStringValue(const QString &title);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool newHidden() const { return m_newHidden; }
    void setNewHidden(bool hidden);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    void setupState(int state, const QString &imageName, const QString &title);
    void setActionBlock(std::function<void()> block) { m_actionBlock = std::move(block); }
    void checkBtnAction();

    KPMCheckBox *checkBtn() const { return m_checkBtn; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *loadingImageView() const { return m_loadingImageView; }
    QLabel *newLabel() const { return m_newLabel; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qint32 m_backupCategory = 0;
    bool m_selected = false;
    bool m_newHidden = true;
    bool m_loading = false;
    bool m_pressed = false;
    std::function<void()> m_actionBlock;
    KPMCheckBox *m_checkBtn = nullptr;
    QLabel *m_imageView = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_newLabel = nullptr;
    QLabel *m_loadingImageView = nullptr;
};
