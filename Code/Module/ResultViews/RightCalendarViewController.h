#pragma once

#include "PreViewWindowController.h"
#include "QKImageBrowser.h"
#include "QKImageBrowserDataSource.h"
#include "private/DetailPaneParts.h"
#include "private/DetailTextField.h"
#include "private/ImageBrowserSession.h"

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"
#include "AppKit/ViewController.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>

class DetailTextField;
class IOSCalendarItem;
class IOSReminderItem;
class PanePictures;
class QDialog;
class QKImageBrowser;
class QLabel;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;
class SeparatorLine;

// The calendar event or reminder of the item list's detail pane: a column of
// titles and values separated by lines, in a scroll view; a reminder's
// pictures below its fields, where a double-click opens the image browser or
// asks to export the file first. Made anew for each selected item and filled
// once by setupWithItem.
class RightCalendarViewController : public ViewController,
                                    public QKImageBrowserDataSource,
                                    public QKImageBrowserDelegate
{
    Q_OBJECT
public:
    explicit RightCalendarViewController(QObject *parent = nullptr);
    ~RightCalendarViewController() override;

    // type: IOSDataTypeCalendar shows the event view, IOSDataTypeReminder the
    // reminder view; any other type shows nothing.
    void setupWithItem(const IOSBaseItemPtr &item, IOSDataType type);

    void setupDefault();
    void hideWaif(bool hide);
    static QString getStrReminderPriority(const IOSReminderItem &item);
    void showImageWiathArray(const IOSItemList &attachments);
    void setDisplayView(QWidget *view);
    // A double-click on the picture of the attachment at that position of
    // the reminder's attachment area.
    void textViewDoubleClickedOnCell(const IOSBaseItemPtr &attachment);

    // QKImageBrowserDataSource (imageBrowserImageForIndex off the GUI thread).
    quint64 numberOfImagesInBrowser(QKImageBrowser *browser) override;
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override;
    // QKImageBrowserDelegate.
    void closeButtonClick() override;
    void exportImageAction() override;

    bool isDeleted() const { return m_isDeleted; }
    QWidget *calendarView() const { return m_calendarView; }
    QWidget *reminderView() const { return m_reminderView; }
    QScrollArea *mainScrollView() const { return m_mainScrollView; }
    QWidget *mainDisplayView() const { return m_mainDisplayView; }
    QTextEdit *reminderTextView() const { return m_reminderTextView; }
    const IOSItemList &imageContents() const { return m_imageContents; }
    // The attachments of the reminder's attachment area, in order, with the
    // size each picture is shown at.
    const IOSItemList &shownAttachments() const { return m_shownAttachments; }
    QList<QSize> shownPictureSizes() const;
    PanePictures *pictures() const { return m_pictures; }
    QKImageBrowser *imageBrowser() const { return m_browserSession.browser(); }
    // The window of the open (or last) image browser.
    QDialog *previewWindow() const { return m_browserSession.dialog(); }

    // Event rows.
    QLabel *calendarTitleLabel = nullptr;
    DetailTextField *calendarTitleContentsLabel = nullptr;
    QLabel *calendarStartingTimeLabel = nullptr;
    DetailTextField *calendarStartingTimeContentsLabel = nullptr;
    QLabel *calendarEndTimeLabel = nullptr;
    DetailTextField *calendarEndContentsLabel = nullptr;
    QLabel *calendarPositionLabel = nullptr;
    DetailTextField *calendarPositionContentsLabel = nullptr;
    QLabel *calendarUrlLabel = nullptr;
    DetailTextField *calendarUrlContentsLabel = nullptr;
    QLabel *calendarLabel = nullptr;
    DetailTextField *calendarContentsLabel = nullptr;
    QLabel *calendarInviteLabel = nullptr;
    DetailTextField *calendarInviteContentLabel = nullptr;
    QLabel *calendarAttmentsLabel = nullptr;
    DetailTextField *calendarAttmentsContentsLabel = nullptr;
    QLabel *calendarRemarksLabel = nullptr;
    DetailTextField *calendarRemarksContentsLabel = nullptr;
    QList<SeparatorLine *> calendarLines; // calendarLineBox1 to 7
    // Reminder rows.
    QLabel *reminderTitleLabel = nullptr;
    DetailTextField *reminderTitleContentsLabel = nullptr;
    QLabel *reminderListLabel = nullptr;
    DetailTextField *reminderListContentsLabel = nullptr;
    QLabel *reminderStatusLabel = nullptr;
    DetailTextField *reminderStatusContentsLabel = nullptr;
    QLabel *reminderReminderTimeLabel = nullptr;
    DetailTextField *reminderReminderTimeContentsLabel = nullptr;
    QLabel *reminderWaifLabel = nullptr;
    DetailTextField *reminderWaifContentLabel = nullptr;
    QLabel *reminderPriorityLabel = nullptr;
    DetailTextField *reminderPriorityContentsLabel = nullptr;
    QLabel *reminderLocationLabel = nullptr;
    DetailTextField *reminderLocationContentsLabel = nullptr;
    QLabel *reminderURLLabel = nullptr;
    DetailTextField *reminderURLContentLabel = nullptr;
    QLabel *reminderRemarksLabel = nullptr;
    DetailTextField *reminderRemarksContentsLabel = nullptr;
    QList<SeparatorLine *> reminderLines; // reminderLineBox1 to 4

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void buildCalendarView();
    void buildReminderView();
    void fillCalendar(const IOSCalendarItem &item);
    void fillReminder(const IOSReminderItem &item);
    void setRowHidden(QLabel *title, DetailTextField *value, bool hidden);
    void setValue(DetailTextField *field, const QString &text, bool highlight);
    static QSizeF shownPictureSize(const QImage &picture);
    void fitReminderTextView();
    void pictureArrived(int index, const QImage &picture);

    QPointer<QScrollArea> m_mainScrollView;
    QPointer<QWidget> m_mainDisplayView;
    QPointer<QWidget> m_calendarView;
    QPointer<QWidget> m_reminderView;
    QVBoxLayout *m_reminderLayout = nullptr;
    QPointer<QTextEdit> m_reminderTextView;
    IOSItemList m_imageContents;
    IOSItemList m_shownAttachments;
    QList<QSizeF> m_shownPictureSizes;
    // Reads the attachments' pictures off the GUI thread.
    PanePictures *m_pictures = nullptr;
    // After the list the browser reads (it goes first, waiting for a load).
    // The browser of the reminder's pictures, with its window and its own
    // copy of the pictures it shows.
    ImageBrowserSession m_browserSession;
    QColor m_titleColor;
    QColor m_contentsColor;
    QFont m_textFont;
    bool m_isDeleted = false;
};
