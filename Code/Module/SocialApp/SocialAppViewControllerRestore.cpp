// The module's restore and backup-list pages: not yet built; each shows a
// line saying so.

#include "SocialAppViewController.h"

#include "private/SAPageParts.h"

#include <QLabel>
#include <QStackedWidget>

using namespace SAPageParts;

void SocialAppViewController::showOtherPage(quint64)
{
    if (!m_pendingPageView) {
        QLabel *line = label(nullptr, "pendingPageView");
        line->setText(loc("This page is not available yet."));
        m_pendingPageView = line;
        m_socialAppBox->addWidget(line);
    }
    m_socialAppBox->setCurrentWidget(m_pendingPageView);
}

bool SocialAppViewController::isRestoring() const
{
    return false;
}

void SocialAppViewController::deviceArrivedForRestore(const IOSDevicePtr &)
{
}

void SocialAppViewController::deviceLeftRestore(const IOSDevicePtr &)
{
}

void SocialAppViewController::clickNextAction()
{
}
