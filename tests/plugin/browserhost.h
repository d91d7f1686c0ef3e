#pragma once

#include <QObject>

// What test pages may ask of the browser process itself.
class BrowserHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Threads of the browser process, to show that instances leave none behind.
    Q_INVOKABLE int threadCount() const;
};
