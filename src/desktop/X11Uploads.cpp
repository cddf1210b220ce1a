#include "desktop/X11Uploads.h"

#include <QByteArray>
#include <QtGlobal>

void UploadPicturesThroughConnection()
{
    // Read by Qt's X11 platform when it connects; no other platform reads it.
    const char* const noSharedMemory = "QT_XCB_NO_MITSHM";
    if (!qEnvironmentVariableIsSet(noSharedMemory))
        qputenv(noSharedMemory, QByteArrayLiteral("1"));
}
