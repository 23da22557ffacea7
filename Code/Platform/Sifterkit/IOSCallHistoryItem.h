#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSCallHistoryItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSCallHistoryItem(X)                                                                     \
    X(FIELD, qint64, callId, setCallId, )                                                                    \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, QString, phone, setPhone, )                                                                     \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(SHOWN_TEXT, QString, strDate, setStrDate, )                                                            \
    X(FIELD, int, type, setType, )                                                                           \
    X(SHOWN_TEXT, QString, strType, setStrType, )                                                            \
    X(RARE, QString, location, setLocation, )                                                                \
    /* seconds */                                                                                            \
    X(FIELD, double, duration, setDuration, )                                                                \
    X(SHOWN_TEXT, QString, strDuration, setStrDuration, )                                                    \
    /* SIM card */                                                                                           \
    X(RARE, QString, belong, setBelong, )                                                                    \
    X(FIELD, bool, isFaceTime, setIsFaceTime, )                                                              \
    /* FaceTime video */                                                                                     \
    X(FIELD, bool, isVideo, setIsVideo, )

// strDate, strType and strDuration: made from date, type and duration when
// read (showTextsOnRead, what the reader uses), or a text set (kept with the
// rare fields); declared by hand below.
#define IOS_ITEM_ENTRY_SHOWN_TEXT(Type, name, setter, appender)                                              \
public:                                                                                                      \
    Type name() const;                                                                                       \
    void setter(const Type &value);
#define IOS_ITEM_RARE_MEMBER_SHOWN_TEXT(Type, name) Type name {};

// A phone or FaceTime call. `strType` is a key of the string table ("Incoming",
// "Outgoing", "Missed", "Cancelled"); `type` 1 incoming, 2 outgoing, 3 missed,
// 4 cancelled. A scan makes one per call, so the three texts shown are made
// from the values when read rather than kept per call.
class IOSCallHistoryItem : public IOSBaseItem
{
public:
    IOSCallHistoryItem() = default;
    const char *className() const override { return "IOSCallHistoryItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSCallHistoryItem)
    IOS_ITEM_DECLARE_RARE(IOS_FIELDS_IOSCallHistoryItem)

public:
    // The shown date (local "yyyy-MM-dd HH:mm:ss"), duration ("mm:ss", with
    // hours when there are any) and type key are made from date, duration
    // and type when read, until a text of one of them is set.
    void showTextsOnRead();
    // The key of the string table for a call type ("Incoming" for 1, ...).
    static QString typeKey(int type);

private:
    enum ShownText : quint8 { ShownDate = 1, ShownType = 2, ShownDuration = 4 };
    QString shownText(ShownText which, QString RareFields::*field) const;
    void setShownText(ShownText which, QString RareFields::*field, const QString &value);
    quint8 m_shownTexts = 0;
};

using IOSCallHistoryItemPtr = std::shared_ptr<IOSCallHistoryItem>;
