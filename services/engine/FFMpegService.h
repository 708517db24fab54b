#pragma once

// Every part of the engine in one include: the runner, probing, volume
// measurement, gain, loudness normalisation, conversion and segments.
#include "engine/FFMpegConvert.h"
#include "engine/FFMpegGain.h"
#include "engine/FFMpegLoudness.h"
#include "engine/FFMpegOutputArguments.h"
#include "engine/FFMpegProbe.h"
#include "engine/FFMpegRunner.h"
#include "engine/FFMpegSegments.h"
#include "engine/FFMpegVolume.h"
