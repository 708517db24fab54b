#pragma once

// Every part of the engine in one include: the runner, probing, volume
// measurement, gain, loudness normalisation, conversion and segments.
#include "FFMpegConvert.h"
#include "FFMpegGain.h"
#include "FFMpegLoudness.h"
#include "FFMpegOutputArguments.h"
#include "FFMpegProbe.h"
#include "FFMpegRunner.h"
#include "FFMpegSegments.h"
#include "FFMpegVolume.h"
