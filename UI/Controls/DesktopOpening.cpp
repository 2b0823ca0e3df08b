/*
 * Registers one object as Qt's handler for each scheme in `schemes`. The application owns it, and
 * its destructor withdraws the registrations so that Qt is not left calling a deleted object.
 */
#include "UI/Controls/DesktopOpening.h"

#include "Platform/Desktop/DesktopOpen.h"
#include "UI/Controls/UiLog.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QDesktopServices>

#include <string>

void DesktopOpening::install(QCoreApplication& application)
{
    new DesktopOpening(&application);
}

DesktopOpening::DesktopOpening(QObject* parent) : QObject(parent)
{
    // Qt finds the slot by this string, so renaming open() would still compile but break the call.
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

DesktopOpening::~DesktopOpening()
{
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void DesktopOpening::open(const QUrl& url)
{
    std::string why;
    if (!Platform::Desktop::openWithDesktop(url, &why))
        qCWarning(kavoUi, "xdg-open could not be started: %s", why.c_str());
}
