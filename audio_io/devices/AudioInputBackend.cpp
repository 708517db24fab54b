/*
 * Supplies the configuration-lock and active-format behaviour that backends inherit. Locking
 * always succeeds here, and each device's chosen format is remembered by its unique id.
 */
#include "AudioInputBackend.h"

bool AudioInputBackend::lockForConfiguration(const TavroCaptureDevice&)
{
    return true;
}

void AudioInputBackend::unlockForConfiguration(const TavroCaptureDevice&) {}

std::optional<AudioStreamBasicDescription>
AudioInputBackend::activeFormat(const TavroCaptureDevice& device) const
{
    // The lookup is by uniqueID, so every device value with that id sees the same choice.
    // setActiveFormat() checks neither the lock nor the device's format list.
    if (const auto it = m_activeFormats.constFind(device.uniqueID); it != m_activeFormats.cend())
        return *it;
    if (device.formats.isEmpty())
        return std::nullopt;
    return device.formats.first();
}

void AudioInputBackend::setActiveFormat(const TavroCaptureDevice& device,
                                        const AudioStreamBasicDescription& format)
{
    m_activeFormats.insert(device.uniqueID, format);
}
