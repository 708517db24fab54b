#pragma once

// Every part of the engine in one include: the runner, probing, volume
// measurement, gain and loudness normalisation.
#include "FFMpegGain.h"
#include "FFMpegLoudness.h"
#include "FFMpegProbe.h"
#include "FFMpegRunner.h"
#include "FFMpegVolume.h"
