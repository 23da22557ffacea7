// Times the contact model's writers (HTML page, vCard files, CSV file) over
// synthetic contacts with a few entries each and some pictures.
//   contacts-export [--contacts N] [--pictures EVERY] [OUT]

#include "DataManager/IOSContactModel.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Builds contact i from its index alone, so runs with the same options export the same data. For i
// = 1234 it gives First1234 Last234 (1234 % 500) at "Company, 13; Ltd" (1234 % 37). An empty
// picture leaves the contact without image data.
std::shared_ptr<IOSContactItem> makeContact(int i, const QByteArray &picture)
{
    auto c = std::make_shared<IOSContactItem>();
    c->setFirst(QStringLiteral("First%1").arg(i));
    c->setLast(QStringLiteral("Last%1").arg(i % 500)); // many shared names
    c->setDisplayName(c->first() + QLatin1Char(' ') + c->last());
    // A comma separates CSV fields and a semicolon separates vCard components, so this name, like
    // the line break in the note, gives the writers text that cannot go out as it stands.
    c->setOrganization(QStringLiteral("Company, %1; Ltd").arg(i % 37));
    c->setNote(QStringLiteral("Note of contact %1\nsecond line").arg(i));
    c->setBirthday(QStringLiteral("01-31-1990 00:00:00"));
    IOSContactPhoneInfo phone;
    phone.setTitle(QStringLiteral("Mobile"));
    phone.setOrgLabel(QStringLiteral("_$!<Mobile>!$_"));
    // Zero-padded to seven digits, so i = 42 gives "+1 555 0000042".
    phone.setPhoneNumber(QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0')));
    IOSContactEmailInfo email;
    email.setTitle(QStringLiteral("Home"));
    email.setOrgLabel(QStringLiteral("_$!<Home>!$_"));
    email.setEmail(QStringLiteral("contact%1@example.org").arg(i));
    IOSContactAddressInfo address;
    address.setTitle(QStringLiteral("Home"));
    address.setStreet(QStringLiteral("%1 Main Street").arg(i));
    address.setCity(QStringLiteral("Springfield"));
    address.setCountry(QStringLiteral("USA"));
    c->setPhoneInfos({phone});
    c->setEmailInfos({email});
    c->setAddressInfos({address});
    if (!picture.isEmpty())
        c->setImageData(picture);
    // main() exports what selectedItems() returns, so each contact is marked here.
    c->setSelected(1);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the contact exports."));
    parser.addHelpOption();
    const QCommandLineOption count(QStringLiteral("contacts"), QStringLiteral("Contacts."),
        QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption pictures(QStringLiteral("pictures"),
        QStringLiteral("Every n-th contact has a picture."), QStringLiteral("n"), QStringLiteral("10"));
    parser.addOptions({count, pictures});
    parser.addPositionalArgument(
        QStringLiteral("OUT"), QStringLiteral("Export folder (default: a temporary one)."));
    parser.process(app);

    // The picture is encoded once, before any timing starts, and the same PNG bytes serve each
    // contact that has one.
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    const int n = parser.value(count).toInt();
    // The lower bound of 1 keeps i % every from dividing by zero, as text that is not a number
    // parses as 0. With the defaults, contacts 0, 10, 20 and so on get a picture: 2000 of 20000.
    const int every = std::max(1, parser.value(pictures).toInt());
    IOSItemList items;
    for (int i = 0; i < n; ++i)
        items << makeContact(i, i % every == 0 ? picture : QByteArray());
    IOSContactModel model;

    // Removes its folder when main() returns, so the exported files stay only if OUT is given.
    QTemporaryDir temp;
    const QString out = parser.positionalArguments().value(0, temp.path());
    QTextStream text(stdout);
    QElapsedTimer timer;
    timer.start();
    const IOSItemList sorted = model.sortItems(items);
    text << "sort " << n << " contacts: " << timer.elapsed() << " ms\n";
    model.setItems(sorted);
    const IOSItemList selected = model.selectedItems();
    // Ignores its numbers and returns false each time, so no progress display adds to the timings.
    const std::function<bool(qint64, qint64)> progress = [](qint64, qint64) { return false; };
    // Restarted here so that setItems() and selectedItems() stay out of the HTML figure.
    timer.restart();
    const qint64 html = model._recvToHtml(out, selected, progress);
    text << "html: result " << html << ", " << timer.elapsed() << " ms\n";
    timer.restart();
    const qint64 vcf = model._recvToVCF(out, selected, progress);
    text << "vcf: result " << vcf << ", " << timer.elapsed() << " ms\n";
    timer.restart();
    const qint64 csv = model._recvToCSV(out, selected, progress);
    text << "csv: result " << csv << ", " << timer.elapsed() << " ms\n";
    // The bench counts 2 as success from each writer; any other result makes the exit code 1.
    return html == 2 && vcf == 2 && csv == 2 ? 0 : 1;
}
