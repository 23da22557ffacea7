/*
 * Plays the parser on a worker thread: each start override ends in started(), which records the
 * call and then runs the scripted steps on that thread, while the report helpers reach the
 * delegate through run(). The caller blocks until a step is done, so a test sees its effects on
 * return.
 */
#include "FakeParser.h"

#include <QMutexLocker>

FakeParser::FakeParser()
{
    m_thread.setObjectName(QStringLiteral("FakeParser"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    IOSDataParser::setSharedForTesting(this);
}

FakeParser::~FakeParser()
{
    IOSDataParser::setSharedForTesting(nullptr);
    // The context must be deleted on the thread it lives on, which needs a running event loop, so
    // this comes before quit().
    QMetaObject::invokeMethod(
        m_context, [ctx = m_context] { delete ctx; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QList<FakeParser::Call> FakeParser::calls() const
{
    QMutexLocker lock(&m_lock);
    return m_calls;
}

QStringList FakeParser::operations() const
{
    QStringList names;
    for (const Call &call : calls())
        names.append(call.operation);
    return names;
}

int FakeParser::stopCount() const
{
    QMutexLocker lock(&m_lock);
    return m_stops;
}

void FakeParser::run(const Step &fn)
{
    // Blocks for ever if called from the parser's own thread, so a step must call the delegate
    // itself, not fetch(), progress() or finish().
    QMetaObject::invokeMethod(
        m_context, [this, fn] { fn(this); }, Qt::BlockingQueuedConnection);
}

void FakeParser::fetch(const IOSItemList &items, IOSDataType type)
{
    run([items, type](FakeParser *p) {
        if (IOSDataParserDelegate *d = p->delegate())
            d->dataParserDidFetchedData(p, items, type);
    });
}

void FakeParser::progress(float value)
{
    run([value](FakeParser *p) {
        if (IOSDataParserDelegate *d = p->delegate())
            d->dataParserParseProgress(p, value);
    });
}

void FakeParser::finish(quint64 code)
{
    run([code](FakeParser *p) {
        if (IOSDataParserDelegate *d = p->delegate())
            d->dataParserDidParseFinished(p, code);
    });
}

void FakeParser::stopParse()
{
    IOSDataParser::stopParse();
    QMutexLocker lock(&m_lock);
    ++m_stops;
}

void FakeParser::started(const QString &operation, const QString &path)
{
    QList<Step> script;
    {
        QMutexLocker lock(&m_lock);
        m_calls.append({operation, path, deviceBackup(), selectedDataType(), parseDeleted()});
        // Copied so that the steps run with m_lock released; a step that asks for calls() would
        // otherwise wait on the lock its starter holds.
        script = m_script;
    }
    for (const Step &step : std::as_const(script))
        run(step);
}
