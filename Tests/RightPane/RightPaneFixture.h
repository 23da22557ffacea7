/*
 * Free functions build contacts, calls, notes and visits whose fields follow from a few arguments,
 * so a test can work out how rows will sort and read. PaneWindow ties a Host to a
 * RightDetailViewController: the pane asks the Host about a running scan or missing data and
 * reports check states to it, while a test sets the flags and reads the states.
 */
#pragma once

// Records and a host for driving the right pane outside the results screen.

#include "ChatFixture.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/RightDataViewDelegate.h"
#include "Results/RightDetailViewController.h"

#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSSafariHistoryItem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

namespace RightPaneFixture {

inline std::shared_ptr<IOSContactItem> contact(const QString &name, bool deleted = false)
{
    auto c = std::make_shared<IOSContactItem>();
    c->setDisplayName(name);
    c->setFirst(name);
    c->setIsDeleted(deleted ? 1 : 0);
    return c;
}

inline std::shared_ptr<IOSCallHistoryItem> call(const QString &name, const QString &phone, int minute,
    double duration, bool deleted = false, const QString &belong = QString())
{
    auto c = std::make_shared<IOSCallHistoryItem>();
    c->setName(name);
    c->setPhone(phone);
    // QTime wraps at midnight and the day stays 1 May: minute 5 gives 09:05, minute 900 gives
    // 00:00.
    const QDateTime date(QDate(2024, 5, 1), QTime(9, 0).addSecs(minute * 60));
    c->setDate(date);
    c->setStrDate(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Type and place follow from the minute: 3 gives Incoming and Bergen, 4 gives Outgoing and
    // Oslo.
    c->setStrType(minute % 2 ? QStringLiteral("Incoming") : QStringLiteral("Outgoing"));
    c->setLocation(minute % 3 ? QStringLiteral("Oslo") : QStringLiteral("Bergen"));
    c->setDuration(duration);
    // Fractions are dropped and only seconds are padded: 90.5 reads "1:30", 61 reads "1:01".
    c->setStrDuration(
        QStringLiteral("%1:%2").arg(int(duration) / 60).arg(int(duration) % 60, 2, 10, QLatin1Char('0')));
    c->setBelong(belong);
    c->setIsDeleted(deleted ? 1 : 0);
    return c;
}

inline std::shared_ptr<IOSNoteItem> note(
    const QString &title, const QList<IOSNoteContent> &contents, bool deleted = false)
{
    auto n = std::make_shared<IOSNoteItem>();
    n->setTitle(title);
    n->setStrDate(QStringLiteral("2024-02-03 10:00:00"));
    n->setDate(QDateTime(QDate(2024, 2, 3), QTime(10, 0)));
    n->setContents(contents);
    n->setIsDeleted(deleted ? 1 : 0);
    return n;
}

inline std::shared_ptr<IOSSafariHistoryItem> visit(const QString &title, const QString &url, int day)
{
    auto v = std::make_shared<IOSSafariHistoryItem>();
    v->setTitle(title);
    v->setUrl(url);
    // The day must exist in April; 31 would give an invalid date and an empty date text.
    const QDateTime date(QDate(2024, 4, day), QTime(12, 30));
    v->setDate(date);
    v->setStrDate(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    v->setVisitCount(day);
    return v;
}

// The results screen as the pane sees it.
class Host : public QObject, public RightDataViewDelegate
{
    Q_OBJECT
public:
    void rightDetailViewSelectionDidChanged(qint64 state) override { states.append(state); }
    bool isParsingData() override { return parsing; }
    bool hasNoData() override { return noData; }

    // Reports in order of arrival: 1 all checked, 0 none, -1 some.
    QList<qint64> states;
    bool parsing = false;
    bool noData = false;
};

// The pane alone in a shown 1000 x 640 window, its scan ended.
struct PaneWindow
{
    PaneWindow()
    {
        pane.setDelegate(&host);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane.view());
        window.resize(1000, 640);
        window.show();
        pane.parseDataDidFinished();
    }
    // Members are destroyed in reverse order, so the host outlives the pane that points to it.
    Host host;
    QWidget window;
    RightDetailViewController pane;
};

} // namespace RightPaneFixture
