/*
 * Hands the parent to the base controller; state starts from member defaults.
 */
#include "QKImageBrowser.h"

QKImageBrowser::QKImageBrowser(QObject *parent)
    : ViewController(parent)
{
}
