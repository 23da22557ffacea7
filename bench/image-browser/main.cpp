// Pictures of the image browser and of the play wait window with sample
// content, for docs/screenshots.
//
//   bench_image_browser --screenshots DIR
#include "ResultViews/ExportVideoWatiWindow.h"
#include "ResultViews/PreViewWindowController.h"
#include "ResultViews/PreviewPlayFunction.h"
#include "ResultViews/QKImageBrowser.h"

#include "Sifterkit/IOSAttachmentItem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <cstdio>

namespace {

// A landscape photo stand-in: sky, sun, two rows of hills and a lake.
QImage samplePhoto(const QSize &size)
{
    // RGB32 has no alpha and the new image holds undefined pixels, so the sky must be painted
    // first and over the whole rectangle.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    // The gradient ends at 65% of the height. Below that Qt repeats the last colour, and the hills
    // and the lake are painted over that part.
    QLinearGradient sky(0, 0, 0, h * 0.65);
    sky.setColorAt(0, QColor(38, 92, 170));
    sky.setColorAt(0.7, QColor(246, 170, 110));
    sky.setColorAt(1, QColor(252, 214, 150));
    p.fillRect(image.rect(), sky);
    // The last stop has alpha 0, so filling the whole rectangle changes only pixels within the
    // radius of 16% of the height.
    QRadialGradient sun(w * 0.68, h * 0.52, h * 0.16);
    sun.setColorAt(0, QColor(255, 244, 214));
    sun.setColorAt(0.55, QColor(255, 214, 140));
    sun.setColorAt(1, QColor(255, 214, 140, 0));
    p.fillRect(image.rect(), sun);
    // Traces a ridge through 41 points and closes it along the bottom edge. The sine weights 0.6
    // and 0.4 add up to 1, so the ridge stays within base ± amplitude: at a height of 1067 the
    // first row lies between about 587 and 736.
    auto hills = [&](qreal base, qreal amplitude, qreal phase, const QColor &color) {
        QPainterPath path;
        path.moveTo(0, h);
        for (int x = 0; x <= 40; ++x) {
            const qreal fx = w * x / 40;
            path.lineTo(fx,
                base - amplitude * (0.6 * std::sin(x * 0.35 + phase) + 0.4 * std::sin(x * 0.9 + phase * 2)));
        }
        path.lineTo(w, h);
        p.fillPath(path, color);
    };
    hills(h * 0.62, h * 0.07, 0.4, QColor(96, 80, 120));
    hills(h * 0.7, h * 0.05, 1.7, QColor(52, 60, 86));
    // Painted after the hills, whose shapes reach down to the bottom edge, so that the water
    // covers their lower part from 74% of the height.
    QLinearGradient lake(0, h * 0.74, 0, h);
    lake.setColorAt(0, QColor(232, 160, 120));
    lake.setColorAt(1, QColor(40, 70, 120));
    p.fillRect(QRectF(0, h * 0.74, w, h * 0.26), lake);
    return image;
}

// One object answers as both data source and delegate. The browser is given its plain address, so
// it must be declared before the browser and outlive it.
class SampleOpener : public QObject, public QKImageBrowserDataSource, public QKImageBrowserDelegate
{
public:
    IOSItemList items;
    quint64 numberOfImagesInBrowser(QKImageBrowser *) override { return quint64(items.size()); }
    // An index past the end gives a null item, because value() returns a default instead of
    // asserting. The callback hands the path it receives back to the browser that asked.
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override
    {
        return PreviewPlayFunction::getAttachmentImageWithItem(items.value(qsizetype(index)),
            DataDisplaySourceITunes, [browser](const QString &path) { browser->setImagePath(path); });
    }
    void closeButtonClick() override { }
    void exportImageAction() override { }
};

// grab() renders the widget itself, so nothing lying over it on the screen gets into the picture.
// The file suffix chooses the image format.
bool save(QWidget *window, const QString &path)
{
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "Saved" : "Could not save", qPrintable(path));
    return ok;
}

int screenshots(const QString &dir)
{
    QDir().mkpath(dir);
    SampleOpener opener;
    for (int i = 0; i < 12; ++i) {
        auto item = std::make_shared<IOSAttachmentItem>();
        item->setName(QStringLiteral("IMG_%1.JPG").arg(4410 + i));
        item->setThumb(samplePhoto(QSize(1600, 1067)));
        opener.items << item;
    }
    int failures = 0;
    // The browser covers the main window, here at its default size.
    {
        PreViewWindowController window;
        window.window()->setGeometry(60, 40, 1000, 560);
        QKImageBrowser browser;
        browser.setDataSource(&opener);
        browser.setDelegate(&opener);
        // Index 4 is the fifth of the twelve samples, IMG_4414.JPG, so there are pictures on both
        // sides of it.
        browser.setCurrentIndex(4);
        browser.loadingImageNeedAnination(true);
        window.setContentView(browser.view());
        window.window()->show();
        // Loading is waited for by turning the event loop here, since app.exec() is never called.
        // The extra pass afterwards handles what the end of loading has queued, such as repaints,
        // before the grab.
        while (browser.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        failures += !save(window.window(), dir + QStringLiteral("/image-browser.png"));
    }
    {
        // A picture that cannot be had: the failure sign.
        SampleOpener missing;
        // The item has neither a name nor a thumbnail, unlike the samples above.
        missing.items << std::make_shared<IOSAttachmentItem>();
        PreViewWindowController window;
        window.window()->setGeometry(60, 40, 1000, 560);
        QKImageBrowser browser;
        browser.setDataSource(&missing);
        browser.setDelegate(&missing);
        window.setContentView(browser.view());
        window.window()->show();
        while (browser.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        failures += !save(window.window(), dir + QStringLiteral("/image-browser-failed.png"));
    }
    {
        ExportVideoWatiWindow wait;
        wait.window()->show();
        QCoreApplication::processEvents();
        failures += !save(wait.window(), dir + QStringLiteral("/play-wait.png"));
    }
    // The count of failed pictures becomes an exit code of 0 or 1; one failure does not stop the
    // later pictures.
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption shots(
        QStringLiteral("screenshots"), QStringLiteral("Save screenshots into dir."), QStringLiteral("dir"));
    parser.addOption(shots);
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(shots)) {
        // showHelp() ends the process with code 1, so the value below is read only when the option
        // was given.
        parser.showHelp(1);
    }
    return screenshots(parser.value(shots));
}
