#pragma once

#include "../HtmlBase.h"
#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The call table page, one row per record (name, phone, date, type, location,
// duration), written for the call history, FaceTime and Viber call models;
// a Layout names the page and holds the attributes in which those pages differ.
class CallPageWriter : public PageWriter
{
public:
    // How one call table page differs between the call types.
    struct Layout
    {
        QString title; // localized; names the folders (and the page unless pageFileName is set)
        QString pageFileName; // empty: "<title>.html"
        QString titleElement; // text of the title element
        QString table; // table attribute
        QString headerCell; // header cell attribute
        HtmlBase::RowPalette palette = HtmlBase::RowPalette::Call; // colours of the rows
        QString rowCell; // row cell attribute
        bool writeLocation = true; // no: the location column stays empty
        QString failureLog; // logged when the page cannot be written
    };
    // The call history page "<Call History>/HTML/<Call History>.html", or with
    // faceTime the same page named after "FaceTime" (titled "Call History").
    static Layout callHistoryLayout(bool faceTime);
    // The Viber call page "<Viber Calls>/HTML/ViberCall.html"; the location
    // column stays empty.
    static Layout viberCallLayout();

    // Writes the records (call history or Viber call records) as the layout's
    // page; see PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &records, const Layout &layout,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<CallPageWriter>());
