#pragma once

#include "common/AudioStreamBasicDescription.h"

#include <QAudioDevice>
#include <QList>
#include <QString>

// One audio input device as the audio system reports it.
struct TavroCaptureDevice {
    // The audio system's own id of the device (stable while it is plugged in).
    QString uniqueID;
    // The name shown to the user and used to find the device again.
    QString localizedName;
    // The model or driver identification; empty when the system gives none.
    QString modelID;
    // The capture formats the device offers, in the device's order.
    QList<AudioStreamBasicDescription> formats;
    // The device to open for capture; null for devices that cannot be opened.
    QAudioDevice audioDevice;
};
