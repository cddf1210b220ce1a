/*
 * Asks the application object by class and property name, so that QtCore is enough and QtGui is
 * not needed.
 */
#include "desktop/X11Session.h"

#include <QCoreApplication>
#include <QString>
#include <QVariant>

bool MayUseX11()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->inherits("QGuiApplication"))
        return app->property("platformName").toString() == QLatin1String("xcb");
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}
